#pragma once
// The map walks over a map in memory, giving the new map's bytes: what the tests
// and fuzzers compare a saved map with.

#include <optional>

#include "storage/formats/Map.h"

namespace vossik::storage {

inline std::optional<Bytes> WalkInMemory(const Bytes& map, const std::uint8_t* newSection) {
  PieceReader reader(map);
  const auto contents = PlanMapRewrite(reader, newSection);
  if (!contents) return std::nullopt;
  return contents->Materialize(map.data());
}

inline std::optional<Bytes> EditWalk(const Bytes& map, const Block& block) {
  const auto section = AlowSection(block);
  return WalkInMemory(map, section.data());
}

inline std::optional<Bytes> RemovalWalk(const Bytes& map) { return WalkInMemory(map, nullptr); }

}  // namespace vossik::storage
