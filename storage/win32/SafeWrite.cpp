#include "storage/SafeWrite.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include "storage/FileIO.h"
#include "storage/Routes.h"
#include "storage/win32/System.h"

namespace vossik::storage {

namespace {

// Each route keeps on Windows what its twin keeps on Linux. A regular file is
// locked (`SaveLock`) from before its stamp is checked until it has been replaced
// or written and flushed.

NativeFile Native(HANDLE h) { return reinterpret_cast<NativeFile>(h); }

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }
std::wstring NameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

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

// What the name stands for now, or false with the error when it stands for nothing.
bool InformationOfName(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  Handle h(Win().CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.IsOpen()) return false;
  if (!Win().GetFileInformationByHandle(h.Get(), &info)) return false;
  return true;
}

// Vossik's lock, held through a handle of its own. Windows locks are byte ranges
// that other handles may not read or write, so the lock is one byte far beyond any
// file's end: it stops no reader or writer, only another Vossik asking for the same byte.
constexpr DWORD kLockedByteLow = 0xFFFFFFFE, kLockedByteHigh = 0x7FFFFFFF;
using Lock = HeldLock<Handle>;
using LockHold = std::shared_ptr<Lock>;

Lock::Id IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) { return IdOf(a) == IdOf(b); }

bool IsRegular(HANDLE h) {
  SetLastError(NO_ERROR);
  const DWORD type = Win().GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) ThrowPlatformError(GetLastError());
  return type == FILE_TYPE_DISK;
}

// Whether the name itself is a symbolic link (or another reparse point), not what it names.
bool IsLink(const std::wstring& path) {
  Handle h(Win().CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.IsOpen()) ThrowPlatformError(GetLastError());
  return (InformationOf(h.Get()).dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens the file at `path` and takes Vossik's lock on it, unless it is no regular
// file or this process holds the lock already. Another Vossik save holding it is
// waited for, a while; that save may have put a new file under the name meanwhile,
// and then the new file is opened and locked instead. `h` is left closed when the
// open fails, with the error in GetLastError.
LockHold OpenLocked(const std::wstring& path, Handle& h, BY_HANDLE_FILE_INFORMATION& info) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + LockPatience();
  auto pause = std::chrono::milliseconds(1);
  for (bool waited = false;; waited = true) {
    const HANDLE opened = OpenShared(path, OPEN_EXISTING);
    const DWORD err = GetLastError();
    h = Handle(opened);
    if (!h.IsOpen()) {
      SetLastError(err);  // for the caller, past the close of the handle before
      return nullptr;
    }
    if (!IsRegular(h.Get())) return nullptr;
    info = InformationOf(h.Get());
    if (LockHold held = Lock::Find(IdOf(info))) return held;
    // The lock belongs to a handle of its own, which the held lock keeps.
    Handle own(OpenShared(path, OPEN_EXISTING));
    if (!own.IsOpen()) ThrowPlatformError(GetLastError());
    OVERLAPPED at{};
    at.Offset = kLockedByteLow;
    at.OffsetHigh = kLockedByteHigh;
    if (!Win().LockFileEx(own.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const DWORD refused = GetLastError();
      // A file system without locks still has the stamp to guard it.
      if (refused == ERROR_NOT_SUPPORTED || refused == ERROR_INVALID_FUNCTION) return nullptr;
      if (refused != ERROR_LOCK_VIOLATION && refused != ERROR_IO_PENDING) ThrowPlatformError(refused);
      if (Clock::now() > giveUp) throw StorageError(kBusyInAnotherVossik);
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
      continue;
    }
    BY_HANDLE_FILE_INFORMATION now{}, mine = InformationOf(own.Get());
    if (!SameFile(mine, info)) continue;  // replaced between the two opens
    if (InformationOfName(path, now) && SameFile(now, mine)) {
      // What the other save wrote in place while this one waited.
      if (waited) info = InformationOf(h.Get());
      return Lock::Take(std::move(own), IdOf(info));
    }
  }
}

// The file a save writes, by its full path.
struct Target {
  std::wstring path;  // "\\?\C:\maps\level.pud"
  std::wstring folder;
  std::wstring name;
  Handle file;  // for reading and writing, locked; not open when the name is free
  bool regular = false;  // not a device or a pipe
  LockHold lock;
  BY_HANDLE_FILE_INFORMATION info{};
};

Target Locate(const std::string& path) {
  Target t;
  t.path = FullPath(path);
  t.lock = OpenLocked(t.path, t.file, t.info);
  if (!t.file.IsOpen()) {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) ThrowPlatformError(err);
  } else {
    t.regular = IsRegular(t.file.Get());
    // Saving through a link saves the file it names, and the link stays a link.
    if (t.regular && IsLink(t.path)) t.path = FinalPathOf(t.file.Get());
  }
  t.folder = FolderOf(t.path);
  t.name = NameOf(t.path);
  return t;
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// Throws unless the name still stands for the file that was read, as it was read.
void CheckUnchanged(const Target& t, const FileStamp& expected) {
  const BY_HANDLE_FILE_INFORMATION open = InformationOf(t.file.Get());
  BY_HANDLE_FILE_INFORMATION name{};
  const bool named = InformationOfName(t.path, name);
  if (!named && GetLastError() != ERROR_FILE_NOT_FOUND) ThrowPlatformError(GetLastError());
  if (!named || !(StampFrom(open) == expected) || !SameFile(open, name)) throw StorageError(kChangedByAnotherProgram);
}

// A hidden file beside the target, named as on Linux so that whoever finds one
// after a crash can tell what it is: ".map.pud.new-k3j2l1".
struct Hidden {
  Handle file;
  std::wstring path;
  DWORD err = 0;
};

Hidden CreateHidden(const std::wstring& folder, const std::wstring& target, const wchar_t* role) {
  static std::mt19937 random(std::random_device{}());
  static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  const std::wstring stem = folder + L"\\." + target.substr(0, 230) + L"." + role + L"-";
  Hidden hidden;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = stem;
    for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters / sizeof *kLetters - 1)];
    hidden.file = Handle(OpenShared(path, CREATE_NEW));
    if (hidden.file.IsOpen()) {
      hidden.path = path;
      return hidden;
    }
    hidden.err = GetLastError();
    if (hidden.err != ERROR_FILE_EXISTS && hidden.err != ERROR_ALREADY_EXISTS) break;
  }
  return hidden;
}

