/*
 * Wraps POSIX file calls made through `Sys()` for the storage layer, turning failures into
 * `StorageError` exceptions with readable messages. Exact-length reads and writes at an offset go
 * through `InPieces`, which splits a run into pieces of at most `kPieceSize`, retries interrupted
 * calls and rejects short transfers. `CopyFully` lets the kernel copy a range between files and
 * falls back to buffered copying through those helpers. Stat results become stamps and file info,
 * and the `File` openers reject folders and report the likely cause of a refused write.
 */
#include "storage/FileIO.h"

#include "storage/FileCalls.h"
#include "storage/posix/System.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cerrno>
#include <utility>

namespace vossik::storage {

namespace {

// Moves `count` bytes in pieces through `transfer`, which moves one piece at an
// offset into the run; `shortMessage` names a piece that moved fewer bytes.
template <typename Transfer>
void InPieces(std::size_t count, const char* shortMessage, Transfer transfer) {
  // For example, if `kPieceSize` were 4, a count of 10 would move pieces of 4, 4 and 2 bytes, at
  // offsets 0, 4 and 8.
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = count - done < kPieceSize ? count - done : kPieceSize;
    ssize_t moved;
    do {
      moved = transfer(done, piece);
    } while (moved < 0 && errno == EINTR);
    if (moved < 0) ThrowPlatformError(errno);
    // A partial transfer is not resumed. For a read it means the file ended early, and for a write
    // that no room was left.
    if (static_cast<std::size_t>(moved) != piece) throw StorageError(shortMessage);
    done += piece;
  }
}

constexpr const char* kShortRead = "Read beyond end of file";
constexpr const char* kShortWrite = "Disk full";

}  // namespace

// Codes without a message of their own fall back to the number, for example "I/O error 22".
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
    case EISDIR:
      return "The name is a folder, not a file";
    case ENOTDIR:
      return "A part of the path is not a folder";
    case ELOOP:
      return "Too many symbolic links in a row (a loop of links)";
    case ENXIO:
      return "No program reads at the other end of the pipe or device";
    case EIO:
      return "Input/output error: the disk or the connection to it failed";
    case ETXTBSY:
      return "The file is a program that is running";
    case EFBIG:
      return "File too large";
    case EDQUOT:
      return "Disk quota exceeded";
    case EBUSY:
      return "The file or device is busy";
    default:
      return "I/O error " + std::to_string(err);
  }
}

void ThrowPlatformError(int err) { throw StorageError(PlatformMessage(err)); }

// Always throws. The flag probe only refines the message, and if the probe cannot open or query
// the file, the plain errno message is used.
void ThrowOpenFailure(int err, int folder, const char* path, bool forWriting) {
#if defined(__linux__)
  // Not even root may write a file its flags keep as it is: say which flag.
  if (err == EPERM && forWriting) {
    int flags = 0;
    // Opened read-only and non-blocking, so the probe itself neither needs write access nor hangs
    // on a pipe.
    const int fd = Sys().openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    const bool told = fd >= 0 && Sys().ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) Sys().close(fd);
    if (told && (flags & FS_IMMUTABLE_FL)) throw StorageError("File access denied: the file is immutable (chattr +i)");
    if (told && (flags & FS_APPEND_FL)) throw StorageError("File access denied: the file is append-only (chattr +a)");
  }
#else
  // Marks the parameters as used where the flag probe does not exist.
  static_cast<void>(folder), static_cast<void>(path), static_cast<void>(forWriting);
#endif
  ThrowPlatformError(err);
}

// Returns an empty string on success and the message on failure, so the caller chooses whether to
// throw.
std::string CloseFile(NativeFile file) {
  return Sys().close(static_cast<int>(file)) == 0 ? "" : PlatformMessage(errno);
}

void ReadFullyAt(NativeFile file, std::uint8_t* data, std::size_t count, std::uint64_t at) {
  InPieces(count, kShortRead, [&](std::size_t done, std::size_t piece) {
    return Sys().pread(static_cast<int>(file), data + done, piece, static_cast<off_t>(at + done));
  });
}

void WriteFullyAt(NativeFile file, const std::uint8_t* data, std::size_t count, std::uint64_t at) {
  InPieces(count, kShortWrite, [&](std::size_t done, std::size_t piece) {
    return Sys().pwrite(static_cast<int>(file), data + done, piece, static_cast<off_t>(at + done));
  });
}

// The kernel advances `where` and `whereTo` through their pointers and may move fewer bytes than
// asked, so the loop runs on the remaining count.
void CopyFully(NativeFile from, std::uint64_t at, NativeFile to, std::uint64_t toAt, std::uint64_t count) {
  // The kernel copies within a file system without the bytes passing through here;
  // where it will not, large buffered pieces do the same.
  auto where = static_cast<off64_t>(at), whereTo = static_cast<off64_t>(toAt);
  while (count > 0) {
    const std::size_t piece = count < kPieceSize ? static_cast<std::size_t>(count) : kPieceSize;
    const ssize_t moved = Sys().copy_file_range(static_cast<int>(from), &where, static_cast<int>(to), &whereTo, piece, 0);
    if (moved > 0) {
      count -= static_cast<std::uint64_t>(moved);
      continue;
    }
    // Zero bytes moved means the source ended before `count` bytes were copied.
    if (moved == 0) throw StorageError("Read beyond end of file");
    if (errno == EINTR) continue;
    // These codes mean the kernel will not copy between these files, so the buffered copy below is
    // used; any other error throws.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      ThrowPlatformError(errno);
    // The buffered loop copies everything still left, so the outer loop ends after it.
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

FileStamp StampFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

FileInfo InfoFrom(const struct stat& st) {
  FileInfo info;
  info.stamp = StampFrom(st);
  info.id = {info.stamp.device, info.stamp.inode};
  info.regular = S_ISREG(st.st_mode);
  info.names = static_cast<std::uint64_t>(st.st_nlink);
  // Keeps the permission, set-id and sticky bits and drops the file-type bits.
  info.mode = st.st_mode & 07777;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  info.changedNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  return info;
}

namespace {

// Any access other than `O_RDONLY` counts as writing when a refusal is explained.
int OpenOrThrow(const std::string& path, int access) {
  // Non-blocking, so that a pipe without a writer cannot hang the program.
  const int fd = Sys().openat(AT_FDCWD, path.c_str(), access | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) ThrowOpenFailure(errno, AT_FDCWD, path.c_str(), access != O_RDONLY);
  // A folder is no file to read: said at once, also where the system opens one for
  // writing (the page's file system does).
  struct stat st {};
  // If `fstat` fails, the folder check is skipped and the descriptor is returned.
  if (Sys().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    Sys().close(fd);
    ThrowPlatformError(EISDIR);
  }
  return fd;
}

}  // namespace

File File::OpenExisting(const std::string& path) { return File(OpenOrThrow(path, O_RDWR)); }
File File::OpenForReading(const std::string& path) { return File(OpenOrThrow(path, O_RDONLY)); }

FileStamp File::Stamp() const {
  struct stat st {};
  if (Sys().fstat(static_cast<int>(Native()), &st) != 0) ThrowPlatformError(errno);
  return StampFrom(st);
}

}  // namespace vossik::storage
