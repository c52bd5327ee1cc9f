#pragma once
// How the three formats open the file they read or rewrite.

#include <memory>
#include <optional>
#include <string>

#include "storage/FileIO.h"
#include "storage/SafeWrite.h"

namespace vossik::storage {

// How a command opens a file it reads: for reading and writing, as the window's load
// commands open it, or for reading only, as vossik-cli reads what it only reads.
enum class Access { ReadWrite, ReadOnly };

// Opens a file to read a set from, telling its stamp when asked: once no other
// Vossik saves it, and not at all when an interrupted save left it part old, part
// new (`OpenForLoad`).
File OpenToRead(const std::string& path, Access access, FileStamp* stamp);

// The file a format rewrites: read under Vossik's lock, taken before it is read and
// held until it is written (in a dry run, read as a load reads it), and only when
// it is still as the caller read it (`readAs`).
class FileToRewrite {
 public:
  FileToRewrite(const std::string& path, WritePolicy policy, const std::optional<FileStamp>& readAs);

  File& Opened() { return file_; }
  std::uint64_t Size() const { return stamp_.size; }
  // Closes the file and writes `contents` over it as it was read; whether its bytes
  // changed (in a dry run: would change).
  bool Rewrite(const Contents& contents, RewriteBatch* batch);

 private:
  std::string path_;
  WritePolicy policy_;
  std::unique_ptr<SaveLock> lock_;  // locked before the file is read
  File file_;
  FileStamp stamp_;
};

}  // namespace vossik::storage
