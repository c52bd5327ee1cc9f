#include "storage/FileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

namespace vossik::storage {

namespace {

int RealOpenAt(int folder, const char* path, int flags, mode_t mode) { return ::openat(folder, path, flags, mode); }
int RealFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

const SysCalls kRealSysCalls = {RealOpenAt, ::read,       ::pread,     ::write,     ::pwrite,      ::fsync,
                                ::close,    ::renameat,   ::copy_file_range,         ::fallocate, ::ftruncate,
                                ::fchown,   ::fchmod,     ::flistxattr, ::fgetxattr, ::fsetxattr,
                                ::unlinkat, ::flock,      ::syncfs,     ::fstat,     ::fstatat,
                                ::readlinkat, ::mkdirat,  ::fremovexattr, RealFcntl, ::lseek};
SysCalls gSys = kRealSysCalls;

// Moves `count` bytes in pieces through `transfer`, which moves one piece at an
// offset into the run; `shortMessage` names a piece that moved fewer bytes.
template <typename Transfer>
void InPieces(std::size_t count, const char* shortMessage, Transfer transfer) {
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = count - done < kPieceSize ? count - done : kPieceSize;
    ssize_t moved;
    do {
      moved = transfer(done, piece);
    } while (moved < 0 && errno == EINTR);
    if (moved < 0) ThrowPlatformError(errno);
    if (static_cast<std::size_t>(moved) != piece) throw StorageError(shortMessage);
    done += piece;
  }
}

constexpr const char* kShortRead = "Read beyond end of file";
constexpr const char* kShortWrite = "Disk full";

}  // namespace

SysCalls& Sys() { return gSys; }
void ResetSysCalls() { gSys = kRealSysCalls; }

std::string PlatformMessage(int err) {
  switch (err) {
    case ENOENT:
      return "File not found";
    case ENAMETOOLONG:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
      return "File access denied";
    case ENOSPC:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(err);
  }
}

void ThrowPlatformError(int err) { throw StorageError(PlatformMessage(err)); }

// "occured" is spelled as users of the program have always seen it.
std::string CurrentFailureText() { return "An error occured: " + CurrentFailureMessage(); }

std::string CurrentFailureMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory.";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "I/O error 0";
  }
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) Sys().close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) Sys().close(fd_);
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Descriptor::CloseChecked() {
  if (Sys().close(Release()) != 0) ThrowPlatformError(errno);
}

void ReadFully(int fd, std::uint8_t* data, std::size_t count) {
  InPieces(count, kShortRead, [&](std::size_t done, std::size_t piece) { return Sys().read(fd, data + done, piece); });
}

void ReadFullyAt(int fd, std::uint8_t* data, std::size_t count, std::uint64_t at) {
  InPieces(count, kShortRead, [&](std::size_t done, std::size_t piece) {
    return Sys().pread(fd, data + done, piece, static_cast<off_t>(at + done));
  });
}

void WriteFullyAt(int fd, const std::uint8_t* data, std::size_t count, std::uint64_t at) {
  InPieces(count, kShortWrite, [&](std::size_t done, std::size_t piece) {
    return Sys().pwrite(fd, data + done, piece, static_cast<off_t>(at + done));
  });
}

void CopyFully(int from, std::uint64_t at, int to, std::uint64_t toAt, std::uint64_t count) {
  // The kernel copies within a file system without the bytes passing through here;
  // where it will not, large buffered pieces do the same.
  auto where = static_cast<off64_t>(at), whereTo = static_cast<off64_t>(toAt);
  while (count > 0) {
    const std::size_t piece = count < kPieceSize ? static_cast<std::size_t>(count) : kPieceSize;
    const ssize_t moved = Sys().copy_file_range(from, &where, to, &whereTo, piece, 0);
    if (moved > 0) {
      count -= static_cast<std::uint64_t>(moved);
      continue;
    }
    if (moved == 0) throw StorageError("Read beyond end of file");
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      ThrowPlatformError(errno);
    Bytes buffer(piece);
    while (count > 0) {
      const std::size_t n = count < buffer.size() ? static_cast<std::size_t>(count) : buffer.size();
      ReadFullyAt(from, buffer.data(), n, static_cast<std::uint64_t>(where));
      WriteFullyAt(to, buffer.data(), n, static_cast<std::uint64_t>(whereTo));
      where += static_cast<off64_t>(n);
      whereTo += static_cast<off64_t>(n);
      count -= n;
    }
  }
}

