#pragma once
// The save's choice of route, which SafeWrite.cpp follows, out of the storage
// layer's public headers, for its tests and the benchmark to take one route at a time.

#include <cstdint>

namespace vossik::storage {

// The ways a save writes a file, by what stands under its name.
enum class Route { CreateByRename, ReplaceByRename, OverwriteInPlace, WriteStraight };
struct FoundFile {
  bool exists = false;
  bool regular = false;  // not a device or a pipe
  std::uint64_t names = 0;
};
Route ChooseRoute(const FoundFile& found);
// The route as the benchmark and the tests name it: "replace by rename".
const char* RouteName(Route route);

}  // namespace vossik::storage
