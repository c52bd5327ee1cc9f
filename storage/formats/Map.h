#pragma once
// The scenario map (.pud): a chain of sections, each an eight-byte header (four
// letters of name, a 32-bit little-endian length) and its data. The restriction
// set is the data of an "ALOW" section.

#include <array>
#include <optional>
#include <string>

#include "core/RestrictionSet.h"
#include "storage/FileIO.h"
#include "storage/SafeWrite.h"
#include "storage/formats/FormatFile.h"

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

// The map's first restriction section, or nothing when it has none. Stamps and
// batches as for the .vsk file (storage/formats/Vsk.h).
std::optional<Block> ReadMapBlock(const std::string& path, Access access = Access::ReadWrite,
                                  FileStamp* stamp = nullptr);
// The map with `block` as its one restriction section, or with none; a map the walk
// refuses is left as it is ("Invalid PUD file.").
bool WriteRestrictionsIntoPud(const std::string& path, const Block& block, WritePolicy policy = WritePolicy::Write,
                              RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);
bool RemoveRestrictionsFromPud(const std::string& path, WritePolicy policy = WritePolicy::Write,
                               RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);

}  // namespace vossik::storage
