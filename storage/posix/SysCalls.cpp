// The real system calls behind the seam that tests can make fail.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "storage/posix/System.h"

namespace vossik::storage {

namespace {

// openat, fcntl and ioctl take variadic arguments, so these wrappers give them the fixed
// signatures that the table's function pointers need.
int RealOpenAt(int folder, const char* path, int flags, mode_t mode) { return ::openat(folder, path, flags, mode); }
int RealFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int RealIoctl(int fd, unsigned long request, int* argument) { return ::ioctl(fd, request, argument); }
// Record locks go through fcntl with a struct flock pointer rather than a number, so they get a
// wrapper of their own.
int RealLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

// Filled by position, so the order must match the SysCalls fields exactly.
const SysCalls kRealSysCalls = {RealOpenAt, ::pread,     ::write,     ::pwrite,      ::fsync,
                                ::close,    ::renameat2,  ::linkat,    ::copy_file_range, ::fallocate, ::ftruncate,
                                ::fchown,   ::fchmod,     ::flistxattr, ::fgetxattr, ::fsetxattr,
                                ::unlinkat, RealLock,      ::syncfs,     ::fstat,     ::fstatat,
                                ::readlinkat, ::mkdirat,  ::fremovexattr, RealFcntl, ::fstatfs, RealIoctl,
                                ::futimens, ::statx};
// Tests may overwrite entries of this mutable copy; ResetSysCalls copies the real table back over
// it.
SysCalls gSys = kRealSysCalls;

}  // namespace

SysCalls& Sys() { return gSys; }
void ResetSysCalls() { gSys = kRealSysCalls; }

}  // namespace vossik::storage