// Removes a hidden file on the way out, unless told to keep it.
class RemoveUnlessKept {
 public:
  explicit RemoveUnlessKept(std::wstring path) : path_(std::move(path)) {}
  ~RemoveUnlessKept() {
    if (!kept_) Win().DeleteFileW(path_.c_str());
  }
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  void Keep() { kept_ = true; }

 private:
  std::wstring path_;
  bool kept_ = false;
};

bool RefusesNewFiles(DWORD err) { return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT; }

void Flush(HANDLE h) {
  if (!Win().FlushFileBuffers(h)) ThrowPlatformError(GetLastError());
}

void SetSize(HANDLE h, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!Win().SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) ThrowPlatformError(GetLastError());
}

// Gives the new file the original's attributes and creation time; the rename
// brings its security descriptor and streams.
void CarryOver(const Target& t, HANDLE to) {
  FILE_BASIC_INFO basic{};
  basic.CreationTime.LowPart = t.info.ftCreationTime.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(t.info.ftCreationTime.dwHighDateTime);
  constexpr DWORD kSettable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;
  const DWORD attributes = t.info.dwFileAttributes & kSettable;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!Win().SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic)) ThrowPlatformError(GetLastError());
}

// Writes the contents into the hidden file, gives a replacement what the target
// has besides its bytes, flushes it to disk and closes it.
FileStamp WriteHidden(const Target& t, Hidden& temp, const Contents& contents) {
  RemoveUnlessKept remover(temp.path);
  WriteContents(t.file.IsOpen() ? Native(t.file.Get()) : -1, SizeOf(t.info), contents, Native(temp.file.Get()), 0,
                contents.Size());
  if (t.file.IsOpen()) CarryOver(t, temp.file.Get());
  Flush(temp.file.Get());
  const FileStamp stamp = StampFrom(InformationOf(temp.file.Get()));
  temp.file.CloseChecked();
  remover.Keep();
  return stamp;
}

FileStamp WriteStraight(Target& t, const Contents& contents) {
  Bytes present;
  if (contents.HasRuns()) {
    present.resize(static_cast<std::size_t>(SizeOf(t.info)));
    ReadFullyAt(Native(t.file.Get()), present.data(), present.size(), 0);
  }
  const Bytes data = contents.Materialize(present.data());
  for (std::size_t done = 0; done < data.size();) {
    const DWORD piece = static_cast<DWORD>(std::min(data.size() - done, kPieceSize));
    DWORD moved = 0;
    if (!Win().WriteFile(t.file.Get(), data.data() + done, piece, &moved, nullptr)) ThrowPlatformError(GetLastError());
    if (moved == 0) throw StorageError("Disk full");
    done += moved;
  }
  t.file.CloseChecked();
  return {};
}

