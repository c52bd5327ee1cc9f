#pragma once
// Vossik's own file: the 384-byte restriction block and nothing else.

#include <optional>
#include <string>

#include "core/RestrictionSet.h"
#include "storage/SafeWrite.h"
#include "storage/formats/FormatFile.h"

namespace vossik::storage {

// The block the file holds. A read tells the file's stamp as it read it, when asked;
// a write given that stamp leaves alone a file changed since. The write returns
// whether the file's bytes change; given a batch, a write that replaces its file is
// done when the batch is committed.
Block ReadVskFile(const std::string& path, Access access = Access::ReadWrite, FileStamp* stamp = nullptr);
bool WriteVskFile(const std::string& path, const Block& block, WritePolicy policy = WritePolicy::Write,
                  RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);

}  // namespace vossik::storage
