#include "storage/SafeWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "storage/FileIO.h"
#include "storage/Routes.h"
#include "storage/posix/System.h"

namespace vossik::storage {

namespace {

// Each route is a function of its name. A regular file is locked (`SaveLock`) from
// before its stamp is checked until it has been replaced or written and synced.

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

// The name a path finally stands for, through any symbolic links, also when the
// last one points at nothing yet: saving there creates the file the link names.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (Sys().fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return path;  // a new file, or a link to one
      ThrowPlatformError(errno);
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::string destination(PATH_MAX, '\0');
    const ssize_t length = Sys().readlinkat(AT_FDCWD, path.c_str(), destination.data(), destination.size());
    if (length < 0) ThrowPlatformError(errno);
    if (length == 0) return path;
    destination.resize(static_cast<std::size_t>(length));
    path = destination.front() == '/' ? destination : FolderOf(path) + "/" + destination;
  }
  ThrowPlatformError(ELOOP);
}

bool RefusesNewFiles(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// A folder to work in by short names, so that any file that can be opened by its
// path can also be saved, however long the path.
Descriptor OpenFolder(const std::string& path) {
  int fd = Sys().openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // A folder that may be passed through but not listed still takes *at calls.
  if (fd < 0 && errno == EACCES) fd = Sys().openat(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) ThrowPlatformError(errno);
  return Descriptor(fd);
}

// Makes a rename or a removal in the folder durable. The data itself is already
// on disk when this runs; a folder that cannot be synced (one opened only to pass
// through) is left to the file system.
void SyncFolder(int folder) { Sys().fsync(folder); }

// Vossik's lock, held through a descriptor of its own on the locked open file.
using Lock = HeldLock<Descriptor>;
using LockHold = std::shared_ptr<Lock>;

Lock::Id IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens a file through `open` and takes Vossik's lock on it, unless it is no
// regular file or this process holds the lock already. Another Vossik save holding
// it is waited for, a while; that save may have renamed a new file over the name
// meanwhile (`named` stats what the name stands for now), and then the new file is
// opened and locked instead. `fd` is left closed when `open` fails, with its errno.
template <typename Open, typename Named>
LockHold OpenLocked(Descriptor& fd, struct stat& st, Open open, Named named) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + LockPatience();
  auto pause = std::chrono::milliseconds(1);
  for (bool waited = false;; waited = true) {
    const int opened = open();
    const int err = errno;
    fd = Descriptor(opened);
    if (opened < 0) {
      errno = err;
      return nullptr;
    }
    if (Sys().fstat(fd.Get(), &st) != 0) ThrowPlatformError(errno);
    if (!S_ISREG(st.st_mode)) return nullptr;
    if (LockHold held = Lock::Find(IdOf(st))) return held;
    // Asked without waiting, so that a Vossik stopped while it held the lock cannot
    // keep this one waiting for ever.
    if (Sys().flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      // A file system without locks still has the stamp to guard it.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return nullptr;
      if (errno != EWOULDBLOCK && errno != EINTR) ThrowPlatformError(errno);
      if (Clock::now() > giveUp) throw StorageError(kBusyInAnotherVossik);
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
      continue;
    }
    struct stat now {};
    if (named(now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      // What the other save wrote in place while this one waited.
      if (waited && Sys().fstat(fd.Get(), &st) != 0) ThrowPlatformError(errno);
      // The lock belongs to the open file, which a descriptor of the lock's own keeps.
      Descriptor own(Sys().fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
      if (!own.IsOpen()) ThrowPlatformError(errno);
      return Lock::Take(std::move(own), IdOf(st));
    }
  }
}

// A hidden file beside the target, named so that whoever finds one after a crash
// can tell what it is: ".map.pud.new-k3j2l1", ".map.pud.original-k3j2l1".
struct Hidden {
  Descriptor fd;
  std::string name;
  int err = 0;
};

Hidden CreateHidden(int folder, const std::string& target, const char* role, mode_t mode) {
  static std::mt19937 random(std::random_device{}());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Cut long names so that the hidden one stays within the 255 bytes a name may have.
  const std::string stem = "." + target.substr(0, 230) + "." + role + "-";
  Hidden hidden;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = Sys().openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      hidden.fd = Descriptor(fd);
      hidden.name = name;
      return hidden;
    }
    hidden.err = errno;
    if (hidden.err != EEXIST) break;
  }
  return hidden;
}

