#pragma once

#include <optional>

#include "core/RestrictionSet.h"
#include "storage/FileIO.h"

namespace vossik::storage {

constexpr std::size_t kSectionHeaderSize = 8;
constexpr std::size_t kAlowSectionSize = kSectionHeaderSize + kBlockSize;  // 392

enum class LoadWalkResult { Loaded, NoRestrictionSection };

// Walks the map's section headers from byte 0 to its first "ALOW" section and
// reads that section's 384 bytes into `block`; `block` is written only when all
// of them came. Throws StorageError for a bad restriction section or a short read.
LoadWalkResult LoadRestrictionSection(File& file, Block& block);

// The map with every "ALOW" section cut out and one holding `block` put directly
// before the first "SIDE" section; nothing when the file has no "SIDE" section or
// is not a whole chain of sections.
std::optional<Bytes> EditWalk(const Bytes& map, const Block& block);

// The map with every "ALOW" section cut out; nothing when it is not a whole chain.
std::optional<Bytes> RemovalWalk(const Bytes& map);

}  // namespace vossik::storage
