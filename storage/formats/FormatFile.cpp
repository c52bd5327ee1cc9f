/*
 * Opens a format's file to read or to rewrite. Under a real write, a rewrite takes the save lock
 * before the file opens, because `lock_` is declared ahead of `file_`. It then checks the file's
 * stamp against the caller's, and closes the file before RewriteFile replaces it.
 */
#include "storage/formats/FormatFile.h"

namespace vossik::storage {

File OpenToRead(const std::string& path, Access access, FileStamp* stamp) {
  File file = OpenForLoad(path, access == Access::ReadWrite);
  if (stamp) *stamp = file.Stamp();
  return file;
}

FileToRewrite::FileToRewrite(const std::string& path, WritePolicy policy, const std::optional<FileStamp>& readAs)
    : path_(path),
      policy_(policy),
      lock_(policy == WritePolicy::Write ? std::make_unique<SaveLock>(path) : nullptr),
      file_(policy == WritePolicy::Write ? File::OpenExisting(path) : OpenForLoad(path, false)),
      stamp_(file_.Stamp()) {
  // A file changed since the caller read it is refused before anything is written.
  if (readAs && !(stamp_ == *readAs)) throw StorageError(kChangedByAnotherProgram);
}

bool FileToRewrite::Rewrite(const Contents& contents, RewriteBatch* batch) {
  file_.Close();
  return RewriteFile(path_, contents, stamp_, policy_, batch).changed;
}

}  // namespace vossik::storage