// Removes a hidden file on the way out, unless told to keep it.
class RemoveUnlessKept {
 public:
  RemoveUnlessKept(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~RemoveUnlessKept() {
    if (!kept_) Sys().unlinkat(folder_, name_.c_str(), 0);
  }
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  void Keep() { kept_ = true; }

 private:
  int folder_;
  std::string name_;
  bool kept_ = false;
};

// The file a save writes, reached through its folder.
struct Target {
  std::string folderPath;
  std::string name;
  Descriptor folder;
  Descriptor file;  // for reading and writing, locked; not open when the name is free
  LockHold lock;
  struct stat st {};
};

Target Locate(const std::string& path) {
  const std::string real = FollowLinks(path);
  Target t;
  t.folderPath = FolderOf(real);
  t.name = NameOf(real);
  t.folder = OpenFolder(t.folderPath);
  // Opening for writing first refuses a file the user may not write, before any
  // route could replace it. Non-blocking, so that a pipe cannot hang the program.
  t.lock = OpenLocked(
      t.file, t.st,
      [&] { return Sys().openat(t.folder.Get(), t.name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0); },
      [&](struct stat& now) { return Sys().fstatat(t.folder.Get(), t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW); });
  if (!t.file.IsOpen() && errno != ENOENT) ThrowPlatformError(errno);
  return t;
}

// Throws unless the name still stands for the file that was read, as it was read.
void CheckUnchanged(const Target& t, const FileStamp& expected) {
  struct stat open {}, name {};
  if (Sys().fstat(t.file.Get(), &open) != 0) ThrowPlatformError(errno);
  const bool named = Sys().fstatat(t.folder.Get(), t.name.c_str(), &name, AT_SYMLINK_NOFOLLOW) == 0;
  if (!named && errno != ENOENT) ThrowPlatformError(errno);
  // The name gone or standing for another file, or the file changed.
  if (!named || !(StampFrom(open) == expected) || name.st_ino != open.st_ino || name.st_dev != open.st_dev)
    throw StorageError(kChangedByAnotherProgram);
}

FileStamp StampOf(int fd) {
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) ThrowPlatformError(errno);
  return StampFrom(st);
}

// Writes all of `data` to a device or a pipe, which may take it a piece at a time.
void WriteStream(int fd, const Bytes& data) {
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t piece = std::min(data.size() - done, kPieceSize);
    const ssize_t moved = Sys().write(fd, data.data() + done, piece);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) ThrowPlatformError(errno);
    if (moved == 0) throw StorageError("Disk full");
    done += static_cast<std::size_t>(moved);
  }
}

FileStamp WriteStraight(Target& t, const Contents& contents) {
  // A device or a pipe has no runs worth keeping; any are read before it is written.
  Bytes present;
  if (contents.HasRuns()) {
    present.resize(static_cast<std::size_t>(t.st.st_size));
    ReadFullyAt(t.file.Get(), present.data(), present.size(), 0);
  }
  const Bytes data = contents.Materialize(present.data());
  t.file.CloseChecked();
  // Opened non-blocking, so that a pipe without a reader fails at once; then
  // written blocking, so that a reader slower than the pipe gets all of it.
  Descriptor fd(Sys().openat(t.folder.Get(), t.name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0));
  if (!fd.IsOpen()) ThrowPlatformError(errno);
  const int flags = Sys().fcntl(fd.Get(), F_GETFL, 0);
  if (flags < 0 || Sys().fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowPlatformError(errno);
  const FileStamp stamp = StampOf(fd.Get());
  WriteStream(fd.Get(), data);
  fd.CloseChecked();
  return stamp;
}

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
    if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() && Sys().fremovexattr(to, name.c_str()) != 0)
      return false;
  }
  for (const std::string& name : *wanted)
    if (!CopyAttribute(from, to, name)) return false;
  return true;
}

// Gives the new file the original's owner, group, attributes and mode, and tells
// whether it has all of them now.
bool CarryOver(const Target& t, int to) {
  // Owner first: changing it clears the set-id bits, which the mode then restores.
  if (Sys().fchown(to, t.st.st_uid, t.st.st_gid) != 0) return false;
  if (!CopyAttributes(t.file.Get(), to)) return false;
  if (Sys().fchmod(to, t.st.st_mode & 07777) != 0) return false;
  // The system may drop a set-id bit silently (a group the user is not in).
  struct stat got {};
  return Sys().fstat(to, &got) == 0 && got.st_uid == t.st.st_uid && got.st_gid == t.st.st_gid &&
         (got.st_mode & 07777) == (t.st.st_mode & 07777);
}

