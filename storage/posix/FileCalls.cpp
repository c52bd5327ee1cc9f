// The file calls a save makes, on POSIX: every name is reached through its open
// folder, so that any file that can be opened by its path can also be saved, however
// long the path.
#include "storage/FileCalls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "storage/posix/System.h"

namespace vossik::storage::os {

namespace {

int Fd(NativeFile file) { return static_cast<int>(file); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct stat StatOf(int fd) {
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) ThrowPlatformError(errno);
  return st;
}

// The kernel's fs.protected_symlinks, which a link followed by hand would step
// around: in a sticky folder that others may write (/tmp), another user could
// plant a link to the saver's own files. There a link is followed only when the
// saver or the folder's owner owns it.
void CheckLinkMayBeFollowed(const std::string& link, const struct stat& st) {
  struct stat folder {};
  if (Sys().fstatat(AT_FDCWD, FolderOf(link).c_str(), &folder, 0) != 0) ThrowPlatformError(errno);
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  if (shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid) ThrowPlatformError(EACCES);
}

// Where the symbolic link `link` (described by `st`) leads, when it may be followed.
std::string LinkTarget(const std::string& link, const struct stat& st) {
  CheckLinkMayBeFollowed(link, st);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = Sys().readlinkat(AT_FDCWD, link.c_str(), target.data(), target.size());
  if (length <= 0) ThrowPlatformError(length < 0 ? errno : ENOENT);
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// A folder's path with every symbolic link in it followed, each only as the kernel's
// fs.protected_symlinks would let it be followed: also a link in the middle of a
// path, which another user could plant in a sticky folder. A whole path, so that
// messages and marks name the folder wherever the path was given from; relative to
// the working folder only where that is deeper than a path may be.
std::string ResolveFolder(const std::string& path) {
  std::vector<std::string> rest;
  const auto push = [&rest](const std::string& p) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= p.size();) {
      const std::size_t slash = std::min(p.find('/', at), p.size());
      parts.push_back(p.substr(at, slash - at));
      at = slash + 1;
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
  };
  push(path);
  // The path so far: "" is the root, and a `relative` one starts at the working folder.
  std::string done;
  bool relative = false;
  if (path.front() != '/') {
    std::string here(PATH_MAX, '\0');
    if (::getcwd(here.data(), here.size())) done = here.c_str() == std::string("/") ? "" : here.c_str();
    else relative = true, done = ".";
  }
  for (int hops = 0; !rest.empty();) {
    const std::string part = rest.front();
    rest.erase(rest.begin());
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      const std::size_t slash = done.rfind('/');
      const bool above = relative && (slash == std::string::npos || done.compare(slash + 1, std::string::npos, "..") == 0);
      if (above) done += "/..";  // above the working folder, whose path cannot be told
      else done = done.substr(0, slash == std::string::npos ? 0 : slash);
      continue;
    }
    const std::string candidate = done + "/" + part;
    struct stat st {};
    if (Sys().fstatat(AT_FDCWD, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ThrowPlatformError(errno);
    if (!S_ISLNK(st.st_mode)) {
      done = candidate;
      continue;
    }
    if (++hops > 40) ThrowPlatformError(ELOOP);
    const std::string target = LinkTarget(candidate, st);
    if (target.front() == '/') {
      done.clear();
      relative = false;
    }
    push(target);
  }
  return done.empty() ? "/" : done;
}

// A name in the folder `folder` (a path without links), as a path.
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The name a path finally stands for, in a folder whose path holds no link, through
// any symbolic links, also when the last one points at nothing yet: saving there
// creates the file the link names. Each link, in the folders or at the end, is
// followed only as fs.protected_symlinks would let it be.
std::string FollowLinks(const std::string& given) {
  std::string path = Join(ResolveFolder(FolderOf(given)), NameOf(given));
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (Sys().fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return path;  // a new file, or a link to one
      ThrowPlatformError(errno);
    }
    if (!S_ISLNK(st.st_mode)) return path;
    const std::string destination = LinkTarget(path, st);
    const std::string next = destination.front() == '/' ? destination : FolderOf(path) + "/" + destination;
    path = Join(ResolveFolder(FolderOf(next)), NameOf(next));
  }
  ThrowPlatformError(ELOOP);
}

// When the file at `name` in `folder` (the folder itself for "") was made, in
// nanoseconds; 0 where the file system does not tell.
std::int64_t BornAt(int folder, const char* name) {
  struct statx st {};
  const int flags = AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  if (Sys().statx(folder, name, flags, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME)) return 0;
  return static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
}

// Whether this process is in the group.
bool InGroup(gid_t group) {
  if (::getegid() == group) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(count, 0), group) != groups.begin() + std::max(count, 0);
}

// Vossik's lock: one byte far beyond any file's end.
constexpr off_t kLockedByte = 0x7FFFFFFFFFFFFFFE;

// "process 4242 (python3)", as far as the system tells.
std::string ProcessName(pid_t pid) {
  std::string name;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, name);
  return "process " + std::to_string(pid) + (name.empty() ? "" : ", " + ShownName(name));
}