namespace {

struct KeptBuffers {
  std::mutex mutex;
  std::vector<std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> buffers;
};

KeptBuffers& Kept() {
  static KeptBuffers kept;
  return kept;
}

}  // namespace

void PieceBuffer::Reserve(std::size_t size) {
  if (size_ >= size) return;
  GiveBack();
  {
    KeptBuffers& kept = Kept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    for (auto at = kept.buffers.begin(); at != kept.buffers.end(); ++at) {
      if (at->second < size) continue;
      data_ = std::move(at->first);
      size_ = at->second;
      kept.buffers.erase(at);
      return;
    }
  }
  data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  size_ = size;
}

void PieceBuffer::GiveBack() {
  if (!data_) return;
  // Only buffers of the usual sizes are worth keeping, and only a few of them.
  constexpr std::size_t kKeptAtMost = 4, kLargestKept = 1024 * 1024;
  KeptBuffers& kept = Kept();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  if (size_ <= kLargestKept && kept.buffers.size() < kKeptAtMost) kept.buffers.emplace_back(std::move(data_), size_);
  data_.reset();
  size_ = 0;
}

void PieceReader::Refill(std::uint64_t at, std::size_t count) {
  if (at > size_ || size_ - at < count) throw StorageError("Read beyond end of file");
  // A map in memory is one window. A file's window moves to where the walk is: a walk
  // that goes on near where the window ended reads on in growing pieces, up to ones
  // that still stay in the processor's cache while it goes through them; one that
  // jumps past a large section starts small again, so that a map of a few large
  // sections costs a few small reads, and only the memory they fill.
  constexpr std::size_t kSmallest = 32 * 1024, kLargest = 128 * 1024;
  const bool goesOn = windowSize_ > 0 && at >= windowStart_ && at - windowStart_ <= windowSize_ + kLargest;
  piece_ = goesOn ? std::min(piece_ * 4, kLargest) : kSmallest;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, piece_), size_ - at));
  if (buffer_.Size() < wanted) buffer_.Reserve(std::max(wanted, kLargest));
  ReadFullyAt(fd_, buffer_.Data(), wanted, at);
  window_ = buffer_.Data();
  windowStart_ = at;
  windowSize_ = wanted;
}

FileStamp StampFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

File File::OpenExisting(const std::string& path) {
  // Non-blocking, so that a pipe without a writer cannot hang the program.
  const int fd = Sys().openat(AT_FDCWD, path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) ThrowPlatformError(errno);
  return File(fd);
}

std::uint64_t File::Size() const { return Stamp().size; }

FileStamp File::Stamp() const {
  struct stat st {};
  if (Sys().fstat(fd_.Get(), &st) != 0) ThrowPlatformError(errno);
  return StampFrom(st);
}

void File::Seek(std::uint64_t position) {
  if (Sys().lseek(fd_.Get(), static_cast<off_t>(position), SEEK_SET) < 0) ThrowPlatformError(errno);
}

void File::Read(void* buffer, std::size_t count) { ReadFully(fd_.Get(), static_cast<std::uint8_t*>(buffer), count); }

Bytes File::ReadAll() {
  const std::uint64_t size = Size();
  Bytes data;
  try {
    data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw StorageError("Out of memory.");
  }
  Seek(0);
  Read(data.data(), data.size());
  return data;
}

Bytes ReadWholeFile(const std::string& path) {
  File file = File::OpenExisting(path);
  Bytes data = file.ReadAll();
  file.Close();
  return data;
}

}  // namespace vossik::storage
