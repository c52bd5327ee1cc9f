/*
 * Fuzz entry that runs the removal-walk check on each input, prints any problem it reports and
 * then traps.
 */
#include <cstdio>

#include "MapProperties.h"

using namespace vossik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::CheckRemovalWalk(fuzz::Bytes(data, data + size));
  if (!problem.empty()) {
    std::fprintf(stderr, "removal walk: %s\n", problem.c_str());
    __builtin_trap();
  }
  return 0;
}
