#pragma once
// The POSIX system calls the storage layer makes, behind one seam that tests can
// make fail, and what the rest of the layer needs of POSIX besides.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <string>

#include "storage/Errors.h"

namespace vossik::storage {

// The message for a platform error number, as shown to the user.
std::string PlatformMessage(int err);
[[noreturn]] void ThrowPlatformError(int err);
// The failure of an open of `path` in `folder` (or AT_FDCWD): an append-only or
// immutable file refused for writing says so in words.
[[noreturn]] void ThrowOpenFailure(int err, int folder, const char* path, bool forWriting);

// Every system call through which reading or writing a file can fail, so that
// tests can make any of them fail.
struct SysCalls {
  int (*openat)(int folder, const char* path, int flags, mode_t mode);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t at);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t at);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  ssize_t (*copy_file_range)(int from, off64_t* fromAt, int to, off64_t* toAt, size_t n, unsigned flags);
  int (*fallocate)(int fd, int mode, off_t at, off_t length);
  int (*ftruncate)(int fd, off_t length);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  ssize_t (*flistxattr)(int fd, char* names, size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*lock)(int fd, int command, struct flock* lock);  // fcntl's record locks
  int (*syncfs)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int folder, const char* path, struct stat* st, int flags);
  ssize_t (*readlinkat)(int folder, const char* path, char* into, size_t size);
  int (*mkdirat)(int folder, const char* path, mode_t mode);
  int (*fremovexattr)(int fd, const char* name);
  int (*fcntl)(int fd, int command, int argument);  // the commands that take a number
  int (*fstatfs)(int fd, struct statfs* st);
  int (*ioctl)(int fd, unsigned long request, int* argument);  // the inode flags
  int (*futimens)(int fd, const struct timespec times[2]);
#if defined(__linux__)
  int (*statx)(int folder, const char* path, int flags, unsigned mask, struct statx* into);
#endif
};
SysCalls& Sys();
void ResetSysCalls();

// The stamp of a file as the system describes it, and what a save needs to know of
// it (the set-id bits aside, which only a system with users tells).
FileStamp StampFrom(const struct stat& st);
struct FileInfo;
FileInfo InfoFrom(const struct stat& st);

}  // namespace vossik::storage
