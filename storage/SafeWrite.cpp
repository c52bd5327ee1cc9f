// How a save writes a file, once for every system: which route it takes, and what
// each route does, over the file calls of `os`.
#include "storage/SafeWrite.h"

#include "storage/FileCalls.h"
#include "storage/Routes.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vossik::storage {

const char* const kChangedByAnotherProgram =
    "The file was changed by another program after Vossik read it, so nothing was written.";
const char* const kBusyInAnotherVossik =
    "Another Vossik kept the file busy for half a minute, so nothing was written. Try again once it is done.";

const char* const kOwnerOnlyBits =
    "The file has set-user-ID or set-group-ID bits that only its owner may set again once it is written, so nothing "
    "was written.";
const char* const kNotConfirmed = "The file holds its new contents, but the disk did not confirm them";
const char* const kNothingToRestore = "No interrupted save of the file left a copy of it, so there is nothing to restore.";

Route ChooseRoute(const FoundFile& found) {
  if (!found.exists) return Route::CreateByRename;
  if (!found.regular) return Route::WriteStraight;  // a device or a pipe: no contents to keep
  return found.names == 1 ? Route::ReplaceByRename : Route::OverwriteInPlace;
}

const char* RouteName(Route route) {
  switch (route) {
    case Route::CreateByRename: return "create by rename";
    case Route::ReplaceByRename: return "replace by rename";
    case Route::OverwriteInPlace: return "overwrite in place";
    case Route::WriteStraight: return "write straight";
  }
  return "";
}

namespace {

const char* const kAccessDenied = "File access denied";

// Throws unless the renames in the folder were made to last; `stamp` is the renamed file's.
void SyncRenames(const Place& folder, const std::string& name, const FileStamp& stamp) {
  const std::string failure = os::SyncFolder(folder, name);
  if (!failure.empty())
    throw NotConfirmedError(std::string(kNotConfirmed) + " (" + failure + "): a power cut could still take them back.",
                            stamp);
}

// Vossik's lock on a file as this process holds it, shared by every save of the file
// in the process: a rewrite inside a held lock goes on instead of waiting for itself,
// and the lock lasts as long as any of them needs it. Saves run on one thread.
class HeldLock {
 public:
  HeldLock(OwnedFile holder, FileId id) : holder_(std::move(holder)), id_(id) {}
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { All().erase(id_); }

  static std::shared_ptr<HeldLock> Take(OwnedFile holder, FileId id) {
    auto held = std::make_shared<HeldLock>(std::move(holder), id);
    All()[id] = held;
    return held;
  }

  static std::shared_ptr<HeldLock> Find(FileId id) {
    const auto at = All().find(id);
    return at == All().end() ? nullptr : at->second.lock();
  }

 private:
  // A save of many files holds many at once.
  static std::map<FileId, std::weak_ptr<HeldLock>>& All() {
    static std::map<FileId, std::weak_ptr<HeldLock>> all;
    return all;
  }

  OwnedFile holder_;
  FileId id_;
};
using LockHold = std::shared_ptr<HeldLock>;

std::chrono::milliseconds gLockPatience = std::chrono::seconds(30);

// The file a save writes, locked from before its stamp is checked until it has
// been replaced or written and synced.
struct Target {
  Place place;
  std::optional<OwnedFile> file;  // nothing when the name is free
  FileInfo info;
  LockHold lock;

