#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vossik::test {

// The system calls through which a write can fail.
enum class Call { Open, Write, Fsync, Close, Rename };
constexpr std::array<Call, 5> kAllCalls = {Call::Open, Call::Write, Call::Fsync, Call::Close, Call::Rename};
const char* Name(Call call);

struct Fault {
  Call call;
  int nth;           // 1 for the first call of that kind
  int err;           // the errno it fails with
  bool partial;      // a write that puts only half of its piece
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
  void ResetCounts() { counts_ = {}; }

  // Every fault worth trying for a command whose clean run made these calls: each
  // call failing with each errno, and each write putting half its piece. With
  // `rotateWriteErrors`, the writes of a long file take the errnos in turn instead.
  std::vector<Fault> AllFaults(bool rotateWriteErrors = false) const;

  // The message the user must see for `fault`.
  static std::string MessageFor(const Fault& fault);

  // Called by the wrappers: counts the call and tells whether it must fail.
  const Fault* Hit(Call call);

 private:
  std::array<int, kAllCalls.size()> counts_{};
  bool armed_ = false;
  Fault fault_{};
};

}  // namespace vossik::test
