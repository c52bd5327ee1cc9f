// The file calls a save makes, on Windows: every name by its full path, in the
// form every W call takes at any length.
#include "storage/FileCalls.h"

#include <algorithm>
#include <cstdlib>

#include "storage/win32/System.h"

namespace vossik::storage::os {

namespace {


std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }
std::wstring NameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }
std::wstring PathOf(const Place& folder, const std::string& name) { return Wide(folder.folderPath + "\\" + name); }

// The path an open file has now, links resolved.
std::wstring FinalPathOf(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = Win().GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) ThrowPlatformError(GetLastError());
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// Opened only to look at: no access, every sharing, folders too.
HANDLE OpenToLook(const std::wstring& path, DWORD flags = 0) {
  return Win().CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

bool IsRegular(HANDLE h) {
  SetLastError(NO_ERROR);
  const DWORD type = Win().GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) ThrowPlatformError(GetLastError());
  return type == FILE_TYPE_DISK;
}

// Whether the name itself is a symbolic link (or another reparse point), not what it names.
bool IsLink(const std::wstring& path) {
  const OwnedFile h(Native(OpenToLook(path, FILE_FLAG_OPEN_REPARSE_POINT)));
  if (!h.IsOpen()) ThrowPlatformError(GetLastError());
  return (InformationOf(AsHandle(h.Get())).dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool NotFound(DWORD err) { return err == ERROR_FILE_NOT_FOUND; }
bool RefusesNewFiles(DWORD err) { return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT; }

// Creates the folder and those above it that are missing.
void MakeFolders(const std::wstring& path) {
  // Past "\\?\C:\" or "\\?\UNC\server\share\".
  std::size_t from = path.rfind(L"\\\\?\\UNC\\", 0) == 0 ? path.find(L'\\', path.find(L'\\', 8) + 1) : 7;
  for (std::size_t slash = path.find(L'\\', from);; slash = path.find(L'\\', slash + 1)) {
    const std::wstring part = path.substr(0, slash);
    if (!Win().CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      ThrowPlatformError(GetLastError());
    if (slash == std::wstring::npos) return;
  }
}

// Vossik's lock is one byte far beyond any file's end: Windows locks are byte
// ranges that other handles may not read or write, and this one stops no reader or
// writer, only another Vossik asking for the same byte.
constexpr DWORD kLockedByteLow = 0xFFFFFFFE, kLockedByteHigh = 0x7FFFFFFF;

std::string gSharedCopyFolder;  // the tests' own

}  // namespace

Place Locate(const std::string& path) {
  std::wstring full = FullPath(path);
  // Saving through a link saves the file it names, and the link stays a link.
  const OwnedFile named(Native(OpenToLook(full)));
  if (named.IsOpen() && IsRegular(AsHandle(named.Get())) && IsLink(full)) full = FinalPathOf(AsHandle(named.Get()));
  return Place{Narrow(FolderOf(full)), Narrow(NameOf(full)), nullptr};
}

std::optional<Place> OpenFolder(const std::string& path) {
  const std::wstring full = FullPath(path);
  if (!OwnedFile(Native(OpenToLook(full))).IsOpen()) return std::nullopt;
  return Place{Narrow(full), "", nullptr};
}

std::string Shown(const Place& folder, const std::string& name) {
  const std::string path = folder.folderPath + "\\" + name;
  return path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path;
}

std::optional<OwnedFile> Open(const Place& folder, const std::string& name, bool forWriting) {
  const std::wstring path = PathOf(folder, name);
  const HANDLE h = forWriting ? OpenShared(path, OPEN_EXISTING) : OpenSharedForReading(path);
  if (h != INVALID_HANDLE_VALUE) return OwnedFile(Native(h));
  if (NotFound(GetLastError())) return std::nullopt;
  ThrowPlatformError(GetLastError());
}

FileInfo Describe(NativeFile file) {
  FileInfo info;
  info.regular = IsRegular(AsHandle(file));
  if (!info.regular) return info;
  const BY_HANDLE_FILE_INFORMATION got = InformationOf(AsHandle(file));
  info.stamp = StampFrom(got);
  info.id = IdOf(got);
  info.names = got.nNumberOfLinks;
  return info;
}

std::optional<FileInfo> DescribeName(const Place& folder, const std::string& name) {
  const OwnedFile h(Native(OpenToLook(PathOf(folder, name), FILE_FLAG_OPEN_REPARSE_POINT)));
  if (!h.IsOpen()) return std::nullopt;
  try {
    FileInfo info = Describe(h.Get());
    if (InformationOf(AsHandle(h.Get())).dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
      info.regular = false;
    return info;
  } catch (const StorageError&) {
    return std::nullopt;
  }
}

std::optional<FileId> IdOfName(const Place& folder, const std::string& name) {
  // "." is the folder itself, which a path in the form every W call takes cannot name so.
  const OwnedFile h(Native(OpenToLook(name == "." ? Wide(folder.folderPath) : PathOf(folder, name))));
  BY_HANDLE_FILE_INFORMATION info{};
  if (h.IsOpen() && Win().GetFileInformationByHandle(AsHandle(h.Get()), &info)) return IdOf(info);
  if (NotFound(GetLastError())) return std::nullopt;
  ThrowPlatformError(GetLastError());
}

LockTry TryLock(const Place& place, NativeFile, const FileId& id, bool shared, OwnedFile& holder) {
  // The lock belongs to a handle of its own, which the holder keeps. Windows lets any
  // handle that may read the file lock it: a reader holding it long is named in no
  // message, as Windows tells no one who holds a lock.
  const std::wstring path = PathOf(place, place.name);
  OwnedFile own(Native(shared ? OpenSharedForReading(path) : OpenShared(path, OPEN_EXISTING)));
  if (!own.IsOpen()) ThrowPlatformError(GetLastError());
  OVERLAPPED at{};
  at.Offset = kLockedByteLow;
  at.OffsetHigh = kLockedByteHigh;
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
  if (!Win().LockFileEx(AsHandle(own.Get()), flags, 0, 1, 0, &at)) {
    const DWORD refused = GetLastError();
    if (refused == ERROR_NOT_SUPPORTED || refused == ERROR_INVALID_FUNCTION) return {Locking::NoLocks, false, ""};
    if (refused == ERROR_LOCK_VIOLATION || refused == ERROR_IO_PENDING) return {Locking::Busy, true, ""};
    ThrowPlatformError(refused);
  }
  if (IdOf(InformationOf(AsHandle(own.Get()))) != id) return {Locking::Replaced, false, ""};  // between the two opens
  holder = std::move(own);
  return {};
}

std::vector<std::string> NamesStartingWith(const Place& folder, const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(PathOf(folder, prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Narrow(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Windows has no sticky folders in which users share names.
bool PlantedByAnotherUser(const Place&, const FileInfo&) { return false; }

std::optional<Hidden> CreateHidden(const Place& folder, const std::string& stem, bool) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(stem);
    const HANDLE h = OpenShared(PathOf(folder, name), CREATE_NEW);
    if (h != INVALID_HANDLE_VALUE) return Hidden{OwnedFile(Native(h)), name};
    const DWORD err = GetLastError();
    if (RefusesNewFiles(err)) return std::nullopt;
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) ThrowPlatformError(err);
  }
  ThrowPlatformError(ERROR_FILE_EXISTS);
}

bool Remove(const Place& folder, const std::string& name) {
  return Win().DeleteFileW(PathOf(folder, name).c_str()) != FALSE;
}

bool CarryOver(NativeFile from, const FileInfo&, NativeFile to) {
  // The attributes and the creation time; the replacement brings the security
  // descriptor and the streams.
  const BY_HANDLE_FILE_INFORMATION info = InformationOf(AsHandle(from));
  FILE_BASIC_INFO basic{};
  basic.CreationTime.LowPart = info.ftCreationTime.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(info.ftCreationTime.dwHighDateTime);
  constexpr DWORD kSettable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;
  const DWORD attributes = info.dwFileAttributes & kSettable;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return Win().SetFileInformationByHandle(AsHandle(to), FileBasicInfo, &basic, sizeof basic) != FALSE;
}

void KeepMode(NativeFile, const FileInfo&) {}

void Flush(NativeFile file) {
  if (!Win().FlushFileBuffers(AsHandle(file))) ThrowPlatformError(GetLastError());
}

void SetSize(NativeFile file, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!Win().SetFileInformationByHandle(AsHandle(file), FileEndOfFileInfo, &end, sizeof end))
    ThrowPlatformError(GetLastError());
}

void Reserve(NativeFile, std::uint64_t, std::uint64_t) {}

void WriteStream(const Place&, OwnedFile& file, const Bytes& data) {
  for (std::size_t done = 0; done < data.size();) {
    const DWORD piece = static_cast<DWORD>(std::min(data.size() - done, kPieceSize));
    DWORD moved = 0;
    if (!Win().WriteFile(AsHandle(file.Get()), data.data() + done, piece, &moved, nullptr))
      ThrowPlatformError(GetLastError());
    if (moved == 0) throw StorageError("Disk full");
    done += moved;
  }
  file.CloseChecked();
}

bool RenameToFree(const Place& folder, const std::string& hidden, const std::string& to) {
  // Documented to return only once the move is on the disk.
  if (Win().MoveFileExW(PathOf(folder, hidden).c_str(), PathOf(folder, to).c_str(), MOVEFILE_WRITE_THROUGH))
    return true;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
  ThrowPlatformError(err);
}

bool Replace(const Place& place, const std::string& hidden) {
  // ReplaceFileW gives the new file the old one's security descriptor, attributes,
  // creation time and streams. With a backup name, a failure half-way leaves each
  // file under a name of its own instead of the old file gone.
  std::optional<Hidden> backup = CreateHidden(place, place.name.substr(0, 230) + ".replaced", false);
  if (!backup) return false;
  backup->file = OwnedFile();
  const std::wstring target = PathOf(place, place.name), old = PathOf(place, backup->name);
  if (!Win().ReplaceFileW(target.c_str(), PathOf(place, hidden).c_str(), old.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                          nullptr, nullptr)) {
    const DWORD err = GetLastError();
    if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // The old file stands under the backup name, the new one under its own: the
      // old one goes back, and the file is as it was.
      if (!Win().MoveFileExW(old.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        throw StorageError(AsSentence(PlatformMessage(err)) + " The file could not be put back under its name; " +
                           "its original contents are in " + Shown(place, backup->name));
      return false;
    }
    Remove(place, backup->name);
    if (err == ERROR_UNABLE_TO_REMOVE_REPLACED || err == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
        err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
      return false;  // nothing moved: written in place instead
    ThrowPlatformError(err);
  }
  Remove(place, backup->name);
  return true;
}

std::string SyncFolder(const Place& folder, NativeFile) {
  // Windows gives an ordinary user no sync of a folder, and ReplaceFileW's own
  // write-through flag is documented as unsupported. A move made with
  // MOVEFILE_WRITE_THROUGH returns only once it is on the disk, and NTFS writes its
  // journal in order: one such move of a file of the save's own makes the renames
  // before it last too.
  std::optional<Hidden> mark;
  std::string failure;
  try {
    mark = CreateHidden(folder, "vossik-sync", false);
    if (!mark) return PlatformMessage(ERROR_ACCESS_DENIED);
    mark->file.CloseChecked();
    const std::string moved = mark->name + "-done";
    if (RenameToFree(folder, mark->name, moved)) {
      Remove(folder, moved);
      return "";
    }
    failure = PlatformMessage(ERROR_ALREADY_EXISTS);
  } catch (...) {
    failure = CurrentFailureMessage();
  }
  if (mark) Remove(folder, mark->name);
  return failure;
}

bool SyncsWholeFileSystem(NativeFile) { return false; }
std::string SyncFileSystem(NativeFile) { return PlatformMessage(ERROR_NOT_SUPPORTED); }

// Each file is saved, flushed and in place before the next: no sync of a whole
// volume is open to an ordinary user.
std::size_t BatchRoom() { return 0; }

bool Swap(const Place&, const std::string&) { return false; }

// Windows keeps no mark a save could leave on the file (streams would be carried
// over by ReplaceFileW): a copy is found by its name, and these hold for every
// copy, as one user's folders and %LOCALAPPDATA% are that user's.
bool Mark(NativeFile, const std::string&) { return false; }
std::optional<std::string> MarkOf(NativeFile, bool& supported) {
  supported = false;
  return std::nullopt;
}
void Unmark(NativeFile) {}
bool DressCopy(NativeFile, const FileInfo&) { return true; }
bool LeftByOwner(const FileInfo& copy, const FileInfo&) { return copy.regular && copy.names == 1; }
bool LeftByMe(const FileInfo&, const FileInfo&) { return true; }
bool MayGiveCapabilities() { return true; }
bool MayWriteUnmarked(const FileInfo&) { return true; }

// The user's own: Windows gives no folder every user may write without reading or
// removing each other's files.
std::optional<Place> SharedCopyFolder() {
  std::string path = gSharedCopyFolder;
  if (path.empty()) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return std::nullopt;
    path = Narrow(local) + "\\Vossik";
  }
  const std::wstring full = FullPath(path);
  try {
    MakeFolders(full);
  } catch (const StorageError&) {
    return std::nullopt;
  }
  if (!OwnedFile(Native(OpenToLook(full))).IsOpen()) return std::nullopt;
  return Place{Narrow(full), "", nullptr};
}

void UseSharedCopyFolder(const std::string& path) { gSharedCopyFolder = path; }

}  // namespace vossik::storage::os