  NativeFile Native() const { return file ? file->Get() : kNoFile; }
};

// Opens the target's file and takes Vossik's lock on it, unless it is no regular
// file or this process holds the lock already. Another Vossik save holding it is
// waited for, a while, asked without waiting so that a Vossik stopped while it held
// the lock cannot keep this one waiting for ever. That save may have put a new file
// under the name meanwhile: then the new file is opened and locked instead.
void OpenLocked(Target& t, bool forWriting) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + gLockPatience;
  auto pause = std::chrono::milliseconds(1);
  for (bool waited = false;; waited = true) {
    t.file = os::Open(t.place, t.place.name, forWriting);
    if (!t.file) return;
    t.info = os::Describe(t.file->Get());
    if (!t.info.regular) return;
    if ((t.lock = HeldLock::Find(t.info.id))) return;
    OwnedFile holder;
    switch (os::TryLock(t.place, t.file->Get(), t.info.id, holder)) {
      case os::Locking::NoLocks:  // a file system without locks still has the stamp to guard it
        return;
      case os::Locking::Replaced:
        continue;
      case os::Locking::Busy:
        if (Clock::now() > giveUp) throw StorageError(kBusyInAnotherVossik);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
        continue;
      case os::Locking::Held:
        break;
    }
    if (os::IdOfName(t.place, t.place.name) != t.info.id) continue;
    // What the other save wrote in place while this one waited.
    if (waited) t.info = os::Describe(t.file->Get());
    t.lock = HeldLock::Take(std::move(holder), t.info.id);
    return;
  }
}

Target Find(const std::string& path, bool forWriting) {
  Target t{os::Locate(path), std::nullopt, {}, nullptr};
  OpenLocked(t, forWriting);
  return t;
}

// Throws unless the name still stands for the file that was read, as it was read.
void CheckUnchanged(const Target& t, const FileStamp& expected) {
  const FileInfo now = os::Describe(t.Native());
  if (!(now.stamp == expected) || os::IdOfName(t.place, t.place.name) != now.id)
    throw StorageError(kChangedByAnotherProgram);
}

// The hidden names beside a file, such that whoever finds one after a crash can
// tell what it is: ".map.pud.new-k3j2l1", ".map.pud.original". Long names are cut,
// so that a hidden one stays within the 255 bytes a name may have.
std::string Stem(const std::string& name, const char* role) { return name.substr(0, 230) + "." + role; }
// The copy of the original that a save in place keeps while it writes: beside the
// file under one name, so that a later save finds it; in the cache folder under a
// name that tells which file it is.
std::string CopyName(const std::string& name) { return std::string(".").append(Stem(name, "original")); }
std::string CacheCopyName(const std::string& name, const FileId& id) {
  return std::string(".").append(name, 0, 180).append(".original-").append(std::to_string(id.first)).append("-").append(
      std::to_string(id.second));
}

