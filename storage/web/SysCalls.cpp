// The system calls of emscripten's file system behind the same seam as on POSIX. It
// lacks some (a rename that will not replace, copies in the kernel, extended
// attributes, locks, file-system syncs and flags): those answer "not supported", as
// a file system without them does, and the callers fall back as they do there.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "storage/posix/System.h"

namespace vossik::storage {

namespace {

int OpenAt(int folder, const char* path, int flags, mode_t mode) { return ::openat(folder, path, flags, mode); }
int Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

template <typename Result, typename... Arguments>
Result Unsupported(Arguments...) {
  errno = ENOSYS;
  return -1;
}

const SysCalls kWebSysCalls = {
    OpenAt, ::pread, ::write, ::pwrite, ::fsync, ::close,
    Unsupported<int, int, const char*, int, const char*, unsigned>,                // renameat2
    ::linkat,
    Unsupported<ssize_t, int, off64_t*, int, off64_t*, size_t, unsigned>,          // copy_file_range
    Unsupported<int, int, int, off_t, off_t>,                                       // fallocate
    ::ftruncate, ::fchown, ::fchmod,
    Unsupported<ssize_t, int, char*, size_t>,                                       // flistxattr
    Unsupported<ssize_t, int, const char*, void*, size_t>,                          // fgetxattr
    Unsupported<int, int, const char*, const void*, size_t, int>,                   // fsetxattr
    ::unlinkat,
    Unsupported<int, int, int, struct flock*>,                                      // locks
    Unsupported<int, int>,                                                          // syncfs
    ::fstat, ::fstatat, ::readlinkat, ::mkdirat,
    Unsupported<int, int, const char*>,                                             // fremovexattr
    Fcntl,
    Unsupported<int, int, struct statfs*>,                                          // fstatfs
    Unsupported<int, int, unsigned long, int*>,                                     // ioctl
    ::futimens,
};
SysCalls gSys = kWebSysCalls;

}  // namespace

SysCalls& Sys() { return gSys; }
void ResetSysCalls() { gSys = kWebSysCalls; }

}  // namespace vossik::storage