std::string gSharedCopyFolder = "/var/tmp";

// A folder to work in by short names; -1 with errno when it cannot be opened.
int OpenFolderFd(const std::string& path) {
  int fd = Sys().openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // A folder that may be passed through but not listed still takes *at calls.
  if (fd < 0 && errno == EACCES) fd = Sys().openat(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  return fd;
}

bool Refuses(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The extended attribute a save in place marks its file with while it writes.
constexpr const char* kMarkAttribute = "user.vossik.save-in-place";

// The names of a file's extended attributes, or nothing when they cannot be read.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = Sys().flistxattr(fd, nullptr, 0);
    if (size < 0) break;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : Sys().flistxattr(fd, list.data(), list.size());
    if (got < 0) {
      if (errno == ERANGE) continue;  // one was added in between
      break;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', at);
      names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
  if (errno == ENOTSUP) return std::vector<std::string>{};  // a file system without them
  return std::nullopt;
}

bool CopyAttribute(int from, int to, const std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = Sys().fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : Sys().fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0) {
      if (errno == ERANGE) continue;
      return false;
    }
    return Sys().fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
  }
  return false;
}

// Gives `to` exactly the extended attributes of `from`, POSIX ACLs included.
bool CopyAttributes(int from, int to) {
  const auto wanted = AttributeNames(from);
  const auto present = AttributeNames(to);
  if (!wanted || !present) return false;
  for (const std::string& name : *present) {
    // A default ACL of the folder gives the new file an ACL the original may not have.
    if ((name == kMarkAttribute || std::find(wanted->begin(), wanted->end(), name) == wanted->end()) &&
        Sys().fremovexattr(to, name.c_str()) != 0)
      return false;
  }
  for (const std::string& name : *wanted)
    if (name != kMarkAttribute && !CopyAttribute(from, to, name)) return false;
  return true;
}

// The inode flags a file's owner may set with chattr (no dump, no atime updates,
// synchronous writes, compression and the like); the file system's own are left to it.
constexpr int kOwnersFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                             FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL;

// A file's flags; 0 where the file system has none, nothing when they cannot be read.
std::optional<int> FlagsOf(int fd) {
  int flags = 0;
  if (Sys().ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return flags;
  if (errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS) return 0;
  return std::nullopt;
}

// Whether a folder lets no name in it be removed or renamed (append-only or
// immutable): told by statx, which also answers for a folder open only to be passed
// through, where the flags cannot be read.
bool KeepsEveryName(int folder) {
  struct statx st {};
  constexpr auto kKeeping = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  if (Sys().statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st) == 0 && (st.stx_attributes_mask & kKeeping))
    return st.stx_attributes & kKeeping;
  const std::optional<int> flags = FlagsOf(folder);
  return flags && (*flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
}

// Gives `to` the owner's flags of `from`; false when it cannot have them all (some
// can only be set on an empty file, or by root).
bool CopyFlags(int from, int to) {
  const std::optional<int> wanted = FlagsOf(from);
  if (!wanted) return false;
  if ((*wanted & kOwnersFlags) == 0) return true;
  std::optional<int> flags = FlagsOf(to);
  if (!flags) return false;
  int set = *flags | (*wanted & kOwnersFlags);
  if (Sys().ioctl(to, FS_IOC_SETFLAGS, &set) != 0) return false;
  flags = FlagsOf(to);
  return flags && (*flags & kOwnersFlags) == (*wanted & kOwnersFlags);
}

}  // namespace

