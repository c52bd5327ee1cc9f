#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "storage/Errors.h"

namespace vossik::storage {

// Transfers go in pieces of this size at most: large enough that a big map costs
// few system calls, small enough to stay a small part of the memory a command uses.
constexpr std::size_t kPieceSize = 1024 * 1024;

// An open file as the system knows it: a descriptor on POSIX, a handle on Windows.
// Only the storage layer holds one.
using NativeFile = std::intptr_t;

constexpr NativeFile kNoFile = -1;

// Closes a file; "", or the system's message when the close failed.
std::string CloseFile(NativeFile file);

// Owns one open file and closes it, unchecked, unless it was released.
class OwnedFile {
 public:
  explicit OwnedFile(NativeFile file = kNoFile) : file_(file) {}
  OwnedFile(OwnedFile&& other) noexcept : file_(other.Release()) {}
  OwnedFile& operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
      if (IsOpen()) CloseFile(file_);
      file_ = other.Release();
    }
    return *this;
  }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() {
    if (IsOpen()) CloseFile(file_);
  }

  NativeFile Get() const { return file_; }
  bool IsOpen() const { return file_ != kNoFile; }
  NativeFile Release() {
    const NativeFile file = file_;
    file_ = kNoFile;
    return file;
  }
  // Closes it and reports a failed close: a write may only show its failure there.
  void CloseChecked() {
    const std::string failure = CloseFile(Release());
    if (!failure.empty()) throw StorageError(failure);
  }

 private:
  NativeFile file_;
};

// Moves exactly `count` bytes, in pieces; fewer is "Read beyond end of file" or "Disk full".
void ReadFullyAt(NativeFile file, std::uint8_t* data, std::size_t count, std::uint64_t at);
void WriteFullyAt(NativeFile file, const std::uint8_t* data, std::size_t count, std::uint64_t at);
// The file's first `size` bytes (its whole length, as its stamp tells it).
Bytes ReadAllOf(NativeFile file, std::uint64_t size);
// The same, from a place in one file to a place in another, in the kernel where it can.
void CopyFully(NativeFile from, std::uint64_t at, NativeFile to, std::uint64_t toAt, std::uint64_t count);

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
  PieceReader(NativeFile file, std::uint64_t size) : file_(file), size_(size) {}
  explicit PieceReader(const Bytes& map) : PieceReader(map.data(), map.size()) {}
  PieceReader(const std::uint8_t* map, std::size_t size) : file_(-1), size_(size), window_(map), windowSize_(size) {}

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

  NativeFile file_;
  std::uint64_t size_;
  const std::uint8_t* window_ = nullptr;  // bytes of the map from windowStart_
  std::uint64_t windowStart_ = 0, windowSize_ = 0;
  PieceBuffer buffer_;
  std::size_t piece_ = 0;  // how much the last refill read
};

// A binary file opened by one of the two ways the commands use.
class File {
 public:
  // The file must exist; opened for reading and writing, as every window command
  // does, or only for reading.
  static File OpenExisting(const std::string& path);
  static File OpenForReading(const std::string& path);

  File(File&&) noexcept = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File& operator=(File&&) = delete;

  NativeFile Native() const { return file_.Get(); }
  std::uint64_t Size() const { return Stamp().size; }
  FileStamp Stamp() const;
  void Seek(std::uint64_t position) { position_ = position; }
  void Read(void* buffer, std::size_t count);  // short read: "Read beyond end of file"
  Bytes ReadAll();  // the whole file from byte 0
  // Closes it and reports a failed close.
  void Close() {
    lock_ = OwnedFile();
    file_.CloseChecked();
  }
  // Keeps `lock`, a file that holds Vossik's lock on this one, until this is closed.
  void HoldLock(OwnedFile lock) { lock_ = std::move(lock); }

 private:
  explicit File(NativeFile native) : file_(native) {}
  OwnedFile file_;
  OwnedFile lock_;
  std::uint64_t position_ = 0;
};

// The whole of an existing file, opened as every command opens it (for reading and writing).
Bytes ReadWholeFile(const std::string& path);

}  // namespace vossik::storage
