#pragma once

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vossik::storage {

// A failure with the message the user sees after "An error occured: ".
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message for a platform error number, as shown to the user.
std::string PlatformMessage(int err);
[[noreturn]] void ThrowPlatformError(int err);

// Inside a catch block: the message of the failure being handled, and the whole
// text of the error box that reports it.
std::string CurrentFailureMessage();
std::string CurrentFailureText();

using Bytes = std::vector<std::uint8_t>;

// Transfers go in pieces of this size at most.
constexpr std::size_t kPieceSize = 1024;

// Every system call the file layer makes, so that tests can make any of them fail.
struct SysCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*mkstemp)(char* pattern);
};
SysCalls& Sys();
void ResetSysCalls();

// A binary file opened by one of the two ways the commands use.
class File {
 public:
  // The file must exist; opened for reading and writing, as every command does.
  static File OpenExisting(const std::string& path);
  // A new file, or an existing one cut to length 0.
  static File Create(const std::string& path);

  File(File&& other) noexcept;
  File& operator=(File&&) = delete;
  File(const File&) = delete;
  ~File();

  std::uint64_t Size() const;
  void Seek(std::uint64_t position);
  void Read(void* buffer, std::size_t count);  // short read: "Read beyond end of file"
  void Write(const void* buffer, std::size_t count);  // short write: "Disk full"
  Bytes ReadAll();  // the whole file from byte 0
  void Close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_;
};

// The whole of an existing file, opened as every command opens it (for reading and writing).
Bytes ReadWholeFile(const std::string& path);

// Replaces the contents of the file at `path` (created when missing) so that a
// failure at any step leaves the old contents as they were: the new bytes go to a
// file beside it that is renamed over it once complete. Links are followed; a file
// that a rename must not replace (a device, a pipe, a file with several hard links)
// is written in place, as is a file in a folder that refuses new files.
void RewriteFile(const std::string& path, const Bytes& data);

}  // namespace vossik::storage
