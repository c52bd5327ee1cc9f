#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "storage/Errors.h"

namespace vossik::storage {

// The message for a platform error number, as shown to the user.
std::string PlatformMessage(int err);
[[noreturn]] void ThrowPlatformError(int err);

// Transfers go in pieces of this size at most: large enough that a big map costs
// few system calls, small enough to stay a small part of the memory a command uses.
constexpr std::size_t kPieceSize = 1024 * 1024;

// Every system call through which reading or writing a file can fail, so that
// tests can make any of them fail.
struct SysCalls {
  int (*openat)(int folder, const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t at);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t at);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  ssize_t (*copy_file_range)(int from, off64_t* fromAt, int to, off64_t* toAt, size_t n, unsigned flags);
  int (*fallocate)(int fd, int mode, off_t at, off_t length);
  int (*ftruncate)(int fd, off_t length);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  ssize_t (*flistxattr)(int fd, char* names, size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*flock)(int fd, int operation);
  int (*syncfs)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int folder, const char* path, struct stat* st, int flags);
  ssize_t (*readlinkat)(int folder, const char* path, char* into, size_t size);
  int (*mkdirat)(int folder, const char* path, mode_t mode);
  int (*fremovexattr)(int fd, const char* name);
  int (*fcntl)(int fd, int command, int argument);  // the commands that take a number
  off_t (*lseek)(int fd, off_t offset, int whence);
};
SysCalls& Sys();
void ResetSysCalls();

// Owns one descriptor and closes it, unchecked, unless it was released.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();
  // Closes it and reports a failed close: a write may only show its failure there.
  void CloseChecked();

 private:
  int fd_;
};

// Moves exactly `count` bytes, in pieces; fewer is "Read beyond end of file" or "Disk full".
void ReadFully(int fd, std::uint8_t* data, std::size_t count);
void ReadFullyAt(int fd, std::uint8_t* data, std::size_t count, std::uint64_t at);
void WriteFullyAt(int fd, const std::uint8_t* data, std::size_t count, std::uint64_t at);
// The same, from a place in one file to a place in another, in the kernel where it can.
void CopyFully(int from, std::uint64_t at, int to, std::uint64_t toAt, std::uint64_t count);

// A buffer that large pieces go through, not zero-filled: it is read over. A few
// are kept when given back, because a fresh one costs a page fault for each of its
// pages, and saving many small maps one after another would pay that every time.
class PieceBuffer {
 public:
  PieceBuffer() = default;
  explicit PieceBuffer(std::size_t size) { Reserve(size); }
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;
  ~PieceBuffer() { GiveBack(); }

  // Room for `size` bytes at least; what it held is gone.
  void Reserve(std::size_t size);
  std::uint8_t* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }

 private:
  void GiveBack();
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

// Reads bytes anywhere in a file through a window of large pieces, or from memory:
// the map walks read headers through it, and skip what they do not need.
class PieceReader {
 public:
  PieceReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  explicit PieceReader(const Bytes& map) : PieceReader(map.data(), map.size()) {}
  PieceReader(const std::uint8_t* map, std::size_t size) : fd_(-1), size_(size), window_(map), windowSize_(size) {}

  std::uint64_t Size() const { return size_; }
  // `count` bytes at `at`; fewer left is "Read beyond end of file". Inline for the
  // walks over maps of a million small sections, which read a header each.
  void Read(std::uint64_t at, std::uint8_t* into, std::size_t count) {
    std::size_t available;
    std::memcpy(into, View(at, count, available), count);
  }

  // The bytes from `at` on as far as the window holds them, at least `count`.
  const std::uint8_t* View(std::uint64_t at, std::size_t count, std::size_t& available) {
    if (!(at >= windowStart_ && at - windowStart_ <= windowSize_ && windowSize_ - (at - windowStart_) >= count))
      Refill(at, count);
    available = static_cast<std::size_t>(windowSize_ - (at - windowStart_));
    return window_ + (at - windowStart_);
  }

 private:
  // Moves the window to `at`, with at least `count` bytes in it.
  void Refill(std::uint64_t at, std::size_t count);

  int fd_;
  std::uint64_t size_;
  const std::uint8_t* window_ = nullptr;  // bytes of the map from windowStart_
  std::uint64_t windowStart_ = 0, windowSize_ = 0;
  PieceBuffer buffer_;
  std::size_t piece_ = 0;  // how much the last refill read
};

// The stamp of a file as the system describes it.
FileStamp StampFrom(const struct stat& st);

// A binary file opened by one of the two ways the commands use.
class File {
 public:
  // The file must exist; opened for reading and writing, as every command does.
  static File OpenExisting(const std::string& path);

  int Fd() const { return fd_.Get(); }
  std::uint64_t Size() const;
  FileStamp Stamp() const;
  void Seek(std::uint64_t position);
  void Read(void* buffer, std::size_t count);  // short read: "Read beyond end of file"
  Bytes ReadAll();  // the whole file from byte 0
  void Close() { fd_.CloseChecked(); }

 private:
  explicit File(int fd) : fd_(fd) {}
  Descriptor fd_;
};

// The whole of an existing file, opened as every command opens it (for reading and writing).
Bytes ReadWholeFile(const std::string& path);

}  // namespace vossik::storage