// Puts the contents into the hidden file, gives a replacement what the target has
// besides its bytes, puts it on disk unless told not to (a batch syncs the whole
// file system at once) and closes it. Its stamp, or nothing, with the hidden file
// removed, when it cannot have all the target has; any failure throws, also with
// it removed.
std::optional<FileStamp> WriteHidden(const Target& t, Hidden& temp, const Contents& contents, bool sync) {
  RemoveUnlessKept remover(t.folder.Get(), temp.name);
  WriteContents(t.file.Get(), static_cast<std::uint64_t>(t.st.st_size), contents, temp.fd.Get(), 0, contents.Size());
  // After the last write: a write by an ordinary user clears the set-id bits.
  if (t.file.IsOpen() && !CarryOver(t, temp.fd.Get())) return std::nullopt;
  if (sync && Sys().fsync(temp.fd.Get()) != 0) ThrowPlatformError(errno);
  const FileStamp stamp = StampOf(temp.fd.Get());
  temp.fd.CloseChecked();
  remover.Keep();
  return stamp;
}

bool RenameRefused(int err) { return err == EPERM || err == EACCES || err == EBUSY || err == EXDEV; }

// Renames the hidden file over the target's name once the target is checked to be
// as it was read; 0, or the rename's error number. Until the folder is synced, a
// power cut can take the rename back: the caller syncs it before it says the save
// is done.
int RenameOver(const Target& t, const std::string& temp, const FileStamp* expected) {
  if (expected) CheckUnchanged(t, *expected);
  return Sys().renameat(t.folder.Get(), temp.c_str(), t.folder.Get(), t.name.c_str()) == 0 ? 0 : errno;
}

FileStamp CreateByRename(const Target& t, const Contents& contents) {
  // Created with the usual mode, so that the umask and the folder's default ACL apply.
  Hidden temp = CreateHidden(t.folder.Get(), t.name, "new", 0666);
  if (!temp.fd.IsOpen()) ThrowPlatformError(temp.err);
  const FileStamp stamp = *WriteHidden(t, temp, contents, true);  // nothing to keep but the bytes
  RemoveUnlessKept remover(t.folder.Get(), temp.name);
  if (const int err = RenameOver(t, temp.name, nullptr)) ThrowPlatformError(err);
  remover.Keep();
  SyncFolder(t.folder.Get());
  return stamp;
}

// The hidden file a replacement is written to, for the owner alone until it is
// given the target's mode; nothing when the folder takes no new files.
std::optional<Hidden> ReplacementBeside(const Target& t) {
  Hidden temp = CreateHidden(t.folder.Get(), t.name, "new", 0600);
  if (temp.fd.IsOpen()) return temp;
  if (RefusesNewFiles(temp.err)) return std::nullopt;
  ThrowPlatformError(temp.err);
}

// Nothing, with nothing changed, when the rename could not keep everything.
std::optional<FileStamp> ReplaceByRename(const Target& t, const Contents& contents, const FileStamp& expected) {
  std::optional<Hidden> temp = ReplacementBeside(t);
  if (!temp) return std::nullopt;
  const std::optional<FileStamp> stamp = WriteHidden(t, *temp, contents, true);
  if (!stamp) return std::nullopt;
  RemoveUnlessKept remover(t.folder.Get(), temp->name);
  const int err = RenameOver(t, temp->name, &expected);
  // A sticky folder, a mount point or another file system: write in place instead.
  if (RenameRefused(err)) return std::nullopt;
  if (err != 0) ThrowPlatformError(err);
  remover.Keep();
  SyncFolder(t.folder.Get());
  return stamp;
}

