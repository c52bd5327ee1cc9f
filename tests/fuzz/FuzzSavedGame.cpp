// A saved game loads only at its exact size, keeps every byte, and decodes its
// title as the bytes before the first 0x00 or 0x1A. Inputs starting with 'S' are
// stretched to the exact size so that the accepting road is walked too.
#include <algorithm>
#include <cstring>

#include "MemFile.h"
#include "savedgame/SavedGame.h"

using namespace vossik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemFile file;
  storage::Bytes bytes(data, data + size);
  if (size > 0 && data[0] == 'S') bytes.resize(savedgame::SavedGameSize, 0x5A);
  const std::string& path = file.Put(bytes.data(), bytes.size());
  savedgame::SavedGameImage image;
  try {
    image.Load(path);
  } catch (const storage::StorageError& e) {
    if (bytes.size() == savedgame::SavedGameSize || std::strcmp(e.what(), "Invalid saved game file.") != 0)
      __builtin_trap();
    if (image.Bytes() != storage::Bytes(savedgame::SavedGameSize, 0)) __builtin_trap();
    return 0;
  }
  if (bytes.size() != savedgame::SavedGameSize || image.Bytes() != bytes) __builtin_trap();
  const auto end = std::find_if(bytes.begin(), bytes.begin() + 32, [](std::uint8_t b) { return b == 0 || b == 0x1A; });
  if (image.Title() != std::string(bytes.begin(), end)) __builtin_trap();
  return 0;
}