// Removes a hidden file on the way out, unless told to keep it.
class RemoveUnlessKept {
 public:
  RemoveUnlessKept(const Place& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~RemoveUnlessKept() {
    if (!kept_) os::Remove(folder_, name_);
  }
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  void Keep() { kept_ = true; }

 private:
  const Place& folder_;
  std::string name_;
  bool kept_ = false;
};

// A copy that an interrupted save left of the file's original.
struct LeftCopy {
  Place folder;
  std::string name;
};

std::optional<LeftCopy> FindLeftCopy(const Target& t) {
  if (os::IdOfName(t.place, CopyName(t.place.name))) return LeftCopy{t.place, CopyName(t.place.name)};
  const std::string cachePath = os::CacheFolder();
  if (cachePath.empty()) return std::nullopt;
  std::optional<Place> cache = os::OpenFolder(cachePath, false);
  const std::string name = CacheCopyName(t.place.name, t.info.id);
  if (cache && os::IdOfName(*cache, name)) return LeftCopy{std::move(*cache), name};
  return std::nullopt;
}

std::string InterruptedMessage(const LeftCopy& copy, const char* what) {
  return std::string("An earlier save of the file was interrupted, so nothing was ") + what +
         ": the file may be part old, part new. Its contents from before that save are in " +
         os::Shown(copy.folder, copy.name) +
         " (vossik-cli restore puts them back; removing that copy keeps the file as it is).";
}

[[noreturn]] void ThrowNoSafetyCopy(const std::string& why) {
  throw StorageError("No copy of the file could be kept before writing over it (" + why + "), so nothing was written.");
}

// Puts the contents into the hidden file, gives a replacement what the target has
// besides its bytes, puts it on disk unless told not to (a batch may sync the whole
// file system at once) and closes it. Its stamp, or nothing when it cannot have all
// the target has.
std::optional<FileStamp> WriteHidden(const Target& t, Hidden& temp, const Contents& contents, bool sync) {
  WriteContents(t.Native(), t.info.stamp.size, contents, temp.file.Get(), 0, contents.Size());
  // After the last write: a write by an ordinary user clears the set-id bits.
  if (t.file && !os::CarryOver(t.Native(), t.info, temp.file.Get())) return std::nullopt;
  if (sync) os::Flush(temp.file.Get());
  const FileStamp stamp = os::Describe(temp.file.Get()).stamp;
  temp.file.CloseChecked();
  return stamp;
}

FileStamp CreateByRename(const Target& t, const Contents& contents) {
  // Made with the usual mode, so that the umask and the folder's default ACL apply.
  std::optional<Hidden> temp = os::CreateHidden(t.place, Stem(t.place.name, "new"), false);
  if (!temp) throw StorageError(kAccessDenied);
  RemoveUnlessKept remover(t.place, temp->name);
  const FileStamp stamp = *WriteHidden(t, *temp, contents, true);
  // Never over a file that took the name meanwhile: that is another program's.
  if (!os::RenameToFree(t.place, temp->name, t.place.name)) throw StorageError(kChangedByAnotherProgram);
  remover.Keep();
  SyncRenames(t.place, t.place.name, stamp);
  return stamp;
}

// Nothing, with nothing changed, when the folder takes no new file, the new file
// cannot have all the old one has, or the rename is refused.
std::optional<FileStamp> ReplaceByRename(const Target& t, const Contents& contents, const FileStamp& expected) {
  // For the owner alone until it is given the target's mode.
  std::optional<Hidden> temp = os::CreateHidden(t.place, Stem(t.place.name, "new"), true);
  if (!temp) return std::nullopt;
  RemoveUnlessKept remover(t.place, temp->name);
  const std::optional<FileStamp> stamp = WriteHidden(t, *temp, contents, true);
  if (!stamp) return std::nullopt;
  CheckUnchanged(t, expected);
  if (!os::Replace(t.place, temp->name)) return std::nullopt;
  remover.Keep();
  SyncRenames(t.place, t.place.name, *stamp);
  return stamp;
}

FileStamp WriteStraight(Target& t, const Contents& contents) {
  // A device or a pipe has no runs worth keeping; any are read before it is written.
  const Bytes present = contents.HasRuns() ? ReadAllOf(t.Native(), t.info.stamp.size) : Bytes();
  os::WriteStream(t.place, *t.file, contents.Materialize(present.data()));
  return {};
}

// A complete copy of the original on disk, made before the file is written over
// and removed once it is whole again. While the file is being written, the copy is
// where its old bytes are read.
class SafetyCopy {
 public:
  // `loose`: the copy keeps its hidden name, as the fixed one holds an older copy.
  SafetyCopy(const Target& t, bool loose) {
    std::optional<Hidden> copy = os::CreateHidden(t.place, Stem(t.place.name, "copying"), true);
    std::string lasting = CopyName(t.place.name);
    if (copy) {
      folder_ = t.place;
    } else {
      const std::string cache = os::CacheFolder();
      if (cache.empty()) ThrowNoSafetyCopy("the file's folder takes no new files and there is no cache folder");
      try {
        folder_ = *os::OpenFolder(cache, true);
      } catch (...) {
        ThrowNoSafetyCopy(CurrentFailureMessage() + ": " + cache);
      }
      copy = os::CreateHidden(folder_, Stem(t.place.name, "copying"), true);
      if (!copy) ThrowNoSafetyCopy(std::string(kAccessDenied) + ": " + cache);
      lasting = CacheCopyName(t.place.name, t.info.id);
    }
    name_ = loose_ = copy->name;
    try {
      // From file to file: a file system that shares blocks between copies makes it at once.
      CopyFully(t.Native(), 0, copy->file.Get(), 0, t.info.stamp.size);
      os::Flush(copy->file.Get());
      copy->file.CloseChecked();
      // Under its lasting name only once it is whole, so that a copy found there
      // after a crash always holds the original.
      if (!loose) {
        if (!os::RenameToFree(folder_, name_, lasting)) throw StorageError(kAccessDenied);
        name_ = lasting;
      }
      const std::string unsynced = os::SyncFolder(folder_, name_);
      if (!unsynced.empty()) throw StorageError(unsynced);
      std::optional<OwnedFile> opened = os::Open(folder_, name_, false);
      if (!opened) throw StorageError("File not found");
      file_ = std::move(*opened);
    } catch (...) {
      os::Remove(folder_, name_);
      ThrowNoSafetyCopy(CurrentFailureMessage());
    }
  }
  SafetyCopy(const SafetyCopy&) = delete;
  SafetyCopy& operator=(const SafetyCopy&) = delete;
  ~SafetyCopy() {
    if (!kept_) Discard();
  }

