#include "storage/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

namespace vossik::storage {

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const SysCalls kRealSysCalls = {RealOpen, ::read, ::write, ::fsync, ::close, ::rename, ::mkstemp};
SysCalls gSys = kRealSysCalls;

// Writes all of `count` bytes in pieces; a piece that moves fewer bytes is "Disk full".
void WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const std::size_t piece = count < kPieceSize ? count : kPieceSize;
    ssize_t done;
    do {
      done = Sys().write(fd, data, piece);
    } while (done < 0 && errno == EINTR);
    if (done < 0) ThrowPlatformError(errno);
    if (static_cast<std::size_t>(done) != piece) throw StorageError("Disk full");
    data += piece;
    count -= piece;
  }
}

void CloseChecked(int fd) {
  if (Sys().close(fd) != 0) ThrowPlatformError(errno);
}

// Closes a descriptor on the way out of a failed step.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) Sys().close(fd);
  }
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

void WriteInPlace(const std::string& path, const Bytes& data, bool regular) {
  // O_NONBLOCK keeps a pipe without a reader from hanging the program.
  FdGuard fd{Sys().open(path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : O_NONBLOCK), 0666)};
  if (fd.fd < 0) ThrowPlatformError(errno);
  WriteAll(fd.fd, data.data(), data.size());
  if (regular && Sys().fsync(fd.fd) != 0) ThrowPlatformError(errno);
  CloseChecked(fd.Release());
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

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

File File::OpenExisting(const std::string& path) {
  const int fd = Sys().open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) ThrowPlatformError(errno);
  return File(fd);
}

File File::Create(const std::string& path) {
  const int fd = Sys().open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowPlatformError(errno);
  return File(fd);
}

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File::~File() {
  if (fd_ >= 0) Sys().close(fd_);
}

std::uint64_t File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowPlatformError(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void File::Seek(std::uint64_t position) {
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) ThrowPlatformError(errno);
}

void File::Read(void* buffer, std::size_t count) {
  auto* at = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const std::size_t piece = count < kPieceSize ? count : kPieceSize;
    ssize_t done;
    do {
      done = Sys().read(fd_, at, piece);
    } while (done < 0 && errno == EINTR);
    if (done < 0) ThrowPlatformError(errno);
    if (static_cast<std::size_t>(done) != piece) throw StorageError("Read beyond end of file");
    at += piece;
    count -= piece;
  }
}

void File::Write(const void* buffer, std::size_t count) {
  WriteAll(fd_, static_cast<const std::uint8_t*>(buffer), count);
}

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

void File::Close() {
  const int fd = fd_;
  fd_ = -1;
  CloseChecked(fd);
}

Bytes ReadWholeFile(const std::string& path) {
  File file = File::OpenExisting(path);
  Bytes data = file.ReadAll();
  file.Close();
  return data;
}

void RewriteFile(const std::string& path, const Bytes& data) {
  // Follow a symbolic link so that its target is rewritten and the link stays.
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) ThrowPlatformError(errno);
    target = resolved.get();
  }
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) ThrowPlatformError(errno);

  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
    WriteInPlace(target, data, S_ISREG(st.st_mode));
    return;
  }
  if (exists) {
    // A rename would replace a file the user may not write; ask the system first.
    FdGuard probe{Sys().open(target.c_str(), O_WRONLY | O_CLOEXEC, 0)};
    if (probe.fd < 0) ThrowPlatformError(errno);
    CloseChecked(probe.Release());
  }

  std::string temp = FolderOf(target) + "/.vossik-XXXXXX";
  FdGuard fd{Sys().mkstemp(temp.data())};
  if (fd.fd < 0) {
    const int err = errno;
    if (err == EACCES || err == EPERM || err == EROFS) {
      WriteInPlace(target, data, true);
      return;
    }
    ThrowPlatformError(err);
  }
  try {
    WriteAll(fd.fd, data.data(), data.size());
    ::fchmod(fd.fd, exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask()));
    if (exists && ::fchown(fd.fd, st.st_uid, st.st_gid) != 0) {
      // Only root may give a file away; the user's own file keeps the user's ids anyway.
    }
    if (Sys().fsync(fd.fd) != 0) ThrowPlatformError(errno);
    CloseChecked(fd.Release());
    if (Sys().rename(temp.c_str(), target.c_str()) != 0) ThrowPlatformError(errno);
  } catch (...) {
    if (fd.fd >= 0) Sys().close(fd.Release());
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable; the data is already safe if this fails.
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace vossik::storage