// Creates the folder and those above it that are missing, for the user alone.
int MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (Sys().mkdirat(AT_FDCWD, part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

// A complete copy of the original on disk, removed when the save ends unless kept.
// Once the file is being written over, the copy is where its old bytes are read.
class SafetyCopy {
 public:
  SafetyCopy(const Target& t, std::uint64_t size) {
    Hidden copy = CreateHidden(t.folder.Get(), t.name, "original", 0600);
    folder_ = t.folder.Get();
    folderPath_ = t.folderPath;
    if (!copy.fd.IsOpen() && RefusesNewFiles(copy.err)) {
      folderPath_ = SafetyCopyFolder();
      if (folderPath_.empty()) ThrowNoSafetyCopy("the file's folder takes no new files and there is no cache folder");
      if (const int err = MakeFolders(folderPath_)) ThrowNoSafetyCopy(PlatformMessage(err) + ": " + folderPath_);
      const int fd = Sys().openat(AT_FDCWD, folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
      if (fd < 0) ThrowNoSafetyCopy(PlatformMessage(errno) + ": " + folderPath_);
      ownFolder_ = Descriptor(fd);
      folder_ = fd;
      copy = CreateHidden(folder_, t.name, "original", 0600);
    }
    if (!copy.fd.IsOpen()) ThrowNoSafetyCopy(PlatformMessage(copy.err));
    name_ = copy.name;
    fd_ = std::move(copy.fd);
    // The removal is not synced: a copy that comes back after a crash does no harm.
    remover_.emplace(folder_, name_);
    try {
      // From file to file: a file system that shares blocks between copies makes it at once.
      CopyFully(t.file.Get(), 0, fd_.Get(), 0, size);
      if (Sys().fsync(fd_.Get()) != 0) ThrowPlatformError(errno);
    } catch (...) {
      ThrowNoSafetyCopy(CurrentFailureMessage());
    }
    SyncFolder(folder_);
  }

  void Keep() { remover_->Keep(); }
  int Fd() const { return fd_.Get(); }
  std::string Path() const { return folderPath_ + "/" + name_; }

 private:
  Descriptor ownFolder_;
  Descriptor fd_;
  int folder_ = -1;
  std::string folderPath_;
  std::string name_;
  std::optional<RemoveUnlessKept> remover_;  // last, so that it goes first, while the folder is open
};

// A write by an ordinary user clears the file's set-id bits; its owner may set
// them again. Anyone else cannot, and the file keeps the mode the system left.
void KeepMode(int fd, const struct stat& original) {
  struct stat now {};
  if (Sys().fstat(fd, &now) == 0 && (now.st_mode & 07777) != (original.st_mode & 07777))
    Sys().fchmod(fd, original.st_mode & 07777);
}

// Writes the original back from its copy, from `from` on, with its length and
// mode; false when it could not.
bool PutBack(int fd, const SafetyCopy& copy, std::uint64_t from, const struct stat& original) {
  const auto size = static_cast<std::uint64_t>(original.st_size);
  try {
    CopyFully(copy.Fd(), from, fd, from, size - from);
    if (Sys().ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    KeepMode(fd, original);
    return Sys().fsync(fd) == 0;
  } catch (const StorageError&) {
    return false;
  }
}

// Room for the longer file before any byte changes, so that a full disk shows
// before the file is touched. Where the file system cannot reserve, the writes
// themselves find out, and the original is put back.
void Reserve(int fd, std::uint64_t oldSize, std::uint64_t newSize) {
  if (newSize <= oldSize) return;
  if (Sys().fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldSize), static_cast<off_t>(newSize - oldSize)) !=
          0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    const int err = errno;
    Sys().ftruncate(fd, static_cast<off_t>(oldSize));  // gives back what was reserved
    ThrowPlatformError(err);
  }
}

// `changed` is where the contents differ from the file (`ChangedRange`).
FileStamp OverwriteInPlace(const Target& t, const Contents& contents, const FileStamp& expected,
                           const ByteRange& changed) {
  const int fd = t.file.Get();
  const auto oldSize = static_cast<std::uint64_t>(t.st.st_size), newSize = contents.Size();
  const auto [from, to] = changed;

  SafetyCopy copy(t, oldSize);
  CheckUnchanged(t, expected);
  Reserve(fd, oldSize, newSize);
  FileStamp stamp;
  try {
    WriteContents(copy.Fd(), oldSize, contents, fd, from, to);
    if (newSize < oldSize && Sys().ftruncate(fd, static_cast<off_t>(newSize)) != 0) ThrowPlatformError(errno);
    KeepMode(fd, t.st);
    // Taken before the sync: once the file is on disk, nothing may fail any more.
    stamp = StampOf(fd);
    if (Sys().fsync(fd) != 0) ThrowPlatformError(errno);
  } catch (...) {
    const std::string failure = CurrentFailureMessage();
    if (PutBack(fd, copy, from, t.st)) throw;
    copy.Keep();
    ThrowNotPutBack(failure, copy.Path());
  }
  return stamp;
}

}  // namespace

std::string SafetyCopyFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/vossik";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/vossik";
  return "";
}

struct RewriteBatch::Pending {
  Target target;
  std::string temp;  // the hidden file with the new contents
  FileStamp expected;
};

