#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/Contents.h"
#include "storage/Errors.h"
#include "storage/FileIO.h"

namespace vossik::storage {

class RewriteBatch;

// Whether a save writes its file, or only tells whether it would change it.
enum class WritePolicy { Write, DryRun };

// What a rewrite did.
struct Rewritten {
  bool changed = false;  // whether the file's bytes changed (in a dry run: would change)
  FileStamp stamp;       // the file as it now is, for a later save to check against
};

// Replaces the contents of the file at `path` with `contents`, creating it when the
// name is free, so that no failure leaves the file other than it was, nor re-owned
// or stripped of its mode, ACLs, flags or other extended attributes, and so that
// once it returns the new contents outlast a power cut. A file that holds the
// contents already is left alone. Symbolic links are followed as the kernel follows
// them, also to a target that does not exist yet, and stay links. `readAs` is the
// stamp of the file as the caller read it: a file changed since is left alone. Runs
// of the file need `readAs`: they are only good for the file as it was read. Given
// a batch, a replacement waits for the batch's `Commit`.
Rewritten RewriteFile(const std::string& path, const Contents& contents,
                      const std::optional<FileStamp>& readAs = std::nullopt, WritePolicy policy = WritePolicy::Write,
                      RewriteBatch* batch = nullptr);
inline Rewritten RewriteFile(const std::string& path, const Bytes& data,
                             const std::optional<FileStamp>& readAs = std::nullopt) {
  return RewriteFile(path, Contents(data), readAs);
}

// Opens an existing file to load it (for writing too, as the window's load
// commands open files, or only for reading), once no other Vossik is saving it: it
// waits a while for such a save, under Vossik's lock, which the open file then
// shares with other loads until it is closed. A file that an interrupted save left
// part old, part new is not opened at all: the message says where its original is.
File OpenForLoad(const std::string& path, bool forWriting);

// A save written over its file in place keeps a copy of the original until the file
// is whole again, and marks the file with where the copy is. A save killed outright
// leaves both: loading or saving the file then fails with a message that names the
// copy. These put the original back from the copy, as a save does, or keep the file
// as it is; either way the copy and the mark go. What stops them (no copy that can
// be trusted, a copy that cannot be read or removed) is the failure's message.
void RestoreInterruptedSave(const std::string& path);
void KeepAfterInterruptedSave(const std::string& path);

// What a save throws when the file holds its new contents but no sync of its rename
// reached the disk (the message starts with `kNotConfirmed`): `stamp` is the file as
// it now is, for a later save to check against.
class NotConfirmedError : public StorageError {
 public:
  NotConfirmedError(const std::string& message, const FileStamp& written) : StorageError(message), stamp(written) {}
  FileStamp stamp;
};

// Many rewrites made to last together, as careful installers unpack many files:
// a file that is replaced by a rename gets its new contents written beside it when
// `RewriteFile` is given the batch, and stays locked and as it was until `Commit`
// puts all of them on disk with one sync of each file system (where the file system
// is known to honour it; elsewhere each new file was synced on its own as it was
// written), renames them into place and syncs each folder once. A file on any other
// route is rewritten at once, as on its own; so is every file where the system has
// no sync of a whole file system (Windows). What is not committed is thrown away,
// the files left as they were.
class RewriteBatch {
 public:
  RewriteBatch();
  ~RewriteBatch();
  RewriteBatch(const RewriteBatch&) = delete;
  RewriteBatch& operator=(const RewriteBatch&) = delete;

  // How many files wait for `Commit`.
  std::size_t Size() const;
  // Whether one more would hold more descriptors than a process may have open.
  bool Full() const;
  // Whether the file at `path` waits already: a second save of it must see the first.
  bool Holds(const std::string& path) const;
  // Saves every file that waits; for each, in the order they came, the message of
  // its failure, or "" when its new contents are in place and on disk.
  std::vector<std::string> Commit();

 private:
  friend struct BatchAccess;
  struct Pending;
  std::vector<Pending> pending_;
  std::size_t room_;
};

// Vossik's own lock on an existing file, taken before the file is read and held
// until it is rewritten, so that two Vossik saves of one file (a window and a
// script, or two scripts) take turns instead of one undoing the other: the second
// waits, then reads what the first wrote. It is taken through the file opened for
// writing, so that a user who may only read the file cannot hold it. Every rewrite
// takes it for itself too; within one process it is taken once, so a rewrite inside
// a held lock goes on. Other programs do not know of it: the stamp catches what
// they change.
class SaveLock {
 public:
  explicit SaveLock(const std::string& path);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// What a save says when another Vossik kept the file locked for longer than any save
// takes: half a minute, or `SetLockPatience`'s (tests wait less); and a load.
extern const char* const kBusyInAnotherVossik;
extern const char* const kBusyReading;
void SetLockPatience(std::chrono::milliseconds patience);

// What a save says when another program changed its file after it was read; when
// the file would lose set-id bits that only its owner may set, or capabilities that
// only root may give; when another user's file stands under the name of a file it
// would create in a folder others may write; when only the owner may write the file
// in place; when its new contents are in place but no sync of the rename reached the
// disk (the start of that message); and when there is no copy of an interrupted save
// to restore (the start of that message).
extern const char* const kChangedByAnotherProgram;
extern const char* const kOwnerOnlyBits;
extern const char* const kCapabilities;
extern const char* const kPlantedByAnotherUser;
extern const char* const kOnlyTheOwnerInPlace;
extern const char* const kNotConfirmed;
extern const char* const kNothingToRestore;

}  // namespace vossik::storage