Place Locate(const std::string& path) {
  const std::string real = FollowLinks(path);
  Place place{FolderOf(real), NameOf(real), nullptr};
  const int fd = OpenFolderFd(place.folderPath);
  if (fd < 0) ThrowPlatformError(errno);
  place.folder = std::make_shared<OwnedFile>(fd);
  return place;
}

std::optional<FileInfo> DescribeName(const Place& folder, const std::string& name) {
  struct stat st {};
  if (Sys().fstatat(Fd(folder.Folder()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  FileInfo info = InfoFrom(st);
  info.born = BornAt(Fd(folder.Folder()), name.c_str());
  return info;
}

std::optional<Place> OpenFolder(const std::string& path) {
  const int fd = OpenFolderFd(path);
  if (fd < 0) return std::nullopt;
  return Place{path, "", std::make_shared<OwnedFile>(fd)};
}

std::string Shown(const Place& folder, const std::string& name) { return folder.folderPath + "/" + name; }

std::optional<OwnedFile> Open(const Place& folder, const std::string& name, bool forWriting) {
  // Non-blocking, so that a pipe cannot hang the program.
  const int fd = Sys().openat(Fd(folder.Folder()), name.c_str(),
                              (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
  if (fd >= 0) return OwnedFile(fd);
  if (errno == ENOENT) return std::nullopt;
  ThrowOpenFailure(errno, Fd(folder.Folder()), name.c_str(), forWriting);
}

FileInfo Describe(NativeFile file) {
  const struct stat st = StatOf(Fd(file));
  FileInfo info = InfoFrom(st);
  info.born = BornAt(Fd(file), "");
  // A write by anyone but root clears set-user-ID, which the owner may set again,
  // and, by anyone outside the file's group (Linux 6.2 on, whether the group may run
  // the file or not), set-group-ID, which only an owner in that group may set again.
  const uid_t me = ::geteuid();
  const bool setUid = st.st_mode & S_ISUID, setGid = st.st_mode & S_ISGID;
  info.ownerOnlyBits = me != 0 && ((setUid && me != st.st_uid) || (setGid && !InGroup(st.st_gid)));
  info.capabilities = S_ISREG(st.st_mode) && Sys().fgetxattr(Fd(file), "security.capability", nullptr, 0) >= 0;
  return info;
}

std::optional<FileId> IdOfName(const Place& folder, const std::string& name) {
  struct stat st {};
  if (Sys().fstatat(Fd(folder.Folder()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (errno == ENOENT) return std::nullopt;
  ThrowPlatformError(errno);
}

LockTry TryLock(const Place&, NativeFile file, const FileId&, bool shared, OwnedFile& holder) {
  // A record lock of the open file itself, which ends when it is closed. Only a file
  // opened for writing takes a write lock: a user who may only read the file can
  // take none that stops a save but a read lock, which a load shares; such a lock
  // held for long is told apart below, by whom the system says holds it.
  struct flock byte {};
  byte.l_type = shared ? F_RDLCK : F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = kLockedByte;
  byte.l_len = 1;
  if (Sys().lock(Fd(file), F_OFD_SETLK, &byte) == 0) {
    // The lock belongs to the open file, which a descriptor of the lock's own keeps.
    const int own = Sys().fcntl(Fd(file), F_DUPFD_CLOEXEC, 0);
    if (own < 0) ThrowPlatformError(errno);
    holder = OwnedFile(own);
    return {};
  }
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) return {Locking::NoLocks, false, ""};
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) ThrowPlatformError(errno);
  LockTry busy{Locking::Busy, true, ""};
  if (Sys().lock(Fd(file), F_OFD_GETLK, &byte) == 0 && byte.l_type != F_UNLCK) {
    busy.heldToWrite = byte.l_type == F_WRLCK;
    if (byte.l_pid > 0) busy.holder = ProcessName(byte.l_pid);
  }
  return busy;
}

std::optional<Hidden> CreateHidden(const Place& folder, const std::string& stem, bool ownerOnly) {
  // An append-only or immutable folder would keep a hidden file for ever: none is
  // made there.
  if (KeepsEveryName(Fd(folder.Folder()))) return std::nullopt;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(stem);
    const int fd = Sys().openat(Fd(folder.Folder()), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                ownerOnly ? 0600 : 0666);
    if (fd >= 0) return Hidden{OwnedFile(fd), name};
    if (Refuses(errno)) return std::nullopt;
    if (errno != EEXIST) ThrowPlatformError(errno);
  }
  ThrowPlatformError(EEXIST);
}

bool Remove(const Place& folder, const std::string& name) {
  return Sys().unlinkat(Fd(folder.Folder()), name.c_str(), 0) == 0;
}

bool CarryOver(NativeFile from, const FileInfo& info, NativeFile to) {
  const struct stat st = StatOf(Fd(from));
  // Owner first: changing it clears the set-id bits, which the mode then restores.
  if (Sys().fchown(Fd(to), st.st_uid, st.st_gid) != 0) return false;
  if (!CopyAttributes(Fd(from), Fd(to)) || !CopyFlags(Fd(from), Fd(to))) return false;
  if (Sys().fchmod(Fd(to), info.mode) != 0) return false;
  // The system may drop a set-id bit silently (a group the user is not in).
  struct stat got {};
  return Sys().fstat(Fd(to), &got) == 0 && got.st_uid == st.st_uid && got.st_gid == st.st_gid &&
         (got.st_mode & 07777) == info.mode;
}

void KeepMode(NativeFile file, const FileInfo& info) {
  struct stat now {};
  if (Sys().fstat(Fd(file), &now) == 0 && (now.st_mode & 07777) != info.mode) Sys().fchmod(Fd(file), info.mode);
}

void Flush(NativeFile file) {
  if (Sys().fsync(Fd(file)) != 0) ThrowPlatformError(errno);
}

void SetSize(NativeFile file, std::uint64_t size) {
  if (Sys().ftruncate(Fd(file), static_cast<off_t>(size)) != 0) ThrowPlatformError(errno);
}

void Reserve(NativeFile file, std::uint64_t oldSize, std::uint64_t newSize) {
  if (newSize <= oldSize) return;
  const int fd = Fd(file);
  if (Sys().fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldSize), static_cast<off_t>(newSize - oldSize)) !=
          0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    const int err = errno;
    Sys().ftruncate(fd, static_cast<off_t>(oldSize));  // gives back what was reserved
    ThrowPlatformError(err);
  }
}

void WriteStream(const Place& place, OwnedFile& file, const Bytes& data) {
  file.CloseChecked();
  // Opened non-blocking, so that a pipe without a reader fails at once; then
  // written blocking, so that a reader slower than the pipe gets all of it.
  OwnedFile out(Sys().openat(Fd(place.Folder()), place.name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0));
  const int fd = Fd(out.Get());
  if (fd < 0) ThrowPlatformError(errno);
  const int flags = Sys().fcntl(fd, F_GETFL, 0);
  if (flags < 0 || Sys().fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowPlatformError(errno);
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t piece = std::min(data.size() - done, kPieceSize);
    const ssize_t moved = Sys().write(fd, data.data() + done, piece);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) ThrowPlatformError(errno);
    if (moved == 0) throw StorageError("Disk full");
    done += static_cast<std::size_t>(moved);
  }
  out.CloseChecked();
}

bool RenameToFree(const Place& folder, const std::string& hidden, const std::string& to) {
  const int at = Fd(folder.Folder());
  if (Sys().renameat2(at, hidden.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) ThrowPlatformError(errno);
  // A file system that takes no flag with a rename: a second name for the new file
  // is never made over another, and then its hidden name goes.
  if (Sys().linkat(at, hidden.c_str(), at, to.c_str(), 0) != 0) {
    if (errno == EEXIST) return false;
    ThrowPlatformError(errno);
  }
  Sys().unlinkat(at, hidden.c_str(), 0);
  return true;
}

bool Replace(const Place& place, const std::string& hidden) {
  const int at = Fd(place.Folder());
  if (Sys().renameat2(at, hidden.c_str(), at, place.name.c_str(), 0) == 0) return true;
  // A sticky folder, a mount point or another file system: written in place instead.
  if (errno == EPERM || errno == EACCES || errno == EBUSY || errno == EXDEV) return false;
  ThrowPlatformError(errno);
}

bool Swap(const Place& place, const std::string& hidden) {
  const int at = Fd(place.Folder());
  if (Sys().renameat2(at, hidden.c_str(), at, place.name.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EPERM || errno == EACCES ||
      errno == EBUSY || errno == EXDEV)
    return false;
  ThrowPlatformError(errno);
}

std::string SyncFolder(const Place& folder, NativeFile openedBefore) {
  if (Sys().fsync(Fd(folder.Folder())) == 0) return "";
  const int err = errno;
  // A folder that may be passed but not listed is open only to pass through, and
  // takes no sync: its file system's sync makes the renames last instead. A sync of
  // the whole file system reports the errors met since the file it goes through was
  // opened, so that file must be older than the renames. A folder whose sync failed
  // is a failure: no other sync makes up for it.
  if (err != EBADF || openedBefore == kNoFile || !SyncsWholeFileSystem(openedBefore)) return PlatformMessage(err);
  const std::string failure = SyncFileSystem(openedBefore);
  return failure.empty() ? "" : failure;
}

std::vector<std::string> NamesStartingWith(const Place& folder, const std::string& prefix) {
  std::vector<std::string> names;
  // A folder that may be passed but not listed shows nothing.
  const int listing = Sys().openat(Fd(folder.Folder()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    Sys().close(listing);
    return names;
  }
  for (const dirent* entry; (entry = ::readdir(dir));) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool PlantedByAnotherUser(const Place& place, const FileInfo& info) {
  const struct stat folder = StatOf(Fd(place.Folder()));
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWOTH | S_IWGRP));
  return shared && info.owner != ::geteuid() && info.owner != folder.st_uid;
}

bool Mark(NativeFile file, const std::string& mark) {
  if (Sys().fsetxattr(Fd(file), kMarkAttribute, mark.data(), mark.size(), 0) == 0) return true;
  if (errno == ENOTSUP || errno == ENOSYS) return false;
  ThrowPlatformError(errno);
}

std::optional<std::string> MarkOf(NativeFile file, bool& supported) {
  supported = true;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = Sys().fgetxattr(Fd(file), kMarkAttribute, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA) return std::nullopt;
      if (errno == ENOTSUP || errno == ENOSYS) {
        supported = false;
        return std::nullopt;
      }
      ThrowPlatformError(errno);
    }
    std::string mark(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : Sys().fgetxattr(Fd(file), kMarkAttribute, mark.data(), mark.size());
    if (got >= 0) {
      mark.resize(static_cast<std::size_t>(got));
      return mark;
    }
    if (errno != ERANGE) ThrowPlatformError(errno);
  }
  ThrowPlatformError(ERANGE);
}

void Unmark(NativeFile file) {
  if (Sys().fremovexattr(Fd(file), kMarkAttribute) != 0 && errno != ENODATA) ThrowPlatformError(errno);
}

std::optional<Place> SharedCopyFolder() {
  const int fd = OpenFolderFd(gSharedCopyFolder);
  if (fd < 0) return std::nullopt;
  Place place{gSharedCopyFolder, "", std::make_shared<OwnedFile>(fd)};
  struct stat st {};
  struct statfs fs {};
  if (Sys().fstat(fd, &st) != 0 || Sys().fstatfs(fd, &fs) != 0) return std::nullopt;
  // Root's, sticky, and kept on a disk: what /var/tmp is for.
  const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
  const bool lasts = fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
  if (!sticky || !lasts) return std::nullopt;
  return place;
}

bool DressCopy(NativeFile copy, const FileInfo& original) {
  const int fd = Fd(copy);
  // The original's time: the copy tells when the contents it holds were written.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(original.stamp.modifiedSeconds),
                                     static_cast<long>(original.stamp.modifiedNanoseconds)}};
  if (Sys().futimens(fd, times) != 0) ThrowPlatformError(errno);
  // For its maker and the file's owner alone: a folder or an ACL may keep others
  // from the file that the copy's mode cannot tell. Root hands it to the owner;
  // anyone else lets the owner read it by an ACL entry of its own.
  const uid_t me = ::geteuid();
  if (me == 0 && Sys().fchown(fd, original.owner, original.group) != 0) ThrowPlatformError(errno);
  if (Sys().fchmod(fd, 0600) != 0) ThrowPlatformError(errno);
  if (me == 0 || me == original.owner) return true;
  // version 2, then tag, permissions and id for each entry
  const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    return std::array<std::uint8_t, 8>{static_cast<std::uint8_t>(tag),         static_cast<std::uint8_t>(tag >> 8),
                                       static_cast<std::uint8_t>(permissions), 0,
                                       static_cast<std::uint8_t>(id),          static_cast<std::uint8_t>(id >> 8),
                                       static_cast<std::uint8_t>(id >> 16),    static_cast<std::uint8_t>(id >> 24)};
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  std::vector<std::uint8_t> acl = {2, 0, 0, 0};
  for (const auto& e : {entry(0x01, 6, kNoId), entry(0x02, 4, original.owner), entry(0x04, 0, kNoId),
                        entry(0x10, 4, kNoId), entry(0x20, 0, kNoId)})
    acl.insert(acl.end(), e.begin(), e.end());
  return Sys().fsetxattr(fd, "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

bool LeftByOwner(const FileInfo& copy, const FileInfo& file) {
  return copy.regular && copy.names == 1 && copy.owner == file.owner;
}

bool LeftByMe(const FileInfo& copy, const FileInfo& file) {
  return copy.owner == (::geteuid() == 0 ? file.owner : ::geteuid());
}

void UseSharedCopyFolder(const std::string& path) { gSharedCopyFolder = path; }

bool MayGiveCapabilities() { return ::geteuid() == 0; }

bool MayWriteUnmarked(const FileInfo& file) { return ::geteuid() == 0 || ::geteuid() == file.owner; }

bool SyncsWholeFileSystem(NativeFile file) {
  struct statfs fs {};
  if (Sys().fstatfs(Fd(file), &fs) != 0) return false;
  // Local file systems whose sync writes every file's data. FUSE is not among them:
  // its sync does not reach the server that holds the data.
  constexpr std::array<long, 8> kHonouring = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC,  BTRFS_SUPER_MAGIC,
                                              F2FS_SUPER_MAGIC, TMPFS_MAGIC,      0x3153464a /* JFS */,
                                              REISERFS_SUPER_MAGIC, 0xca451a4e /* bcachefs */};
  return std::find(kHonouring.begin(), kHonouring.end(), static_cast<long>(fs.f_type)) != kHonouring.end();
}

std::string SyncFileSystem(NativeFile file) {
  return Sys().syncfs(Fd(file)) == 0 ? "" : PlatformMessage(errno);
}

std::size_t BatchRoom() {
  // Each file that waits holds its folder, itself and its lock open.
  struct rlimit limit {};
  const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  return open > 128 ? static_cast<std::size_t>(std::min<rlim_t>(open - 64, 1 << 20) / 3) : 1;
}

}  // namespace vossik::storage::os
