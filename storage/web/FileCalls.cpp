// The file calls a save makes in the page in the browser: emscripten's file system,
// which lives in the page's memory. Nothing else reaches it while a command runs, so
// no name can be taken meanwhile; it has no owners, extended attributes, locks or
// disk, so there is nothing to carry over, lock or sync. The page hands the bytes
// back to the user once the command is done.
#include "storage/FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/posix/System.h"

namespace vossik::storage::os {

namespace {

int Fd(NativeFile file) { return static_cast<int>(file); }

std::string PathOf(const Place& folder, const std::string& name) { return folder.folderPath + "/" + name; }

bool NameTaken(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  ThrowPlatformError(errno);
}

}  // namespace

Place Locate(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return Place{".", path, nullptr};
  return Place{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), nullptr};
}

std::optional<Place> OpenFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Place{path, "", nullptr};
}

std::string Shown(const Place& folder, const std::string& name) { return PathOf(folder, name); }

std::optional<OwnedFile> Open(const Place& folder, const std::string& name, bool forWriting) {
  const int fd = ::open(PathOf(folder, name).c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd >= 0) return OwnedFile(fd);
  if (errno == ENOENT) return std::nullopt;
  ThrowPlatformError(errno);
}

FileInfo Describe(NativeFile file) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) ThrowPlatformError(errno);
  return InfoFrom(st);
}

std::optional<FileInfo> DescribeName(const Place& folder, const std::string& name) {
  struct stat st {};
  if (::lstat(PathOf(folder, name).c_str(), &st) != 0) return std::nullopt;
  return InfoFrom(st);
}

std::optional<FileId> IdOfName(const Place& folder, const std::string& name) {
  struct stat st {};
  if (::lstat(PathOf(folder, name).c_str(), &st) == 0)
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (errno == ENOENT) return std::nullopt;
  ThrowPlatformError(errno);
}

LockTry TryLock(const Place&, NativeFile, const FileId&, bool, OwnedFile&) { return {Locking::NoLocks, false, ""}; }

std::vector<std::string> NamesStartingWith(const Place&, const std::string&) { return {}; }
bool PlantedByAnotherUser(const Place&, const FileInfo&) { return false; }

std::optional<Hidden> CreateHidden(const Place& folder, const std::string& stem, bool ownerOnly) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(stem);
    const int fd = ::open(PathOf(folder, name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd >= 0) return Hidden{OwnedFile(fd), name};
    if (errno == EACCES || errno == EPERM) return std::nullopt;
    if (errno != EEXIST) ThrowPlatformError(errno);
  }
  ThrowPlatformError(EEXIST);
}

bool Remove(const Place& folder, const std::string& name) { return ::unlink(PathOf(folder, name).c_str()) == 0; }

bool CarryOver(NativeFile, const FileInfo& info, NativeFile to) { return ::fchmod(Fd(to), info.mode) == 0; }

void KeepMode(NativeFile, const FileInfo&) {}

void Flush(NativeFile) {}

void SetSize(NativeFile file, std::uint64_t size) {
  if (::ftruncate(Fd(file), static_cast<off_t>(size)) != 0) ThrowPlatformError(errno);
}

void Reserve(NativeFile, std::uint64_t, std::uint64_t) {}

void WriteStream(const Place&, OwnedFile&, const Bytes&) { ThrowPlatformError(EACCES); }

bool RenameToFree(const Place& folder, const std::string& hidden, const std::string& to) {
  if (NameTaken(PathOf(folder, to))) return false;
  if (::rename(PathOf(folder, hidden).c_str(), PathOf(folder, to).c_str()) != 0) ThrowPlatformError(errno);
  return true;
}

bool Replace(const Place& place, const std::string& hidden) {
  if (::rename(PathOf(place, hidden).c_str(), PathOf(place, place.name).c_str()) == 0) return true;
  if (errno == EPERM || errno == EACCES || errno == EBUSY) return false;
  ThrowPlatformError(errno);
}

bool Swap(const Place&, const std::string&) { return false; }

std::string SyncFolder(const Place&, NativeFile) { return ""; }
bool SyncsWholeFileSystem(NativeFile) { return false; }
std::string SyncFileSystem(NativeFile) { return ""; }
std::size_t BatchRoom() { return 1; }

// A file in the page is written in place only when it has other names, which
// nothing there gives it; had it, no mark is needed where nothing else runs.
bool Mark(NativeFile, const std::string&) { return false; }
std::optional<std::string> MarkOf(NativeFile, bool& supported) {
  supported = false;
  return std::nullopt;
}
void Unmark(NativeFile) {}
std::optional<Place> SharedCopyFolder() { return std::nullopt; }
void UseSharedCopyFolder(const std::string&) {}
bool DressCopy(NativeFile, const FileInfo&) { return true; }
bool LeftByOwner(const FileInfo& copy, const FileInfo&) { return copy.regular && copy.names == 1; }
bool LeftByMe(const FileInfo&, const FileInfo&) { return true; }
bool MayGiveCapabilities() { return true; }
bool MayWriteUnmarked(const FileInfo&) { return true; }

}  // namespace vossik::storage::os