  NativeFile File() const { return file_.Get(); }
  std::string Path() const { return os::Shown(folder_, name_); }
  void Keep() { kept_ = true; }
  // Removed, and the removal synced where it can be: a copy that came back after a
  // crash would say the save was interrupted.
  void Discard() {
    file_ = OwnedFile();
    kept_ = true;
    // A copy that cannot be removed at least loses the name that says so.
    if (!os::Remove(folder_, name_) && name_ != loose_ && os::RenameToFree(folder_, name_, loose_))
      os::Remove(folder_, loose_);
    os::SyncFolder(folder_, "");
  }

 private:
  Place folder_;
  std::string name_, loose_;
  OwnedFile file_;
  bool kept_ = false;
};

// Writes the original back from its copy, from `from` on, with its length and
// mode; false when it could not.
bool PutBack(NativeFile file, const SafetyCopy& copy, std::uint64_t from, const FileInfo& original) {
  try {
    CopyFully(copy.File(), from, file, from, original.stamp.size - from);
    os::SetSize(file, original.stamp.size);
    os::KeepMode(file, original);
    os::Flush(file);
    return true;
  } catch (const StorageError&) {
    return false;
  }
}

// `changed` is where the contents differ from the file (`ChangedRange`).
FileStamp OverwriteInPlace(const Target& t, const Contents& contents, const FileStamp& expected,
                           const ByteRange& changed, bool loose) {
  const NativeFile file = t.Native();
  const std::uint64_t oldSize = t.info.stamp.size, newSize = contents.Size();
  const auto [from, to] = changed;

  SafetyCopy copy(t, loose);
  CheckUnchanged(t, expected);
  os::Reserve(file, oldSize, newSize);
  // From the first byte written until the file is whole again, Ctrl-C waits.
  const os::SignalsWait wait;
  FileStamp stamp;
  try {
    WriteContents(copy.File(), oldSize, contents, file, from, to);
    if (newSize < oldSize) os::SetSize(file, newSize);
    os::KeepMode(file, t.info);
    // Taken before the sync: once the file is on disk, nothing may fail any more.
    stamp = os::Describe(file).stamp;
    os::Flush(file);
  } catch (...) {
    const std::string failure = CurrentFailureMessage();
    if (PutBack(file, copy, from, t.info)) throw;
    copy.Keep();
    throw StorageError(AsSentence(failure) + " The file could not be put back as it was; its original contents are in " +
                       copy.Path());
  }
  copy.Discard();
  return stamp;
}

// `restoring`: the save puts back an interrupted save's original, whose copy stands.
Rewritten Rewrite(const std::string& path, const Contents& contents, const std::optional<FileStamp>& readAs,
                  WritePolicy policy, RewriteBatch* batch, bool restoring);

}  // namespace

void SetLockPatience(std::chrono::milliseconds patience) { gLockPatience = patience; }

struct RewriteBatch::Pending {
  Target target;
  std::string temp;  // the hidden file with the new contents
  FileStamp expected;
  bool synced;  // on disk already: its file system's sync would not reach it
};