FileStamp CreateByRename(const Target& t, const Contents& contents) {
  Hidden temp = CreateHidden(t.folder, t.name, L"new");
  if (!temp.file.IsOpen()) ThrowPlatformError(temp.err);
  const FileStamp stamp = WriteHidden(t, temp, contents);
  RemoveUnlessKept remover(temp.path);
  // Not over a file that appeared meanwhile: that is another program's.
  if (!Win().MoveFileExW(temp.path.c_str(), t.path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) throw StorageError(kChangedByAnotherProgram);
    ThrowPlatformError(err);
  }
  remover.Keep();
  return stamp;
}

// A hidden file beside the target; nothing when the folder takes no new files.
std::optional<Hidden> HiddenBeside(const Target& t, const wchar_t* role) {
  Hidden hidden = CreateHidden(t.folder, t.name, role);
  if (hidden.file.IsOpen()) return hidden;
  if (RefusesNewFiles(hidden.err)) return std::nullopt;
  ThrowPlatformError(hidden.err);
}

// Nothing, with nothing changed, when the file cannot be replaced (a folder that
// takes no new files, a file another program holds open without sharing its deletion).
std::optional<FileStamp> ReplaceByRename(const Target& t, const Contents& contents, const FileStamp& expected) {
  std::optional<Hidden> temp = HiddenBeside(t, L"new");
  if (!temp) return std::nullopt;
  const FileStamp stamp = WriteHidden(t, *temp, contents);
  RemoveUnlessKept remover(temp->path);
  CheckUnchanged(t, expected);
  // ReplaceFileW gives the new file the old one's security descriptor, attributes,
  // creation time and streams. With a backup name, a failure half-way leaves each
  // file under a name of its own instead of the old file gone.
  std::optional<Hidden> backup = HiddenBeside(t, L"original");
  if (!backup) return std::nullopt;
  backup->file = Handle();
  RemoveUnlessKept backupRemover(backup->path);
  if (!Win().ReplaceFileW(t.path.c_str(), temp->path.c_str(), backup->path.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                          nullptr, nullptr)) {
    const DWORD err = GetLastError();
    if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // The old file stands under the backup name, the new one under its own: the
      // old one goes back, and the file is as it was.
      if (!Win().MoveFileExW(backup->path.c_str(), t.path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        backupRemover.Keep();
        throw StorageError(AsSentence(PlatformMessage(err)) + " The file could not be put back under its name; " +
                           "its original contents are in " + Narrow(backup->path));
      }
      return std::nullopt;
    }
    if (err == ERROR_UNABLE_TO_REMOVE_REPLACED || err == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
        err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
      return std::nullopt;  // nothing moved: written in place instead
    ThrowPlatformError(err);
  }
  remover.Keep();
  return stamp;
}

// Creates the folder and those above it that are missing.
DWORD MakeFolders(const std::wstring& path) {
  // Past "\\?\C:\" or "\\?\UNC\server\share\".
  std::size_t from = path.rfind(L"\\\\?\\UNC\\", 0) == 0 ? path.find(L'\\', path.find(L'\\', 8) + 1) : 7;
  for (std::size_t slash = path.find(L'\\', from);; slash = path.find(L'\\', slash + 1)) {
    const std::wstring part = path.substr(0, slash);
    if (!Win().CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return GetLastError();
    if (slash == std::wstring::npos) return 0;
  }
}

// A complete copy of the original on disk, removed when the save ends unless kept.
// Once the file is being written over, the copy is where its old bytes are read.
class SafetyCopy {
 public:
  SafetyCopy(const Target& t, std::uint64_t size) {
    Hidden copy = CreateHidden(t.folder, t.name, L"original");
    if (!copy.file.IsOpen() && RefusesNewFiles(copy.err)) {
      const std::string folder = SafetyCopyFolder();
      if (folder.empty()) ThrowNoSafetyCopy("the file's folder takes no new files and there is no cache folder");
      const std::wstring full = FullPath(folder);
      if (const DWORD err = MakeFolders(full)) ThrowNoSafetyCopy(PlatformMessage(err) + ": " + folder);
      copy = CreateHidden(full, t.name, L"original");
    }
    if (!copy.file.IsOpen()) ThrowNoSafetyCopy(PlatformMessage(copy.err));
    path_ = copy.path;
    file_ = std::move(copy.file);
    remover_.emplace(path_);
    try {
      CopyFully(Native(t.file.Get()), 0, Native(file_.Get()), 0, size);
      Flush(file_.Get());
    } catch (...) {
      ThrowNoSafetyCopy(CurrentFailureMessage());
    }
  }

  void Keep() { remover_->Keep(); }
  NativeFile File() const { return Native(file_.Get()); }
  std::string Path() const { return Narrow(path_.substr(path_.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0)); }

 private:

  std::wstring path_;
  std::optional<RemoveUnlessKept> remover_;  // first, so that it goes last, once the copy is closed
  Handle file_;
};

// Writes the original back from its copy, from `from` on, with its length; false
// when it could not.
bool PutBack(HANDLE h, const SafetyCopy& copy, std::uint64_t from, std::uint64_t size) {
  try {
    CopyFully(copy.File(), from, Native(h), from, size - from);
    SetSize(h, size);
    Flush(h);
    return true;
  } catch (const StorageError&) {
    return false;
  }
}

// `changed` is where the contents differ from the file (`ChangedRange`).
FileStamp OverwriteInPlace(const Target& t, const Contents& contents, const FileStamp& expected,
                           const ByteRange& changed) {
  const HANDLE h = t.file.Get();
  const std::uint64_t oldSize = SizeOf(t.info), newSize = contents.Size();
  const auto [from, to] = changed;

  SafetyCopy copy(t, oldSize);
  CheckUnchanged(t, expected);
  FileStamp stamp;
  try {
    WriteContents(copy.File(), oldSize, contents, Native(h), from, to);
    if (newSize < oldSize) SetSize(h, newSize);
    // Taken before the flush: once the file is on disk, nothing may fail any more.
    stamp = StampFrom(InformationOf(h));
    Flush(h);
  } catch (...) {
    const std::string failure = CurrentFailureMessage();
    if (PutBack(h, copy, from, oldSize)) throw;
    copy.Keep();
    ThrowNotPutBack(failure, copy.Path());
  }
  return stamp;
}

}  // namespace

std::string SafetyCopyFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (!local || !*local) return "";
  return Narrow(local) + "\\Vossik";
}

