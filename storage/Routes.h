#pragma once
// What the routes of both systems share.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "storage/FileIO.h"
#include "storage/SafeWrite.h"

namespace vossik::storage {

// Writes the part [from, end) of the contents into `to`, each byte at its own place,
// the runs read from `source`, which holds the file as it was read.
void WriteContents(NativeFile source, std::uint64_t sourceSize, const Contents& contents, NativeFile to,
                   std::uint64_t from, std::uint64_t end);

// The failure's message ending in a full stop, for a sentence to follow.
std::string AsSentence(std::string text);

// How long a save waits for another Vossik's lock (`SetLockPatience`).
std::chrono::milliseconds LockPatience();

// What a save does on the routes that compare nothing: a new file, where none may
// have been read (one that was is gone: another program removed or renamed it), and
// a device or a pipe. Nothing on the other routes.
template <typename Create, typename Straight>
std::optional<Rewritten> NewOrStream(Route route, const std::optional<FileStamp>& readAs, WritePolicy policy,
                                     Create create, Straight straight) {
  const bool write = policy == WritePolicy::Write;
  if (route == Route::CreateByRename) {
    if (readAs) throw StorageError(kChangedByAnotherProgram);
    return Rewritten{true, write ? create() : FileStamp{}};
  }
  if (route == Route::WriteStraight) return Rewritten{true, write ? straight() : FileStamp{}};
  return std::nullopt;
}

// What a save of an existing file does first on every route: the file must still be
// as it was read (`expected`, its stamp then; `now`, its stamp now), and a save
// that would change nothing, or a dry run, ends here with what `RewriteFile`
// returns. Otherwise `changed` is where the contents differ from the file.
std::optional<Rewritten> SettledBeforeWriting(NativeFile file, const FileStamp& now, const FileStamp& expected,
                                              const Contents& contents, WritePolicy policy, ByteRange& changed);

// Why a write in place did not start: no copy of the original could be made first.
[[noreturn]] void ThrowNoSafetyCopy(const std::string& why);
// A write in place that failed with `failure` and could not put the original back:
// the message names the copy that holds it.
[[noreturn]] void ThrowNotPutBack(const std::string& failure, const std::string& copyPath);

// Vossik's lock on a file as this process holds it, shared by every save of the file
// in the process: a rewrite inside a held lock goes on instead of waiting for itself,
// and the lock lasts as long as any of them needs it. `Owned` is the system's open
// file that holds the lock, given back when the last save lets go. Saves run on one
// thread.
template <typename Owned>
class HeldLock {
 public:
  // The file's device and inode, or volume and file index.
  using Id = std::pair<std::uint64_t, std::uint64_t>;

  HeldLock(Owned owned, Id id) : owned_(std::move(owned)), id_(id) {}
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { All().erase(id_); }

  static std::shared_ptr<HeldLock> Take(Owned owned, Id id) {
    auto held = std::make_shared<HeldLock>(std::move(owned), id);
    All()[id] = held;
    return held;
  }

  static std::shared_ptr<HeldLock> Find(Id id) {
    const auto at = All().find(id);
    return at == All().end() ? nullptr : at->second.lock();
  }

 private:
  // A save of many files holds many at once.
  static std::map<Id, std::weak_ptr<HeldLock>>& All() {
    static std::map<Id, std::weak_ptr<HeldLock>> all;
    return all;
  }

  Owned owned_;
  Id id_;
};

}  // namespace vossik::storage