// What `Rewrite` does with a batch.
struct BatchAccess {
  static bool HasRoom(const RewriteBatch& batch) { return batch.room_ > 0; }
  // Writes the new contents beside the target and leaves them for `Commit`; nothing
  // when they cannot be renamed over it, and the target is still the caller's.
  static std::optional<FileStamp> Add(RewriteBatch& batch, Target& t, const Contents& contents,
                                      const FileStamp& expected) {
    std::optional<Hidden> temp = os::CreateHidden(t.place, Stem(t.place.name, "new"), true);
    if (!temp) return std::nullopt;
    RemoveUnlessKept remover(t.place, temp->name);
    // Where one sync of the file system does not reach every file's data (FUSE above
    // all), each file is synced on its own before it waits.
    const bool alone = !os::SyncsWholeFileSystem(temp->file.Get());
    const std::optional<FileStamp> stamp = WriteHidden(t, *temp, contents, alone);
    if (!stamp) return std::nullopt;
    remover.Keep();
    batch.pending_.push_back({std::move(t), temp->name, expected, alone});
    return stamp;
  }
};

namespace {

Rewritten Rewrite(const std::string& path, const Contents& contents, const std::optional<FileStamp>& readAs,
                  WritePolicy policy, RewriteBatch* batch, bool restoring) {
  if (contents.HasRuns() && !readAs) throw std::logic_error("runs of a file that was not read");
  Target t = Find(path, true);
  const bool write = policy == WritePolicy::Write;
  switch (ChooseRoute({t.file.has_value(), t.info.regular, t.info.names})) {
    case Route::CreateByRename:
      // A file that was read and is gone was removed or renamed by another program.
      if (readAs) throw StorageError(kChangedByAnotherProgram);
      return {true, write ? CreateByRename(t, contents) : FileStamp{}};
    case Route::WriteStraight:
      // A device or a pipe has no contents to keep; but one that is not what was
      // read took the name of the file that was.
      if (readAs && !(*readAs == t.info.stamp)) throw StorageError(kChangedByAnotherProgram);
      return {true, write ? WriteStraight(t, contents) : FileStamp{}};
    case Route::ReplaceByRename:
    case Route::OverwriteInPlace:
      break;
  }
  if (!restoring)
    if (const std::optional<LeftCopy> copy = FindLeftCopy(t)) throw StorageError(InterruptedMessage(*copy, "written"));
  const FileStamp expected = readAs.value_or(t.info.stamp);
  if (!(t.info.stamp == expected)) throw StorageError(kChangedByAnotherProgram);
  PieceReader present(t.Native(), expected.size);
  const ByteRange changed = ChangedRange(contents, present);
  if (changed.first == changed.second && contents.Size() == expected.size) return {false, expected};
  // Whoever is not the owner writes set-id bits away on every route.
  if (t.info.ownerOnlyBits) throw StorageError(kOwnerOnlyBits);
  if (!write) return {true, expected};
  // A file with one name is replaced by a new file renamed over it; where the rename
  // cannot keep everything the file has, or the folder refuses it, and for a file
  // with more names, it is written in place.
  if (t.info.names == 1) {
    if (batch && BatchAccess::HasRoom(*batch)) {
      if (const auto stamp = BatchAccess::Add(*batch, t, contents, expected)) return {true, *stamp};
    } else if (const auto stamp = ReplaceByRename(t, contents, expected)) {
      return {true, *stamp};
    }
  }
  return {true, OverwriteInPlace(t, contents, expected, changed, restoring)};
}

}  // namespace

Rewritten RewriteFile(const std::string& path, const Contents& contents, const std::optional<FileStamp>& readAs,
                      WritePolicy policy, RewriteBatch* batch) {
  return Rewrite(path, contents, readAs, policy, batch, false);
}

void CheckNoInterruptedSave(const std::string& path) {
  std::optional<LeftCopy> copy;
  try {
    Target t{os::Locate(path), std::nullopt, {}, nullptr};
    t.file = os::Open(t.place, t.place.name, false);
    if (!t.file) return;
    t.info = os::Describe(t.file->Get());
    if (!t.info.regular) return;
    if (!FindLeftCopy(t)) return;
    // The copy of a save another Vossik is making now is no trace of an interrupted one.
    OpenLocked(t, false);
    copy = FindLeftCopy(t);
  } catch (...) {
    return;  // reading the file tells what is wrong with it
  }
  if (copy) throw StorageError(InterruptedMessage(*copy, "read"));
}

