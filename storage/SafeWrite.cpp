// How a save writes a file, once for every system: which route it takes, and what
// each route does, over the file calls of `os`.
#include "storage/SafeWrite.h"

#include "storage/FileCalls.h"
#include "storage/Routes.h"
#include "storage/Signals.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vossik::storage {

const char* const kChangedByAnotherProgram =
    "The file was changed by another program after Vossik read it, so nothing was written.";
const char* const kBusyInAnotherVossik =
    "Another Vossik kept the file busy for half a minute, so nothing was written. Try again once it is done.";
const char* const kBusyReading =
    "Another Vossik kept the file busy for half a minute, so nothing was read. Try again once it is done.";
const char* const kOwnerOnlyBits =
    "The file has set-user-ID or set-group-ID bits that a write clears and that only its owner, in its group, may "
    "set again, so nothing was written.";
const char* const kCapabilities =
    "The file has capabilities (set with setcap) that only root may give it again once it is written, so nothing "
    "was written.";
const char* const kPlantedByAnotherUser =
    "Another user's file stands under that name in a folder that others may write, so nothing was written.";
const char* const kOnlyTheOwnerInPlace =
    "Only the file's owner may write it in place here: its file system keeps no mark that would tell the owner of "
    "an interrupted save, so nothing was written.";
const char* const kNotConfirmed = "The file holds its new contents, but the disk did not confirm them";
const char* const kNothingToRestore = "No interrupted save of the file left a copy of it, so there is nothing to restore.";

