/*
 * Feeds arbitrary bytes as a map to CheckEditWalk, with a block derived from position and input
 * size, and traps on any reported problem.
 */
#include <cstdio>

#include "MapProperties.h"

using namespace vossik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Block block;
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 31 + size);
  const std::string problem = fuzz::CheckEditWalk(fuzz::Bytes(data, data + size), block);
  if (!problem.empty()) {
    std::fprintf(stderr, "edit walk: %s\n", problem.c_str());
    __builtin_trap();
  }
  return 0;
}
