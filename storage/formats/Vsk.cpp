/*
 * Reads and writes the .vsk file, which must be exactly one block long. The write passes the
 * block's bytes to RewriteFile together with the caller's stamp.
 */
#include "storage/formats/Vsk.h"

namespace vossik::storage {

Block ReadVskFile(const std::string& path, Access access, FileStamp* stamp) {
  File file = OpenToRead(path, access, stamp);
  if (file.Size() != kBlockSize) throw StorageError("Invalid .VSK file.");
  Block block;
  file.Read(block.data(), block.size());
  file.Close();
  return block;
}

bool WriteVskFile(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                  const std::optional<FileStamp>& readAs) {
  const Bytes bytes(block.begin(), block.end());
  return RewriteFile(path, Contents(bytes), readAs, policy, batch).changed;
}

}  // namespace vossik::storage
