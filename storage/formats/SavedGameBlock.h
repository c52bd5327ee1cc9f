#pragma once
// The restriction block of a saved game: bytes 52 to 435. The rest of the game is
// the saved-game editor's.

#include <cstdint>
#include <optional>
#include <string>

#include "core/RestrictionSet.h"
#include "storage/SafeWrite.h"
#include "storage/formats/FormatFile.h"

namespace vossik::storage {

constexpr std::uint64_t kSavedGameBlockOffset = 52;
constexpr std::uint64_t kSavedGameMinimumSize = kSavedGameBlockOffset + kBlockSize;  // 436

// What a read says of a file too short to be a saved game.
extern const char* const kInvalidSavedGame;

// Read and written as the .vsk file's block is (storage/formats/Vsk.h); the write
// leaves every other byte of the game as it is.
Block ReadSavedGameBlock(const std::string& path, Access access = Access::ReadWrite, FileStamp* stamp = nullptr);
bool WriteSavedGameBlock(const std::string& path, const Block& block, WritePolicy policy = WritePolicy::Write,
                         RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);

}  // namespace vossik::storage
