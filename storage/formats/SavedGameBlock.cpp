#include "storage/formats/SavedGameBlock.h"

namespace vossik::storage {

const char* const kInvalidSavedGame = "Invalid saved game file.";

Block ReadSavedGameBlock(const std::string& path, Access access, FileStamp* stamp) {
  File file = OpenToRead(path, access, stamp);
  if (file.Size() < kSavedGameMinimumSize) throw StorageError(kInvalidSavedGame);
  file.Seek(kSavedGameBlockOffset);
  Block block;
  file.Read(block.data(), block.size());
  file.Close();
  return block;
}

bool WriteSavedGameBlock(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                         const std::optional<FileStamp>& readAs) {
  FileToRewrite file(path, policy, readAs);
  const std::uint64_t size = file.Size();
  if (size < kSavedGameMinimumSize) throw StorageError(kInvalidSavedGame);
  // The whole game goes through the safe rewrite: even a block written in place
  // can fail half-way and leave a game that is neither the old nor the new one.
  Contents game;
  game.Keep(0, kSavedGameBlockOffset);
  game.Add(block.data(), block.size());
  game.Keep(kSavedGameMinimumSize, size - kSavedGameMinimumSize);
  return file.Rewrite(game, batch);
}

}  // namespace vossik::storage