namespace {

const char* const kAccessDenied = "File access denied";

// Throws unless the renames in the folder were made to last; `stamp` is the renamed
// file's, `openedBefore` a file on the same file system opened before the renames.
void SyncRenames(const Place& folder, NativeFile openedBefore, const FileStamp& stamp) {
  const std::string failure = os::SyncFolder(folder, openedBefore);
  if (!failure.empty())
    throw NotConfirmedError(std::string(kNotConfirmed) + " (" + failure + "): a power cut could still take them back.",
                            stamp);
}

// Vossik's lock on a file as this process holds it to save it, shared by every save
// of the file in the process: a rewrite or a load inside a held lock goes on instead
// of waiting for itself, and the lock lasts as long as any of them needs it. Saves
// run on one thread.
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

// Takes Vossik's lock on the open file, for a save alone or shared by loads: the
// holder of it when taken, nothing where the file system has no locks. Another
// Vossik holding it is waited for, a while, asked without waiting so that a Vossik
// stopped while it held the lock cannot keep this one waiting for ever; a signal
// held meanwhile stops the wait. Replaced: that Vossik put a new file under the name.
struct Locked {
  os::Locking result;
  OwnedFile holder;
};
Locked WaitForLock(const Place& place, NativeFile file, const FileId& id, bool shared) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + gLockPatience;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    OwnedFile holder;
    const os::LockTry got = os::TryLock(place, file, id, shared, holder);
    if (got.result != os::Locking::Busy) return {got.result, std::move(holder)};
    if (EndingSignalsWait::Came())
      throw StorageError(std::string("Stopped while another Vossik kept the file busy, so nothing was ") +
                         (shared ? "read." : "written."));
    if (Clock::now() > giveUp) {
      if (got.heldToWrite) throw StorageError(shared ? kBusyReading : kBusyInAnotherVossik);
      // Loads share the lock for as long as a read takes: one held this long is
      // another program's, which may read the file.
      throw StorageError("Another program" + (got.holder.empty() ? "" : " (" + got.holder + ")") +
                         " kept a lock on the file for half a minute, so nothing was written.");
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// The file a save writes, locked from before its stamp is checked until it has
// been replaced or written and synced.
struct Target {
  Place place;
  std::optional<OwnedFile> file;  // nothing when the name is free
  FileInfo info;
  LockHold lock;
  bool marks = true;  // whether its file system keeps marks

  NativeFile Native() const { return file ? file->Get() : kNoFile; }
};

// Opens the target's file, for writing, and takes Vossik's lock on it, unless it is
// no regular file or this process holds the lock already. Another Vossik's save may
// have put a new file under the name while this one waited: then the new file is
// opened and locked instead.
void OpenLocked(Target& t) {
  for (bool waited = false;; waited = true) {
    t.file = os::Open(t.place, t.place.name, true);
    if (!t.file) return;
    t.info = os::Describe(t.file->Get());
    if (!t.info.regular) return;
    if ((t.lock = HeldLock::Find(t.info.id))) return;
    Locked locked = WaitForLock(t.place, t.file->Get(), t.info.id, false);
    if (locked.result == os::Locking::NoLocks) return;  // the stamp still guards the file
    if (locked.result == os::Locking::Replaced || os::IdOfName(t.place, t.place.name) != t.info.id) continue;
    // What the other save wrote in place while this one waited.
    if (waited) t.info = os::Describe(t.file->Get());
    t.lock = HeldLock::Take(std::move(locked.holder), t.info.id);
    return;
  }
}

Target Find(const std::string& path) {
  Target t{os::Locate(path), std::nullopt, {}, nullptr};
  OpenLocked(t);
  return t;
}

// Throws unless the name still stands for the file that was read, as it was read.
void CheckUnchanged(const Target& t, const FileStamp& expected) {
  const FileInfo now = os::Describe(t.Native());
  if (!(now.stamp == expected) || os::IdOfName(t.place, t.place.name) != now.id)
    throw StorageError(kChangedByAnotherProgram);
}

// The hidden names beside a file, such that whoever finds one after a crash can
// tell what it is: ".map.pud.new-k3j2l1". Long names are cut, so that a hidden one
// stays within the 255 bytes a name may have.
std::string Stem(const std::string& name, const char* role) { return name.substr(0, 230) + "." + role; }

// The copy of the original that a save in place keeps while it writes is named by
// the file's identity: its inode (and when it was made) where the copy stands on the
// file's own device, else its device too (in /var/tmp, where files of every folder
// meet).
// With marks it is made under its lasting name, ".vossik-original-KEY-k3j2l1", and
// the mark says which; without, it is made as ".vossik-copying-KEY-k3j2l1" and
// takes its lasting name, by which it is found, only once it is whole.
std::string CopyKey(const FileInfo& info, bool withDevice) {
  // When the file was made, where the system tells: a file made later under a freed
  // inode number has another key, and no copy of the file before it is taken for its.
  return (withDevice ? std::to_string(info.id.first) + "-" : std::string()) + std::to_string(info.id.second) +
         (info.born ? "-" + std::to_string(info.born) : std::string());
}

// Where the file system keeps no marks, the copy is found by a name of its own,
// with a hidden part that no one can take ahead of it: beside the file, the file's
// name, as Vossik 1.2.0 named it (".map.pud.original-k3j2l1"), since the inode
// numbers of such file systems (FUSE above all) may change when they are mounted
// again; a long name cut, with a sum of the whole that tells it from names that
// start alike. In the folder every user reaches, the file's identity.
std::string LastingStem(const Place& place, const FileInfo& info, bool beside) {
  // Appended, not summed: GCC 12 for Windows warns wrongly of a sum that starts with ".".
  std::string name = ".";
  if (!beside) return name.append("vossik-original-").append(CopyKey(info, true));
  if (place.name.size() <= 230) return name.append(place.name).append(".original");
  std::uint64_t sum = 14695981039346656037u;  // FNV-1a
  for (const char c : place.name) sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211u;
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (int shift = 60; shift >= 0; shift -= 4) hex += kHex[(sum >> shift) & 0xF];
  return name.append(place.name, 0, 200).append(".original-").append(hex);
}

// Whether `name` is the lasting stem, alone (as 1.2.0 named a copy) or with a hidden
// part, and nothing more: a longer name cut to the same start has more.
bool HasStem(const std::string& name, const std::string& stem) {
  return name.compare(0, stem.size(), stem) == 0 &&
         (name.size() == stem.size() || (name.size() == stem.size() + 7 && name[stem.size()] == '-'));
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

// What a mark says of the copy it names: its inode, its owner and when its status
// last changed, which no one can give a file made later; the stamp of the original
// it holds (which the copy carries too); and its whole path.
struct MarkText {
  std::uint64_t inode = 0;
  std::uint32_t owner = 0;
  std::int64_t changedSeconds = 0, changedNanoseconds = 0;
  FileStamp original;
  std::string path;

  static MarkText Of(const FileInfo& copy, std::string path) {
    return {copy.id.second, copy.owner, copy.changedSeconds, copy.changedNanoseconds, copy.stamp, std::move(path)};
  }
  std::string Text() const {
    std::ostringstream out;
    out << "1 " << inode << ' ' << owner << ' ' << changedSeconds << ' ' << changedNanoseconds << ' ' << original.size
        << ' ' << original.modifiedSeconds << ' ' << original.modifiedNanoseconds << ' ' << path;
    return out.str();
  }
  static std::optional<MarkText> Parse(const std::string& text) {
    std::istringstream in(text);
    int version = 0;
    MarkText mark;
    if (!(in >> version >> mark.inode >> mark.owner >> mark.changedSeconds >> mark.changedNanoseconds >>
          mark.original.size >> mark.original.modifiedSeconds >> mark.original.modifiedNanoseconds) ||
        version != 1 || in.get() != ' ')
      return std::nullopt;
    std::getline(in, mark.path, '\0');
    return mark;
  }
  // Whether `copy` is the very file the mark was made for, as the save left it.
  bool Names(const FileInfo& copy) const {
    return copy.id.second == inode && copy.owner == owner && copy.changedSeconds == changedSeconds &&
           copy.changedNanoseconds == changedNanoseconds && copy.stamp.size == original.size &&
           copy.stamp.modifiedSeconds == original.modifiedSeconds &&
           copy.stamp.modifiedNanoseconds == original.modifiedNanoseconds;
  }
};

// What an interrupted save left of a file: the copy of its original, where it is
// (or was), whether it is still there as the save left it, and whether the file
// carries the save's mark.
struct LeftCopy {
  Place folder;
  std::string name;
  std::string shown;  // as messages show it
  bool stands = false;
  bool marked = false;
  FileInfo found;  // the copy as it was found, when it stands
};

// Whether two descriptions are of one file as it was: the same inode, its status
// unchanged in between.
bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.id == b.id && a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds;
}

// A file under a copy's name that is no copy to trust, in words, for `restore`.
std::string Distrusted(const Place& folder, const std::string& name, const FileInfo& info) {
  const std::string what = std::string(" ").append(ShownName(os::Shown(folder, name))).append(
      " stands where such a copy would, but ");
  if (!info.regular) return what + "it is a link, a folder, a pipe or a device, no file, so it was left alone.";
  if (info.names != 1) return what + "it has other names too, so it was left alone.";
  return what + "it belongs to user " + std::to_string(info.owner) +
         ", not to the file's owner, so it is no copy Vossik trusts, and it was left alone.";
}

// The copy a mark names, when it is one a save of this file made: named for the
// file's identity (by inode alone only on the file's own device), one file with one
// name, not the file itself, and the very file the mark was made for. Where the
// mark's path no longer leads to it (its folders moved, or were reached another
// way), it is looked for under its name beside the file and in the folder every
// user reaches.
LeftCopy MarkedCopy(const std::string& mark, const Place& place, const FileInfo& file) {
  LeftCopy left;
  left.marked = true;
  const std::optional<MarkText> said = MarkText::Parse(mark);
  if (!said) return left;
  // Only a copy found is named: a mark, which anyone who may write the file may set,
  // puts no words of its own into a message.
  const std::size_t slash = said->path.rfind('/');
  const std::string name = said->path.substr(slash == std::string::npos ? 0 : slash + 1);
  const auto namedFor = [&](bool withDevice) {
    const std::string stem = ".vossik-original-" + CopyKey(file, withDevice) + "-";
    return name.compare(0, stem.size(), stem) == 0 && name.size() == stem.size() + 6;
  };
  if (!namedFor(true) && !namedFor(false)) return left;
  std::vector<std::optional<Place>> folders;
  if (slash != std::string::npos) folders.push_back(os::OpenFolder(slash == 0 ? "/" : said->path.substr(0, slash)));
  folders.push_back(place);
  folders.push_back(os::SharedCopyFolder());
  for (std::optional<Place>& folder : folders) {
    if (!folder) continue;
    const std::optional<FileInfo> copy = os::DescribeName(*folder, name);
    if (!copy || !copy->regular || copy->names != 1 || copy->id == file.id || !said->Names(*copy) ||
        (!namedFor(true) && copy->id.first != file.id.first))
      continue;
    left.folder = std::move(*folder);
    left.name = name;
    left.shown = ShownName(os::Shown(left.folder, name));
    left.stands = true;
    left.found = *copy;
    return left;
  }
  return left;
}

// Finds what an interrupted save left of the open file at `place`. With marks, the
// mark tells where the copy is and the copy must be what the mark names; without,
// a copy is looked for under its lasting name and trusted only when the file's
// owner left it. Beside the file, also where it keeps marks: Vossik 1.2.0 named its
// copies so. `marks` tells which; `distrusted` what stands under a copy's name that
// is not trusted.
std::optional<LeftCopy> FindLeftCopy(const Place& place, NativeFile file, const FileInfo& info, bool& marks,
                                     std::string* distrusted = nullptr) {
  if (const std::optional<std::string> mark = os::MarkOf(file, marks)) return MarkedCopy(*mark, place, info);
  std::vector<std::pair<Place, std::string>> places = {{place, LastingStem(place, info, true)}};
  if (!marks)
    if (std::optional<Place> shared = os::SharedCopyFolder()) places.emplace_back(*shared, LastingStem(*shared, info, false));
  for (const auto& [folder, stem] : places) {
    // 1.2.0's name stands alone; where there are no marks, every copy has a hidden part.
    std::vector<std::string> names;
    if (marks) {
      names.push_back(stem);
    } else {
      for (const std::string& name : os::NamesStartingWith(folder, stem))
        if (HasStem(name, stem)) names.push_back(name);
    }
    for (const std::string& name : names) {
      // What cannot be told (a mount point another user owns, say) is no copy.
      const std::optional<FileInfo> found = os::DescribeName(folder, name);
      if (!found) continue;
      if (os::LeftByOwner(*found, info)) {
        const std::string path = os::Shown(folder, name);
        return LeftCopy{folder, name, ShownName(path), true, false, *found};
      }
      if (distrusted) *distrusted += Distrusted(folder, name, *found);
    }
  }
  return std::nullopt;
}

std::string InterruptedMessage(const LeftCopy& copy, const char* what) {
  const std::string start = std::string("An earlier save of the file was interrupted, so nothing was ") + what +
                            ": the file may be part old, part new";
  if (copy.stands)
    return start + ". Its contents from before that save are in " + copy.shown +
           " (vossik-cli restore puts them back; vossik-cli restore --keep keeps the file as it is).";
  return start + ", and the copy of its contents from before that save" +
         (copy.shown.empty() ? "" : ", " + copy.shown + ",") +
         " is gone or is no longer that copy (vossik-cli restore --keep keeps the file as it is).";
}

// The file's identity in a copy's name means that only copies of this file share
// its start: those made by this user and named by no mark are loose, left by a save
// killed before it marked the file (or before the copy had its lasting name) or
// after it took the mark away, and go with the next save of the file in place.
void RemoveLooseCopies(const Place& folder, const std::string& stem, const FileInfo& file, const std::string& keep) {
  for (const std::string& name : os::NamesStartingWith(folder, stem + "-")) {
    if (name == keep) continue;
    const std::optional<FileInfo> copy = os::DescribeName(folder, name);
    if (copy && copy->regular && os::LeftByMe(*copy, file)) os::Remove(folder, name);
  }
}

[[noreturn]] void ThrowNoSafetyCopy(const std::string& why) {
  throw StorageError("No copy of the file could be kept before writing over it (" + why + "), so nothing was written.");
}

// Puts the contents into the hidden file, gives a replacement what the target has
// besides its bytes, and puts it on disk unless told not to (a batch may sync the
// whole file system at once). Its stamp, or nothing when it cannot have all the
// target has.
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
  // Opened before the rename, for a sync of its file system that must see what fails after.
  const std::optional<OwnedFile> witness = os::Open(t.place, temp->name, false);
  // Never over a file that took the name meanwhile: that is another program's.
  if (!os::RenameToFree(t.place, temp->name, t.place.name)) throw StorageError(kChangedByAnotherProgram);
  remover.Keep();
  SyncRenames(t.place, witness ? witness->Get() : kNoFile, stamp);
  return stamp;
}

// Puts the hidden file in the target's place, unless the name no longer stands for
// the file that was read, as it was read: swapped in one step and checked after,
// and swapped back when another program got in between, where the system can swap;
// elsewhere checked just before a rename. False when the folder or the system will
// not rename it over, with nothing changed; then `hidden` is still the caller's.
bool PutInPlace(const Target& t, const std::string& hidden, const FileStamp& expected) {
  CheckUnchanged(t, expected);
  if (!os::Swap(t.place, hidden)) return os::Replace(t.place, hidden);
  std::string failure = kChangedByAnotherProgram;
  try {
    if (os::IdOfName(t.place, hidden) == t.info.id && os::Describe(t.Native()).stamp == expected) failure.clear();
  } catch (...) {
    failure = CurrentFailureMessage();  // what came out cannot be told: it goes back
  }
  if (!failure.empty()) {
    if (!os::Swap(t.place, hidden))
      throw StorageError(AsSentence(failure) + " What stood under the file's name is in " +
                         ShownName(os::Shown(t.place, hidden)) + ".");
    throw StorageError(failure);
  }
  // The old file, now under the hidden name, goes before the folder is synced.
  os::Remove(t.place, hidden);
  return true;
}

// Nothing, with nothing changed, when the folder takes no new file, the new file
// cannot have all the old one has, or the rename is refused.
std::optional<FileStamp> ReplaceByRename(const Target& t, const Contents& contents, const FileStamp& expected) {
  // For the owner alone until it is given the target's mode.
  std::optional<Hidden> temp = os::CreateHidden(t.place, Stem(t.place.name, "new"), true);
  if (!temp) return std::nullopt;
  RemoveUnlessKept remover(t.place, temp->name);
  const std::optional<FileStamp> stamp = WriteHidden(t, *temp, contents, true);
  if (!stamp || !PutInPlace(t, temp->name, expected)) return std::nullopt;
  remover.Keep();
  SyncRenames(t.place, t.Native(), *stamp);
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
// where its old bytes are read. It stands beside the file, or where the file's
// folder takes no new files, in the folder every user reaches; with marks, the mark
// tells where, and without, its name does.
class SafetyCopy {
 public:
  SafetyCopy(const Target& t) {
    const NativeFile file = t.Native();
    // Beside the file where its folder takes new files and is on its own device, so
    // that the copy lasts as long as the file: a file mounted in place may stand in a
    // folder held in memory.
    std::optional<Hidden> copy;
    const std::optional<FileId> folder = os::IdOfName(t.place, ".");
    if (folder && folder->first == t.info.id.first) copy = Make(t, t.place);
    if (!copy) {
      std::optional<Place> shared = os::SharedCopyFolder();
      if (!shared)
        ThrowNoSafetyCopy("the file's folder takes no new files on the file's own device, and no folder every user "
                          "reaches lasts through a power cut here");
      copy = Make(t, *shared);
      if (!copy) ThrowNoSafetyCopy(std::string(kAccessDenied) + ": " + ShownName(shared->folderPath));
    }
    try {
      // From file to file: a file system that shares blocks between copies makes it at once.
      CopyFully(file, 0, copy->file.Get(), 0, t.info.stamp.size);
      if (!os::DressCopy(copy->file.Get(), t.info))
        throw StorageError("the file's owner could not be let read it back here");
      os::Flush(copy->file.Get());
      // Read from here on, through a file opened before it is renamed: a sync of its
      // file system through it sees what fails after.
      std::optional<OwnedFile> reading = os::Open(folder_, name_, false);
      if (!reading) throw StorageError("File not found");
      file_ = std::move(*reading);
      copy->file.CloseChecked();
      // Without marks, under its lasting name only once it is whole, so that a copy
      // found there after a crash always holds the original.
      if (!t.marks) {
        std::string lasting;
        for (int attempt = 0; attempt < 100 && name_ == made_; ++attempt)
          if (os::RenameToFree(folder_, name_, lasting = HiddenName(lasting_.substr(1)))) name_ = lasting;
        if (name_ == made_) throw StorageError(ShownName(os::Shown(folder_, lasting)) + " is in the way");
      }
      const std::string unsynced = os::SyncFolder(folder_, file_.Get());
      if (!unsynced.empty()) throw StorageError(unsynced);
    } catch (...) {
      file_ = OwnedFile();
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
  std::string Path() const { return ShownName(os::Shown(folder_, name_)); }
  // What the file is marked with while it is written.
  std::string Mark() const { return MarkText::Of(os::Describe(file_.Get()), os::Shown(folder_, name_)).Text(); }
  void Keep() { kept_ = true; }
  // Removed, and the removal synced where it can be: a copy that came back after a
  // crash without its mark is loose, and goes with the next save.
  void Discard() {
    file_ = OwnedFile();
    kept_ = true;
    // A copy that cannot be removed at least loses the lasting name that says so.
    if (!os::Remove(folder_, name_) && name_ != made_ && os::RenameToFree(folder_, name_, made_))
      os::Remove(folder_, made_);
    os::SyncFolder(folder_, kNoFile);
  }

 private:
  // A new copy in the folder, under the name it is made under, the loose copies of
  // this user's earlier saves of the file gone; nothing when the folder takes none.
  std::optional<Hidden> Make(const Target& t, const Place& folder) {
    const std::optional<FileId> at = os::IdOfName(folder, ".");
    const bool beside = folder.folderPath == t.place.folderPath;
    const std::string key = CopyKey(t.info, !at || at->first != t.info.id.first);
    const std::string made = t.marks ? "vossik-original-" + key : "vossik-copying-" + key;
    std::optional<Hidden> copy = os::CreateHidden(folder, made, true);
    if (!copy) return copy;
    folder_ = folder;
    name_ = made_ = copy->name;
    lasting_ = LastingStem(t.place, t.info, beside);
    RemoveLooseCopies(folder_, "." + made, t.info, name_);
    return copy;
  }

  Place folder_;
  std::string name_, made_, lasting_;  // its name, the name it was made under, and the start of its lasting name
  OwnedFile file_;
  bool kept_ = false;
};

// Writes the original back from its copy, from `from` on, with its length and
// mode; false when it could not.
bool PutBack(NativeFile file, NativeFile copy, std::uint64_t from, const FileInfo& original) {
  try {
    CopyFully(copy, from, file, from, original.stamp.size - from);
    os::SetSize(file, original.stamp.size);
    os::KeepMode(file, original);
    os::Flush(file);
    return true;
  } catch (const StorageError&) {
    return false;
  }
}

// Writes the part of the file that changes, [from, to) of `changed`, truncates it,
// gives it back the mode a write may clear, and puts it on disk: its stamp.
FileStamp WriteOver(const Target& t, NativeFile source, const Contents& contents, const ByteRange& changed) {
  const NativeFile file = t.Native();
  const std::uint64_t oldSize = t.info.stamp.size;
  WriteContents(source, oldSize, contents, file, changed.first, changed.second);
  if (contents.Size() < oldSize) os::SetSize(file, contents.Size());
  os::KeepMode(file, t.info);
  // Taken before the sync: once the file is on disk, nothing may fail any more.
  const FileStamp stamp = os::Describe(file).stamp;
  os::Flush(file);
  return stamp;
}

// `changed` is where the contents differ from the file (`ChangedRange`).
FileStamp OverwriteInPlace(const Target& t, const Contents& contents, const FileStamp& expected,
                           const ByteRange& changed) {
  const NativeFile file = t.Native();
  SafetyCopy copy(t);
  CheckUnchanged(t, expected);
  // From the mark until the file is whole again and unmarked, Ctrl-C waits.
  const EndingSignalsWait wait;
  // Whoever may read the file learns from the mark that it is being written, and
  // where its original is, from before the first byte changes.
  if (t.marks && !os::Mark(file, copy.Mark())) ThrowNoSafetyCopy("the file's file system keeps no marks");
  FileStamp stamp;
  bool writing = false;
  try {
    if (t.marks) os::Flush(file);
    os::Reserve(file, t.info.stamp.size, contents.Size());
    writing = true;
    stamp = WriteOver(t, copy.File(), contents, changed);
  } catch (...) {
    const std::string failure = CurrentFailureMessage();
    if (writing && !PutBack(file, copy.File(), changed.first, t.info)) {
      copy.Keep();
      throw StorageError(AsSentence(failure) +
                         " The file could not be put back as it was; its original contents are in " + copy.Path());
    }
    try {
      if (t.marks) os::Unmark(file);
    } catch (...) {
      // The mark and the copy it names stay together: the file is as it was.
      copy.Keep();
      throw StorageError(AsSentence(failure) + " The file is as it was, but its mark of a save under way could not "
                                               "be taken away (vossik-cli restore --keep takes it away).");
    }
    throw;
  }
  // The mark goes once the file is whole again, and that is made to last before the
  // copy goes; a mark that cannot be taken away keeps its copy.
  std::string unsynced;
  if (t.marks) {
    try {
      os::Unmark(file);
    } catch (...) {
      copy.Keep();
      throw StorageError(std::string(kNotConfirmed) + " (" + CurrentFailureMessage() +
                         "): its mark of a save under way stays, and its original contents are in " + copy.Path() +
                         " (vossik-cli restore --keep takes the mark away).");
    }
    try {
      os::Flush(file);
    } catch (...) {
      unsynced = CurrentFailureMessage();
    }
  }
  copy.Discard();
  if (!unsynced.empty())
    throw NotConfirmedError(std::string(kNotConfirmed) + " (" + unsynced +
                                "): a power cut could still bring back its mark of a save under way.",
                            stamp);
  // Written into a file that another program took the name away from meanwhile.
  std::optional<FileId> named;
  try {
    named = os::IdOfName(t.place, t.place.name);
  } catch (const StorageError&) {
    named = t.info.id;  // nothing to tell otherwise
  }
  if (named != t.info.id) throw StorageError(kChangedByAnotherProgram);
  return stamp;
}

// How a save goes: on its own, putting back an interrupted save's original (whose
// copy stands and protects the file while it is written), or in a batch.
enum class Purpose { Save, Restore };

Rewritten Rewrite(const std::string& path, const Contents& contents, const std::optional<FileStamp>& readAs,
                  WritePolicy policy, RewriteBatch* batch, Purpose purpose);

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
                  WritePolicy policy, RewriteBatch* batch, Purpose purpose) {
  if (contents.HasRuns() && !readAs) throw std::logic_error("runs of a file that was not read");
  Target t = Find(path);
  const bool write = policy == WritePolicy::Write;
  // A save that did not read the file (a new .vsk) would create it: in a shared
  // folder it is not written into a file or a pipe another user put there, as the
  // kernel refuses a create of such a name.
  if (!readAs && t.file && os::PlantedByAnotherUser(t.place, t.info)) throw StorageError(kPlantedByAnotherUser);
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
  if (const std::optional<LeftCopy> copy = FindLeftCopy(t.place, t.Native(), t.info, t.marks);
      copy && purpose != Purpose::Restore)
    throw StorageError(InterruptedMessage(*copy, "written"));
  const FileStamp expected = readAs.value_or(t.info.stamp);
  if (!(t.info.stamp == expected)) throw StorageError(kChangedByAnotherProgram);
  PieceReader present(t.Native(), expected.size);
  const ByteRange changed = ChangedRange(contents, present);
  if (changed.first == changed.second && contents.Size() == expected.size) return {false, expected};
  // Set-id bits this user could not set again go on every route; capabilities go with
  // a write in place, and only root may give them to a new file.
  if (t.info.ownerOnlyBits) throw StorageError(kOwnerOnlyBits);
  if (t.info.capabilities && !os::MayGiveCapabilities()) throw StorageError(kCapabilities);
  // A file with other names is written in place, whatever else: what that refuses, a
  // dry run says too.
  if (t.info.names > 1 && t.info.capabilities) throw StorageError(kCapabilities);
  if (t.info.names > 1 && !t.marks && !os::MayWriteUnmarked(t.info)) throw StorageError(kOnlyTheOwnerInPlace);
  if (!write) return {true, expected};
  // A file with one name is replaced by a new file renamed over it; where the rename
  // cannot keep everything the file has, or the folder refuses it, and for a file
  // with more names, it is written in place. So is an original put back: the file
  // keeps the identity that names its copies, whose maker's next save takes any
  // that stay.
  if (t.info.names == 1 && purpose != Purpose::Restore) {
    if (batch && BatchAccess::HasRoom(*batch)) {
      if (const auto stamp = BatchAccess::Add(*batch, t, contents, expected)) return {true, *stamp};
    } else if (const auto stamp = ReplaceByRename(t, contents, expected)) {
      return {true, *stamp};
    }
  }
  // A write in place takes the file's capabilities away, whoever writes.
  if (t.info.capabilities) throw StorageError(kCapabilities);
  if (purpose == Purpose::Restore) {
    // The interrupted save's copy and mark stand until the file is whole again.
    CheckUnchanged(t, expected);
    const EndingSignalsWait wait;
    return {true, WriteOver(t, t.Native(), contents, changed)};
  }
  if (!t.marks && !os::MayWriteUnmarked(t.info)) throw StorageError(kOnlyTheOwnerInPlace);
  return {true, OverwriteInPlace(t, contents, expected, changed)};
}

// Removes an interrupted save's copy, and the removal synced; the failure's message,
// or "".
std::string RemoveCopy(const LeftCopy& copy) {
  if (!copy.stands) return "";
  // Only the copy that was found: the name may have been given to another file since.
  const std::optional<FileInfo> now = os::DescribeName(copy.folder, copy.name);
  if (!now || !SameFile(*now, copy.found)) return "";
  if (!os::Remove(copy.folder, copy.name)) {
    const std::optional<FileInfo> stays = os::DescribeName(copy.folder, copy.name);
    return stays && SameFile(*stays, copy.found) ? std::string(kAccessDenied) : "";
  }
  os::SyncFolder(copy.folder, kNoFile);
  return "";
}

// The interrupted save of the file at `path`: its target, locked, and its copy.
struct Interrupted {
  Target target;
  LeftCopy copy;
};
Interrupted FindInterrupted(const std::string& path) {
  Target t = Find(path);
  std::string distrusted;
  std::optional<LeftCopy> copy;
  if (t.file && t.info.regular) copy = FindLeftCopy(t.place, t.Native(), t.info, t.marks, &distrusted);
  if (!copy) throw StorageError(kNothingToRestore + distrusted);
  return {std::move(t), *copy};
}

}  // namespace

Rewritten RewriteFile(const std::string& path, const Contents& contents, const std::optional<FileStamp>& readAs,
                      WritePolicy policy, RewriteBatch* batch) {
  return Rewrite(path, contents, readAs, policy, batch, Purpose::Save);
}

File OpenForLoad(const std::string& path, bool forWriting) {
  // A save that waited before this load may have put a new file under the name: the
  // load goes for that one, a few times at most, as the name may also stand for
  // nothing now, or lead elsewhere than the path the system opened (/proc/self/fd).
  for (int attempt = 0;; ++attempt) {
    File file = forWriting ? File::OpenExisting(path) : File::OpenForReading(path);
    const FileInfo info = os::Describe(file.Native());
    if (!info.regular) return file;  // a pipe or a device: nothing to lock or to find
    const Place place = os::Locate(path);
    if (!HeldLock::Find(info.id)) {
      Locked locked = WaitForLock(place, file.Native(), info.id, true);
      if (attempt < 8 && locked.result != os::Locking::NoLocks) {
        const std::optional<FileId> named = os::IdOfName(place, place.name);
        if (named && *named != info.id) continue;
      }
      if (locked.result == os::Locking::Held) file.HoldLock(std::move(locked.holder));
    }
    bool marks = true;
    if (const std::optional<LeftCopy> copy = FindLeftCopy(place, file.Native(), info, marks))
      throw StorageError(InterruptedMessage(*copy, "read"));
    return file;
  }
}

void RestoreInterruptedSave(const std::string& path) {
  const Interrupted found = FindInterrupted(path);
  const Target& t = found.target;
  const LeftCopy& copy = found.copy;
  if (!copy.stands)
    throw StorageError("The copy of the file's contents from before the interrupted save" +
                       (copy.shown.empty() ? "" : ", " + copy.shown + ",") +
                       " is gone or is no longer that copy, so there is nothing to restore (vossik-cli restore "
                       "--keep keeps the file as it is).");
  Bytes original;
  try {
    const std::optional<OwnedFile> opened = os::Open(copy.folder, copy.name, false);
    if (!opened) throw StorageError("File not found");
    // What was opened must be what was found: the name may have been given to
    // another file in between.
    const FileInfo read = os::Describe(opened->Get());
    if (!SameFile(read, copy.found)) throw StorageError("File not found");
    original = ReadAllOf(opened->Get(), read.stamp.size);
  } catch (...) {
    throw StorageError("The copy " + copy.shown + " of the file's contents from before the interrupted save could not "
                       "be read (" + CurrentFailureMessage() + "), so nothing was restored.");
  }
  Rewrite(path, Contents(original), t.info.stamp, WritePolicy::Write, nullptr, Purpose::Restore);
  // Written in place, the file carries the mark still.
  if (copy.marked) {
    os::Unmark(t.Native());
    os::Flush(t.Native());
  }
  if (const std::string failure = RemoveCopy(copy); !failure.empty())
    throw StorageError("The file holds its contents from before the interrupted save again, but its copy " +
                       copy.shown + " could not be removed (" + failure + ").");
}

void KeepAfterInterruptedSave(const std::string& path) {
  const Interrupted found = FindInterrupted(path);
  // The copy goes first: one that stays keeps its mark, and says where the original is.
  if (const std::string failure = RemoveCopy(found.copy); !failure.empty())
    throw StorageError("The copy " + found.copy.shown + " of the file's contents from before the interrupted save "
                       "could not be removed (" + failure + "), so the file is left as it is, still marked.");
  if (found.copy.marked) {
    os::Unmark(found.target.Native());
    os::Flush(found.target.Native());
  }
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
      if (PutInPlace(t, p.temp, p.expected)) {
        remover.Keep();
        renamedIn[t.place.folderPath].push_back(i);
        continue;
      }
      // A folder that will not let it be renamed over: written in place, from the new file.
      if (t.info.capabilities) throw StorageError(kCapabilities);
      if (!t.marks && !os::MayWriteUnmarked(t.info)) throw StorageError(kOnlyTheOwnerInPlace);
      std::optional<OwnedFile> fresh = os::Open(t.place, p.temp, false);
      if (!fresh) throw StorageError("File not found");
      const Bytes bytes = ReadAllOf(fresh->Get(), os::Describe(fresh->Get()).stamp.size);
      const Contents fromNew(bytes);
      PieceReader present(t.Native(), t.info.stamp.size);
      OverwriteInPlace(t, fromNew, p.expected, ChangedRange(fromNew, present));
    } catch (...) {
      failures[i] = CurrentFailureMessage();
    }
  }
  for (const auto& [folder, renamed] : renamedIn) {
    const Target& first = pending_[renamed.front()].target;
    try {
      SyncRenames(first.place, first.Native(), {});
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

SaveLock::SaveLock(const std::string& path) : held_(std::make_unique<Held>()) {
  const Target t = Find(path);
  if (!t.file) throw StorageError("File not found");
  held_->lock = t.lock;
}

SaveLock::~SaveLock() = default;

}  // namespace vossik::storage