Rewritten RewriteFile(const std::string& path, const Contents& contents, const std::optional<FileStamp>& readAs,
                      WritePolicy policy, RewriteBatch* batch) {
  if (contents.HasRuns() && !readAs) throw std::logic_error("runs of a file that was not read");
  Target target = Locate(path);
  const FoundFile found{target.file.IsOpen(), S_ISREG(target.st.st_mode), static_cast<std::uint64_t>(target.st.st_nlink)};
  const Route route = ChooseRoute(found);
  if (const auto done = NewOrStream(
          route, readAs, policy, [&] { return CreateByRename(target, contents); },
          [&] { return WriteStraight(target, contents); }))
    return *done;
  const FileStamp now = StampFrom(target.st), expected = readAs.value_or(now);
  ByteRange changed;
  if (const auto settled = SettledBeforeWriting(target.file.Get(), now, expected, contents, policy, changed))
    return *settled;
  // Where the rename cannot keep everything the file has, or the folder refuses it,
  // the file is overwritten in place instead.
  if (route == Route::ReplaceByRename && batch) {
    // Written beside and left for the batch to sync and rename.
    if (std::optional<Hidden> temp = ReplacementBeside(target)) {
      if (const auto stamp = WriteHidden(target, *temp, contents, false)) {
        batch->pending_.push_back({std::move(target), temp->name, expected});
        return {true, *stamp};
      }
    }
  } else if (route == Route::ReplaceByRename) {
    if (const auto stamp = ReplaceByRename(target, contents, expected)) return {true, *stamp};
  }
  return {true, OverwriteInPlace(target, contents, expected, changed)};
}

RewriteBatch::RewriteBatch() {
  // Each file that waits holds its folder, itself and its lock open.
  struct rlimit limit {};
  const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  room_ = open > 128 ? static_cast<std::size_t>(std::min<rlim_t>(open - 64, 1 << 20) / 3) : 1;
}

RewriteBatch::~RewriteBatch() {
  for (const Pending& p : pending_) Sys().unlinkat(p.target.folder.Get(), p.temp.c_str(), 0);
}

std::size_t RewriteBatch::Size() const { return pending_.size(); }
bool RewriteBatch::Full() const { return pending_.size() >= room_; }

bool RewriteBatch::Holds(const std::string& path) const {
  struct stat st {};
  if (Sys().fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0) return false;
  return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) {
    return p.target.st.st_dev == st.st_dev && p.target.st.st_ino == st.st_ino;
  });
}

std::vector<std::string> RewriteBatch::Commit() {
  std::vector<std::string> failures(pending_.size());
  // One sync of a file system puts every new file in it on disk at once, instead
  // of one wait for the disk a file.
  std::vector<std::pair<dev_t, int>> synced;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Target& t = pending_[i].target;
    auto done = std::find_if(synced.begin(), synced.end(), [&](const auto& d) { return d.first == t.st.st_dev; });
    if (done == synced.end()) {
      const int err = Sys().syncfs(t.file.Get()) == 0 ? 0 : errno;
      done = synced.insert(synced.end(), {t.st.st_dev, err});
    }
    if (done->second != 0) failures[i] = PlatformMessage(done->second);
  }
  std::vector<const Target*> renamedIn;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Pending& p = pending_[i];
    const Target& t = p.target;
    RemoveUnlessKept remover(t.folder.Get(), p.temp);
    if (!failures[i].empty()) continue;
    try {
      const int err = RenameOver(t, p.temp, &p.expected);
      if (err == 0) {
        remover.Keep();
        const bool seen = std::any_of(renamedIn.begin(), renamedIn.end(),
                                      [&](const Target* r) { return r->folderPath == t.folderPath; });
        if (!seen) renamedIn.push_back(&t);
        continue;
      }
      if (!RenameRefused(err)) ThrowPlatformError(err);
      // A folder that will not let it be renamed over: written in place, from the new file.
      Descriptor fresh(Sys().openat(t.folder.Get(), p.temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0));
      if (!fresh.IsOpen()) ThrowPlatformError(errno);
      Bytes bytes(static_cast<std::size_t>(StampOf(fresh.Get()).size));
      ReadFullyAt(fresh.Get(), bytes.data(), bytes.size(), 0);
      const Contents fromNew(bytes);
      PieceReader present(t.file.Get(), static_cast<std::uint64_t>(t.st.st_size));
      OverwriteInPlace(t, fromNew, p.expected, ChangedRange(fromNew, present));
    } catch (...) {
      failures[i] = CurrentFailureMessage();
    }
  }
  for (const Target* t : renamedIn) SyncFolder(t->folder.Get());
  pending_.clear();
  return failures;
}

struct SaveLock::Held {
  LockHold lock;
};

SaveLock::SaveLock(const std::string& path) : held_(std::make_unique<Held>()) {
  struct stat st {};
  Descriptor fd;
  held_->lock = OpenLocked(
      fd, st, [&] { return Sys().openat(AT_FDCWD, path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0); },
      [&](struct stat& now) { return Sys().fstatat(AT_FDCWD, path.c_str(), &now, 0); });
  if (!fd.IsOpen()) ThrowPlatformError(errno);
}

SaveLock::~SaveLock() = default;

}  // namespace vossik::storage
