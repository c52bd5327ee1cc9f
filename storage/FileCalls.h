#pragma once
// The few file calls the save is written over (SafeWrite.cpp), which each system
// gives in its own folder (`os`, in storage/posix, storage/win32 and storage/web,
// each in FileCalls.cpp). Their one error convention: a failure the save steers by
// (no such name, a name taken, a folder that takes no new files, a rename refused)
// comes back as a value; any other throws `StorageError` with the system's message.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "storage/FileIO.h"
#include "storage/Contents.h"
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
  std::uint32_t mode = 0;      // POSIX permission bits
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
// A folder, made first with those above it when `create`; nothing when it is not
// there (or cannot be made).
std::optional<Place> OpenFolder(const std::string& path, bool create);
// The path of a name in a folder, as messages show it.
std::string Shown(const Place& folder, const std::string& name);

// The file under a name in the folder, not through a link, opened so that a pipe
// cannot make the program wait; nothing when the name is free.
std::optional<OwnedFile> Open(const Place& folder, const std::string& name, bool forWriting);
FileInfo Describe(NativeFile file);
// Which file the name stands for now; nothing when it is free.
std::optional<FileId> IdOfName(const Place& folder, const std::string& name);

// Vossik's lock on an open file, held by `holder` (a file of its own) when Held.
enum class Locking { Held, Busy, NoLocks, Replaced };
Locking TryLock(const Place& place, NativeFile file, const FileId& id, OwnedFile& holder);

// A new hidden file in the folder, "." + stem + "-" + six letters, for the user
// alone or with the usual mode; nothing when the folder takes no new files.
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

// Makes the renames and removals in the folder last: "", or why no sync of them
// reached the disk. `name` is a file in it, whose file system may be synced instead.
std::string SyncFolder(const Place& folder, const std::string& name);
// Whether one sync of the file system puts every file's data on disk, as the file
// systems that do are known by their type; and that sync, "" or the error's message.
bool SyncsWholeFileSystem(NativeFile file);
std::string SyncFileSystem(NativeFile file);
// How many saves a batch may hold at once, each with its files open; 0 for none.
std::size_t BatchRoom();

// The folder where a copy goes when a file's own folder takes no new files.
std::string CacheFolder();

// While alive, the signals that end a program (Ctrl-C, a closed terminal, a
// logout) wait; they act as soon as it is gone.
class SignalsWait {
 public:
  SignalsWait();
  ~SignalsWait();
  SignalsWait(const SignalsWait&) = delete;
  SignalsWait& operator=(const SignalsWait&) = delete;
};

}  // namespace os

}  // namespace vossik::storage
