/*
 * Swaps each entry of the storage layer's system-call table for a wrapper that first asks the
 * active injector, through Hit, whether a Fault is armed for this call. If one is, the wrapper
 * sets errno and returns -1 without making the call. Otherwise it makes the real call and reports
 * the call kind, descriptor, result and open flags to the observer through Done. Writes can
 * instead be armed to pass only half their bytes, and positioned writes to files that are not
 * dot-named are noted before anything else happens. AllFaults lists the Faults a test arms one at
 * a time, and Unwrap puts the real table back.
 */
#include "storage/FaultInjection.h"

#include "storage/posix/System.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <type_traits>

namespace vossik::test {

namespace {



// Tells the observer of a call that was made, keeping its errno.
template <typename Result>
Result Done(Call call, int fd, Result result, int flags = 0) {
  // The observer may make system calls of its own (the power-cut recorder opens, reads and stats
  // files), so errno is saved here and restored for the caller of the wrapped call.
  const int err = errno;
  // The result is widened to long so that one observer signature serves both int and ssize_t
  // results.
  gActive->Done(call, fd, static_cast<long>(result), flags);
  errno = err;
  return result;
}

// For every *at call the first int is the folder descriptor, not a file's. When the first argument
// is not an int, -1 is reported.
template <typename First, typename... Rest>
int FirstDescriptor(First first, Rest...) {
  if constexpr (std::is_same_v<First, int>) return first;
  return -1;
}

// A call of kind `kCall` that fails as armed, or else does the real thing.
template <Call kCall, auto Real>
struct Faulty {
  template <typename... Args>
  static auto Run(Args... args) -> decltype(Real(args...)) {
    // On an armed Fault the real call is never made and the observer is not told, so a failed call
    // leaves no record.
    if (const Fault* f = gActive->Hit(kCall)) {
      errno = f->err;
      return -1;
    }
    return Done(kCall, FirstDescriptor(args...), Real(args...));
  }
};

// These give fixed signatures to the variadic fcntl and ioctl, one for each argument shape the
// table uses: an int, an int pointer, and a struct flock for record locks.
int RealFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int RealIoctl(int fd, unsigned long request, int* argument) { return ::ioctl(fd, request, argument); }
int RealLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

// Open has its own wrapper so that it can pass the open flags on, which lets the observer tell an
// exclusive create apart from other opens.
int FaultyOpenAt(int folder, const char* path, int flags, mode_t mode) {
  if (const Fault* f = gActive->Hit(Call::Open)) {
    errno = f->err;
    return -1;
  }
  const int fd = ::openat(folder, path, flags, mode);
  return Done(Call::Open, fd, fd, flags);
}

ssize_t FaultyWrite(int fd, const void* buf, size_t n) {
  const Fault* f = gActive->Hit(Call::Write);
  // A partial Fault does not fail the call. It lets half the bytes through, so asking for 10 bytes
  // writes 5 and the caller sees a short count with no error.
  if (f && !f->partial) {
    errno = f->err;
    return -1;
  }
  return Done(Call::Write, fd, ::write(fd, buf, f ? n / 2 : n));
}

// Whether the descriptor's file is one of Vossik's hidden ones.
bool IsHidden(int fd) {
  // readlink does not add a terminator, so the returned length bounds the name. When the path has
  // no '/', rfind gives npos, and npos + 1 wraps to 0, so the first character is the one checked.
  char path[4096];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (length <= 0) return false;
  const std::string name(path, static_cast<std::size_t>(length));
  return name[name.rfind('/') + 1] == '.';
}

ssize_t FaultyPWrite(int fd, const void* buf, size_t n, off_t at) {
  // The note is taken before the Fault check, so it records the full requested length even when
  // the write then fails or is halved.
  if (!IsHidden(fd)) gActive->NotePositionedWrite(static_cast<std::uint64_t>(at), n);
  const Fault* f = gActive->Hit(Call::PWrite);
  if (f && !f->partial) {
    errno = f->err;
    return -1;
  }
  return Done(Call::PWrite, fd, ::pwrite(fd, buf, f ? n / 2 : n, at));
}

int FaultyClose(int fd) {
  const Fault* f = gActive->Hit(Call::Close);
  // The descriptor is closed before the Fault is applied, so an injected close failure still
  // releases it. On that path the observer hears nothing.
  const int result = ::close(fd);  // a failed close still gives the descriptor back
  if (f) {
    errno = f->err;
    return -1;
  }
  return Done(Call::Close, fd, result);
}

bool IsPieceWise(Call call) {
  return call == Call::PRead || call == Call::Write || call == Call::PWrite ||
         call == Call::CopyRange;
}

bool IsWrite(Call call) { return call == Call::Write || call == Call::PWrite; }

}  // namespace

const char* Name(Call call) {
  // The array is indexed by the Call value, so these names must stay in the enumeration's order.
  static const char* const kNames[kCallKinds] = {
      "open",      "pread",  "write",      "pwrite",    "fsync",    "close",    "rename", "link",
      "copy_file_range", "fallocate", "ftruncate", "fchown", "fchmod", "flistxattr", "fgetxattr", "fsetxattr",
      "unlinkat", "fcntl(lock)", "syncfs", "fstat", "fstatat", "readlinkat", "mkdirat", "fremovexattr", "fcntl", "fstatfs",
      "ioctl", "futimens", "statx"};
  return kNames[static_cast<std::size_t>(call)];
}

void FaultInjector::Wrap() {
  storage::SysCalls& sys = storage::Sys();
  sys.openat = FaultyOpenAt;
  sys.pread = Faulty<Call::PRead, ::pread>::Run;
  sys.write = FaultyWrite;
  sys.pwrite = FaultyPWrite;
  sys.fsync = Faulty<Call::Fsync, ::fsync>::Run;
  sys.close = FaultyClose;
  sys.renameat2 = Faulty<Call::Rename, ::renameat2>::Run;
  sys.linkat = Faulty<Call::Link, ::linkat>::Run;
  sys.copy_file_range = Faulty<Call::CopyRange, ::copy_file_range>::Run;
  sys.fallocate = Faulty<Call::Fallocate, ::fallocate>::Run;
  sys.ftruncate = Faulty<Call::Truncate, ::ftruncate>::Run;
  sys.fchown = Faulty<Call::Chown, ::fchown>::Run;
  sys.fchmod = Faulty<Call::Chmod, ::fchmod>::Run;
  sys.flistxattr = Faulty<Call::ListXattr, ::flistxattr>::Run;
  sys.fgetxattr = Faulty<Call::GetXattr, ::fgetxattr>::Run;
  sys.fsetxattr = Faulty<Call::SetXattr, ::fsetxattr>::Run;
  sys.unlinkat = Faulty<Call::Unlink, ::unlinkat>::Run;
  sys.lock = Faulty<Call::Lock, RealLock>::Run;
  sys.syncfs = Faulty<Call::SyncFs, ::syncfs>::Run;
  sys.fstat = Faulty<Call::Stat, ::fstat>::Run;
  sys.fstatat = Faulty<Call::StatAt, ::fstatat>::Run;
  sys.readlinkat = Faulty<Call::ReadLink, ::readlinkat>::Run;
  sys.mkdirat = Faulty<Call::MakeFolder, ::mkdirat>::Run;
  sys.fremovexattr = Faulty<Call::RemoveXattr, ::fremovexattr>::Run;
  sys.fcntl = Faulty<Call::Fcntl, RealFcntl>::Run;
  sys.fstatfs = Faulty<Call::StatFs, ::fstatfs>::Run;
  sys.ioctl = Faulty<Call::Ioctl, RealIoctl>::Run;
  sys.futimens = Faulty<Call::SetTimes, ::futimens>::Run;
  sys.statx = Faulty<Call::StatX, ::statx>::Run;
}

// The recorder adds no step for these calls, because they leave file contents and names as they
// were.
bool OnlyLooks(Call call) {
  switch (call) {
    case Call::PRead: case Call::ListXattr: case Call::GetXattr: case Call::Lock:
    case Call::Stat: case Call::StatAt: case Call::ReadLink: case Call::Fcntl: case Call::StatFs: case Call::StatX:
      return true;
    default:
      return false;
  }
}

void FaultInjector::Unwrap() { storage::ResetSysCalls(); }

std::vector<Fault> FaultInjector::AllFaults(bool rotateErrors) const {
  constexpr std::array<int, 4> kErrors = {ENOSPC, EIO, EACCES, EROFS};
  std::vector<Fault> faults;
  for (std::size_t kind = 0; kind < kCallKinds; ++kind) {
    const Call call = static_cast<Call>(kind);
    // Count gives how many calls of each kind were seen, and every one of them, numbered from 1,
    // gets its own Faults.
    for (int n = 1; n <= Count(call); ++n) {
      // With rotation, each piece-wise call gets a single Fault in turn instead of the full set.
      // turn = n % 5, so n=1 gives EIO, n=3 gives EROFS, n=4 gives a partial write (nothing for
      // PRead or CopyRange) and n=5 gives ENOSPC.
      if (rotateErrors && IsPieceWise(call)) {
        const auto turn = static_cast<std::size_t>(n) % (kErrors.size() + 1);
        if (turn < kErrors.size()) faults.push_back({call, n, kErrors[turn]});
        else if (IsWrite(call)) faults.push_back({call, n, 0, true});
        continue;
      }
      // Without rotation, each call gets all four errors, and writes also get a partial Fault.
      for (int err : kErrors) faults.push_back({call, n, err});
      if (IsWrite(call)) faults.push_back({call, n, 0, true});
    }
  }
  return faults;
}

std::string FaultInjector::MessageFor(const Fault& fault) {
  // A partial Fault carries no error number, only 0, so the message expected for it is fixed text.
  return fault.partial ? "Disk full" : storage::PlatformMessage(fault.err);
}

}  // namespace vossik::test