struct RewriteBatch::Pending {};

Rewritten RewriteFile(const std::string& path, const Contents& contents, const std::optional<FileStamp>& readAs,
                      WritePolicy policy, RewriteBatch*) {
  if (contents.HasRuns() && !readAs) throw std::logic_error("runs of a file that was not read");
  Target target = Locate(path);
  const FoundFile found{target.file.IsOpen(), target.regular, target.regular ? target.info.nNumberOfLinks : 1};
  const Route route = ChooseRoute(found);
  if (const auto done = NewOrStream(
          route, readAs, policy, [&] { return CreateByRename(target, contents); },
          [&] { return WriteStraight(target, contents); }))
    return *done;
  const FileStamp now = StampFrom(target.info), expected = readAs.value_or(now);
  ByteRange changed;
  if (const auto settled = SettledBeforeWriting(Native(target.file.Get()), now, expected, contents, policy, changed))
    return *settled;
  // Windows has no sync of a whole volume for an ordinary user: each file of a
  // batch is saved, flushed and in place before the next.
  if (route == Route::ReplaceByRename)
    if (const auto saved = ReplaceByRename(target, contents, expected)) return {true, *saved};
  return {true, OverwriteInPlace(target, contents, expected, changed)};
}

RewriteBatch::RewriteBatch() : room_(1) {}
RewriteBatch::~RewriteBatch() = default;
std::size_t RewriteBatch::Size() const { return 0; }
bool RewriteBatch::Full() const { return false; }
bool RewriteBatch::Holds(const std::string&) const { return false; }
std::vector<std::string> RewriteBatch::Commit() { return {}; }

struct SaveLock::Held {
  LockHold lock;
};

SaveLock::SaveLock(const std::string& path) : held_(std::make_unique<Held>()) {
  Handle h;
  BY_HANDLE_FILE_INFORMATION info{};
  held_->lock = OpenLocked(FullPath(path), h, info);
  if (!h.IsOpen()) ThrowPlatformError(GetLastError());
}

SaveLock::~SaveLock() = default;

}  // namespace vossik::storage
