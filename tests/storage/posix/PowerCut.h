#pragma once
// What a power cut at any moment of a save may leave on disk, judged by rules more
// pessimistic than any file system's:
// - a file holds what it held at its last sync; while it holds anything else
//   besides, it may hold any mix of the two;
// - a create, rename or unlink lasts only once its folder was synced, and may
//   have lasted already: the folder may be in any state from its last sync on;
// - a sync covers its own file or folder only; a file system sync covers all where
//   the file system honours it, and nothing where it does not (FUSE: its sync does
//   not reach the server that holds the data);
// - a file's mark of a save in place (an extended attribute) is what it was at the
//   file's last sync, or what it is now.
// The recorder looks at the real folders after every system call of the command
// and keeps what each rule says; `Check` then replays every prefix.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/FaultInjection.h"

namespace vossik::test {

using storage::Bytes;

// What a name must hold: the old contents or the new (nothing: no file).
struct Expected {
  std::string folder, name;
  std::optional<Bytes> old, fresh;
};

class PowerCutRecorder {
 public:
  // Takes what `folders` hold now as on disk, and observes `injector`'s calls.
  enum class FileSystemSync { FlushesAll, FlushesNothing };
  PowerCutRecorder(FaultInjector& injector, std::vector<std::string> folders,
                   FileSystemSync fileSystemSync = FileSystemSync::FlushesAll);
  ~PowerCutRecorder();
  PowerCutRecorder(const PowerCutRecorder&) = delete;
  PowerCutRecorder& operator=(const PowerCutRecorder&) = delete;

  // The prefixes recorded: the untouched start and one after each call that
  // changed something (a call that only looks adds none).
  std::size_t Prefixes() const { return steps_.size(); }

  // After a cut at every prefix, each name holds its old or its new contents, or
  // a synced copy of the old ones stands whole under a name that starts with
  // `copyPrefix` in one of the folders, and where the file system keeps marks, the
  // file's mark names that copy whichever state the cut leaves it in. After the last
  // prefix, when the command has said it succeeded, each name holds its new
  // contents. Empty when all holds, else the first prefixes that fail, with the call
  // that made each.
  std::string Check(const std::vector<Expected>& names, const std::string& copyPrefix = "") const;

 private:
  using Content = std::shared_ptr<const Bytes>;
  using Listing = std::map<std::string, std::uint64_t>;  // name -> file
  struct Step {
    std::string call;
    std::vector<Listing> listings;            // per folder, as a program sees it now
    std::map<std::uint64_t, Content> now;     // every file ever seen, as it is now
    std::map<std::uint64_t, Content> synced;  // and as it was at its last sync
    std::vector<std::size_t> folderSynced;    // per folder, the step of its last sync
    std::map<std::uint64_t, std::string> marks, marksSynced;  // the copy each file's mark names, or ""
  };

  void Observe(Call call, int fd, long result, int flags);
  void Snapshot(Step& step);
  std::uint64_t IdOf(std::uint64_t inode);
  std::size_t FolderIndex(const std::string& folder) const;
  // Whether the file may hold anything but `want` after a cut at `step`.
  bool MayDiffer(const Step& step, std::uint64_t file, const std::optional<Bytes>& want) const;
  bool CopyStands(std::size_t k, const std::string& copyPrefix, const Bytes& old, const std::string& named) const;

  FaultInjector& injector_;
  std::vector<std::string> folders_;
  FileSystemSync fileSystemSync_;
  bool marksKept_ = false;  // whether the file system keeps marks, and a copy counts only with one
  std::vector<std::uint64_t> folderInodes_;
  std::map<std::uint64_t, std::uint64_t> ids_;  // inode -> file: a reused inode is a new file
  std::uint64_t nextId_ = 1;
  std::vector<Step> steps_;
};

}  // namespace vossik::test
