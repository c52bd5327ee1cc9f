#pragma once
// The few file calls the save is written over (SafeWrite.cpp), which each system
// gives in its own folder (`os`, in storage/posix, storage/win32 and storage/web,
// each in FileCalls.cpp). Their one error convention: a failure the save steers by
// (no such name, a name taken, a folder that takes no new files, a rename refused)
// comes back as a value; any other throws `StorageError` with the system's message.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/Contents.h"
#include "storage/FileIO.h"
#include "storage/SafeWrite.h"

namespace vossik::storage {

// Which file a file is: device and inode, or volume and file index.
using FileId = std::pair<std::uint64_t, std::uint64_t>;

// What a save needs to know of an open file.
struct FileInfo {
  FileStamp stamp;
  FileId id;
  bool regular = false;       // not a device or a pipe
  std::uint64_t names = 1;    // its hard links
  bool ownerOnlyBits = false;  // set-id bits that only its owner could set again after a write
  bool capabilities = false;   // file capabilities, which any write in place takes away
  std::uint32_t mode = 0;      // POSIX permission bits
  std::uint32_t owner = 0, group = 0;  // POSIX user and group; 0 where the system has none
  // When its status last changed, which only the system sets: no one can give a file
  // made later the time of one made before.
  std::int64_t changedSeconds = 0, changedNanoseconds = 0;
  // When it was made, in nanoseconds, which tells it from a file made later under an
  // inode number it freed; 0 where the file system does not tell.
  std::int64_t born = 0;
};

// A name in a folder, reached through the folder.
struct Place {
  std::string folderPath;  // as the system spells it
  std::string name;        // empty for a folder itself
  std::shared_ptr<const OwnedFile> folder;  // where the system works by folder; not open elsewhere
  NativeFile Folder() const { return folder ? folder->Get() : kNoFile; }
};

// A hidden file made beside a target: ".map.pud.new-k3j2l1".
struct Hidden {
  OwnedFile file;
  std::string name;
};
// A name for a new hidden file, to try until one is free: ".map.pud.new-k3j2l1".
std::string HiddenName(const std::string& stem);

namespace os {

// Where a path's name is, through symbolic links as the kernel follows them (a link
// to a name that is free yet leads there too). A link that the kernel would not
// follow for this user is "File access denied".
Place Locate(const std::string& path);
// A folder by its path, links followed; nothing when it is not there.
std::optional<Place> OpenFolder(const std::string& path);
// The path of a name in a folder, as messages show it.
std::string Shown(const Place& folder, const std::string& name);

// The file under a name in the folder, not through a link, opened so that a pipe
// cannot make the program wait; nothing when the name is free.
std::optional<OwnedFile> Open(const Place& folder, const std::string& name, bool forWriting);
FileInfo Describe(NativeFile file);
// What stands under a name in a folder, not through a link, without opening it (so
// also what this user may not read); nothing when that cannot be told.
std::optional<FileInfo> DescribeName(const Place& folder, const std::string& name);
// Which file the name stands for now ("." the folder itself); nothing when it is free.
std::optional<FileId> IdOfName(const Place& folder, const std::string& name);
// The names in a folder that start with `prefix`.
std::vector<std::string> NamesStartingWith(const Place& folder, const std::string& prefix);
// Whether the file is one that another user left under its name in a folder that
// others may write and whose sticky bit keeps them from removing each other's
// files, where the kernel would refuse this user a create of that name
// (fs.protected_regular, fs.protected_fifos).
bool PlantedByAnotherUser(const Place& place, const FileInfo& info);

// Vossik's lock on an open file: a byte far beyond any file's end, so that it stops
// no reader or writer of the file's bytes. A save takes it alone, through a file
// opened for writing where the system lets only writers take it; a load shares it
// with other loads. When Held, `holder` (a file of its own) keeps it; Replaced: the
// name no longer stands for the file with `id`.
enum class Locking { Held, Busy, NoLocks, Replaced };
struct LockTry {
  Locking result = Locking::Held;
  bool heldToWrite = false;  // when Busy: the lock is held by a save, not shared by readers
  std::string holder;        // when Busy: the process that holds it, where the system tells
};
LockTry TryLock(const Place& place, NativeFile file, const FileId& id, bool shared, OwnedFile& holder);

// A new hidden file in the folder, "." + stem + "-" + six letters, for the user
// alone or with the usual mode; nothing when the folder takes no new files (or
// lets none be removed or renamed again: append-only, immutable).
std::optional<Hidden> CreateHidden(const Place& folder, const std::string& stem, bool ownerOnly);
// Removes a name; false when it stays.
bool Remove(const Place& folder, const std::string& name);

// Gives `to` what the file `from` has besides its bytes (owner, mode, attributes,
// flags); false when it cannot have all of it.
bool CarryOver(NativeFile from, const FileInfo& info, NativeFile to);
// Gives a file written in place back the mode a write may have cleared, where it can.
void KeepMode(NativeFile file, const FileInfo& info);
void Flush(NativeFile file);
void SetSize(NativeFile file, std::uint64_t size);
// Room for a longer file before any byte of it changes, where the system can tell.
void Reserve(NativeFile file, std::uint64_t oldSize, std::uint64_t newSize);
// Writes all of `data` to a device or a pipe.
void WriteStream(const Place& place, OwnedFile& file, const Bytes& data);

// Renames a hidden file to a name that must be free; false when it is not, and stays so.
bool RenameToFree(const Place& folder, const std::string& hidden, const std::string& to);
// Renames a hidden file over the place's name; false when the folder or the system
// will not, and nothing moved.
bool Replace(const Place& place, const std::string& hidden);
// Swaps a hidden file and the file under the place's name in one step, so that the
// hidden name holds what the name held; false when the system cannot, and nothing moved.
bool Swap(const Place& place, const std::string& hidden);

// Makes the renames and removals in the folder last: "", or why no sync of them
// reached the disk. Where the folder cannot be opened to be synced (one that may be
// passed but not listed), its file system is synced instead, through `openedBefore`,
// a file on it opened before the renames, so that a failure since is not missed.
std::string SyncFolder(const Place& folder, NativeFile openedBefore);
// Whether one sync of the file system puts every file's data on disk, as the file
// systems that do are known by their type; and that sync, "" or the error's message.
bool SyncsWholeFileSystem(NativeFile file);
std::string SyncFileSystem(NativeFile file);
// How many saves a batch may hold at once, each with its files open; 0 for none.
std::size_t BatchRoom();

// A save in place marks the file itself while it writes, with where the copy of its
// original stands: only those who may write the file can mark it, and whoever may
// read it sees the mark, however the copy is named. False when the file system
// keeps no such marks.
bool Mark(NativeFile file, const std::string& mark);
// The file's mark, nothing when it has none; `supported` tells whether its file
// system keeps marks at all.
std::optional<std::string> MarkOf(NativeFile file, bool& supported);
void Unmark(NativeFile file);

// The folder every user of the machine reaches, which lasts through a reboot and a
// power cut and where no user may remove another's files, for the copy of a file
// whose own folder takes no new files; nothing where there is none.
std::optional<Place> SharedCopyFolder();
// Another folder in its place, for the tests.
void UseSharedCopyFolder(const std::string& path);
// Gives a copy the stamp of the file it copies, and access for its maker and the
// file's owner alone; false when the owner could not be let read it.
bool DressCopy(NativeFile copy, const FileInfo& original);
// Whether a copy that was found, not through a mark, can be trusted to hold the
// original of the file: one only its owner (or root) could have left.
bool LeftByOwner(const FileInfo& copy, const FileInfo& file);
// Whether a copy of the file is one this user's saves leave (root's go to the file's owner).
bool LeftByMe(const FileInfo& copy, const FileInfo& file);
// Whether this user may give a file capabilities (set with setcap).
bool MayGiveCapabilities();
// Whether this user may write a file in place on a file system that keeps no marks:
// then only a copy its owner trusts can tell of an interrupted save.
bool MayWriteUnmarked(const FileInfo& file);

}  // namespace os

}  // namespace vossik::storage
