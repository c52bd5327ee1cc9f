// The ".vsk" reader and the saved-game block reader take exactly the files they
// should and give back the bytes that stand there.
#include <cstring>

#include "MemFile.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"
#include "storage/FileIO.h"

using namespace vossik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemFile file;
  const std::string& path = file.Put(data, size);
  try {
    const Block block = storage::ReadVskFile(path);
    if (size != kBlockSize || std::memcmp(block.data(), data, kBlockSize) != 0) __builtin_trap();
  } catch (const storage::StorageError& e) {
    if (size == kBlockSize || std::strcmp(e.what(), "Invalid .VSK file.") != 0) __builtin_trap();
  }
  try {
    const Block block = storage::ReadSavedGameBlock(path);
    if (size < 436 || std::memcmp(block.data(), data + 52, kBlockSize) != 0) __builtin_trap();
  } catch (const storage::StorageError& e) {
    if (size >= 436 || std::strcmp(e.what(), "Invalid saved game file.") != 0) __builtin_trap();
  }
  return 0;
}