void RestoreInterruptedSave(const std::string& path) {
  const Target t = Find(path, true);
  const std::optional<LeftCopy> copy = t.file && t.info.regular ? FindLeftCopy(t) : std::nullopt;
  if (!copy) throw StorageError(kNothingToRestore);
  std::optional<OwnedFile> original = os::Open(copy->folder, copy->name, false);
  if (!original) throw StorageError(kNothingToRestore);
  const Bytes bytes = ReadAllOf(original->Get(), os::Describe(original->Get()).stamp.size);
  original = std::nullopt;
  Rewrite(path, Contents(bytes), t.info.stamp, WritePolicy::Write, nullptr, true);
  os::Remove(copy->folder, copy->name);
  os::SyncFolder(copy->folder, "");
}

RewriteBatch::RewriteBatch() : room_(os::BatchRoom()) {}

RewriteBatch::~RewriteBatch() {
  for (const Pending& p : pending_) os::Remove(p.target.place, p.temp);
}

std::size_t RewriteBatch::Size() const { return pending_.size(); }
bool RewriteBatch::Full() const { return pending_.size() >= room_; }

bool RewriteBatch::Holds(const std::string& path) const {
  try {
    const Place place = os::Locate(path);
    const std::optional<FileId> id = os::IdOfName(place, place.name);
    return id && std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.target.info.id == *id; });
  } catch (...) {
    return false;
  }
}

std::vector<std::string> RewriteBatch::Commit() {
  std::vector<std::string> failures(pending_.size());
  // One sync of a file system puts every new file in it on disk at once, instead
  // of one wait for the disk a file.
  std::map<std::uint64_t, std::string> synced;  // device -> failure
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Pending& p = pending_[i];
    if (p.synced) continue;
    const auto [at, fresh] = synced.try_emplace(p.target.info.stamp.device);
    if (fresh) at->second = os::SyncFileSystem(p.target.Native());
    failures[i] = at->second;
  }
  // The files renamed into each folder, by the folder's path.
  std::map<std::string, std::vector<std::size_t>> renamedIn;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Pending& p = pending_[i];
    const Target& t = p.target;
    RemoveUnlessKept remover(t.place, p.temp);
    if (!failures[i].empty()) continue;
    try {
      CheckUnchanged(t, p.expected);
      if (os::Replace(t.place, p.temp)) {
        remover.Keep();
        renamedIn[t.place.folderPath].push_back(i);
        continue;
      }
      // A folder that will not let it be renamed over: written in place, from the new file.
      std::optional<OwnedFile> fresh = os::Open(t.place, p.temp, false);
      if (!fresh) throw StorageError("File not found");
      const Bytes bytes = ReadAllOf(fresh->Get(), os::Describe(fresh->Get()).stamp.size);
      const Contents fromNew(bytes);
      PieceReader present(t.Native(), t.info.stamp.size);
      OverwriteInPlace(t, fromNew, p.expected, ChangedRange(fromNew, present), false);
    } catch (...) {
      failures[i] = CurrentFailureMessage();
    }
  }
  for (const auto& [folder, renamed] : renamedIn) {
    const Place& place = pending_[renamed.front()].target.place;
    try {
      SyncRenames(place, place.name, {});
    } catch (...) {
      for (const std::size_t i : renamed) failures[i] = CurrentFailureMessage();
    }
  }
  pending_.clear();
  return failures;
}

struct SaveLock::Held {
  LockHold lock;
};

// Taken through a file opened for reading: a file that may only be read can be locked too.
SaveLock::SaveLock(const std::string& path) : held_(std::make_unique<Held>()) {
  const Target t = Find(path, false);
  if (!t.file) throw StorageError("File not found");
  held_->lock = t.lock;
}

SaveLock::~SaveLock() = default;

}  // namespace vossik::storage
