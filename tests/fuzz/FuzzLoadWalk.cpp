/*
 * Loads arbitrary bytes from an in-memory file through LoadRestrictionSection and traps unless the
 * outcome matches ExpectedLoad.
 */
#include <cstdio>

#include "MapProperties.h"
#include "MemFile.h"

using namespace vossik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemFile file;
  const std::string& path = file.Put(data, size);
  fuzz::LoadOutcome got;
  try {
    storage::File f = storage::File::OpenExisting(path);
    Block block;
    // Prefilled with 0xA5, so any byte the walk fails to write shows up in the comparison.
    block.fill(0xA5);
    if (storage::LoadRestrictionSection(f, block) == storage::LoadWalkResult::Loaded) got.block = block;
    else got.none = true;
  } catch (const storage::StorageError& e) {
    got.error = e.what();
  }
  if (!(got == fuzz::ExpectedLoad(fuzz::Bytes(data, data + size)))) {
    std::fprintf(stderr, "loading walk: unexpected outcome (%s)\n", got.error.c_str());
    __builtin_trap();
  }
  return 0;
}
