#pragma once

#include <optional>

#include "core/RestrictionSet.h"
#include "storage/FileIO.h"
#include "storage/SafeWrite.h"

namespace vossik::storage {

constexpr std::size_t kSectionHeaderSize = 8;
constexpr std::size_t kAlowSectionSize = kSectionHeaderSize + kBlockSize;  // 392

enum class LoadWalkResult { Loaded, NoRestrictionSection };

// Walks the map's section headers from byte 0 to its first "ALOW" section and
// reads that section's 384 bytes into `block`; `block` is written only when all
// of them came. Throws StorageError for a bad restriction section or a short read.
LoadWalkResult LoadRestrictionSection(PieceReader& map, Block& block);
LoadWalkResult LoadRestrictionSection(File& file, Block& block);

// The new map told as runs of the old one: every "ALOW" section cut out and, when
// `newSection` is given (392 bytes), that one put directly before the first
// "SIDE"; nothing when the chain is broken or, with `newSection`, has no "SIDE".
std::optional<Contents> PlanMapRewrite(PieceReader& map, const std::uint8_t* newSection);

// The restriction section that holds `block`.
std::array<std::uint8_t, kAlowSectionSize> AlowSection(const Block& block);

// The same walks over a map in memory, giving the new map's bytes.
std::optional<Bytes> EditWalk(const Bytes& map, const Block& block);
std::optional<Bytes> RemovalWalk(const Bytes& map);

}  // namespace vossik::storage
