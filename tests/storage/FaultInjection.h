#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <cstdint>

#include "storage/Errors.h"

namespace vossik::test {

// The system calls through which a save can fail, on each system; each system's
// injector wraps its own.
#ifdef _WIN32
enum class Call {
  Open, Read, Write, Flush, Close, Replace, Move, Unlink, Information, SetInformation,
  FileType, Lock, FinalPath, FullPath, MakeFolder,
};
constexpr std::size_t kCallKinds = 15;
constexpr Call kFileSync = Call::Flush;  // puts one file's bytes on disk
#else
enum class Call {
  Open, PRead, Write, PWrite, Fsync, Close, Rename, Link, CopyRange,
  Fallocate, Truncate, Chown, Chmod, ListXattr, GetXattr, SetXattr, Unlink, Lock, SyncFs,
  Stat, StatAt, ReadLink, MakeFolder, RemoveXattr, Fcntl, StatFs, Ioctl, SetTimes, StatX,
};
constexpr std::size_t kCallKinds = 29;
constexpr Call kFileSync = Call::Fsync;
#endif
// Whether a call only looks, changing nothing on disk.
bool OnlyLooks(Call call);
const char* Name(Call call);

struct Fault {
  Call call;
  int nth;               // 1 for the first call of that kind
  int err;               // the error number it fails with: errno, or a Win32 code
  bool partial = false;  // a write that moves only half of its piece
  bool from_then_on = false;  // every later call of that kind fails too
};

// Counts the file layer's system calls and makes a chosen one fail, while alive.
class FaultInjector {
 public:
  FaultInjector();
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  void Arm(const Fault& fault);
  void Disarm();
  int Count(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
  void ResetCounts();

  // Runs `action` just before the nth call of a kind: another program at work.
  void Before(Call call, int nth, std::function<void()> action);

  // Every fault worth trying for a command whose clean run made these calls: each
  // call failing with each errno, and each write moving half its piece. With
  // `rotateErrors`, the reads and writes of a long file take the errnos in turn.
  std::vector<Fault> AllFaults(bool rotateErrors = false) const;

  // The message the user must see for `fault`.
  static std::string MessageFor(const Fault& fault);

  // Called after every call that was not made to fail, with its descriptor (the
  // opened one for an open), its result and, for an open, its flags.
  using Observer = std::function<void(Call call, int fd, long result, int flags)>;
  void Observe(Observer observer) { observer_ = std::move(observer); }

  // Where positioned writes into the user's files went since the counts were reset:
  // offset and length. Writes into Vossik's own hidden files (".NAME.new-...") are left out.
  const std::vector<std::pair<std::uint64_t, std::size_t>>& PositionedWrites() const { return pwrites_; }

  // Called by the wrappers: counts the call and tells whether it must fail.
  const Fault* Hit(Call call);
  void Done(Call call, int fd, long result, int flags = 0) {
    if (observer_) observer_(call, fd, result, flags);
  }
  void NotePositionedWrite(std::uint64_t at, std::size_t n) { pwrites_.emplace_back(at, n); }

 private:
  // Puts each system's wrappers of its calls in place, and takes them away.
  static void Wrap();
  static void Unwrap();

  std::array<int, kCallKinds> counts_{};
  bool armed_ = false;
  Fault fault_{};
  Call beforeCall_{};
  int beforeNth_ = 0;
  std::function<void()> before_;
  Observer observer_;
  std::vector<std::pair<std::uint64_t, std::size_t>> pwrites_;
};

// The injector alive, which each system's wrappers of its calls report to.
extern FaultInjector* gActive;

// What a save under one injected fault may leave: the file as it was, with one
// error box that names the failure; where the fault only kept the new contents
// from being confirmed on disk, the saved file and a box that says so; or, where
// the fault only steered the save onto another route, the saved file and no box.
// Empty when it holds.
std::string CheckFaultOutcome(const Fault& fault, const std::vector<std::string>& errors,
                              const storage::Bytes& after, const storage::Bytes& original,
                              const storage::Bytes& saved, bool* steered = nullptr);

}  // namespace vossik::test
