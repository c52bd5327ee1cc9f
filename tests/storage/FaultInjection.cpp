/*
 * Implements the injector that the system-call wrappers reach through gActive, and the check of
 * what a save left after one fault. Hit counts each call kind and runs the Before action on its
 * chosen call. It then reports the armed fault when this call is its target.
 */
#include "storage/FaultInjection.h"

#include <stdexcept>

#include "storage/SafeWrite.h"

namespace vossik::test {

// The injector at work: the system's wrappers report to it.
FaultInjector* gActive = nullptr;

FaultInjector::FaultInjector() {
  // The wrappers reach the injector through one global, so only one injector may exist at a time.
  if (gActive) throw std::logic_error("one fault injector at a time");
  gActive = this;
  Wrap();
}

FaultInjector::~FaultInjector() {
  Unwrap();
  gActive = nullptr;
}

void FaultInjector::Arm(const Fault& fault) {
  fault_ = fault;
  armed_ = true;
  // Counts restart here, so a fault's nth counts only calls made after it was armed.
  ResetCounts();
}

void FaultInjector::Disarm() {
  armed_ = false;
  // Dropping the Before action keeps it from firing in a later run.
  before_ = nullptr;
}

void FaultInjector::ResetCounts() {
  counts_ = {};
  pwrites_.clear();
}

void FaultInjector::Before(Call call, int nth, std::function<void()> action) {
  beforeCall_ = call;
  beforeNth_ = nth;
  before_ = std::move(action);
}

const Fault* FaultInjector::Hit(Call call) {
  const int n = ++counts_[static_cast<std::size_t>(call)];
  if (before_ && beforeCall_ == call && beforeNth_ == n) before_();
  // With from_then_on, every call after the nth fails too; nth 1 fails calls 1, 2, 3 and so on.
  if (armed_ && fault_.call == call && (fault_.nth == n || (fault_.from_then_on && n > fault_.nth))) return &fault_;
  return nullptr;
}

std::string CheckFaultOutcome(const Fault& fault, const std::vector<std::string>& errors, const storage::Bytes& after,
                              const storage::Bytes& original, const storage::Bytes& saved, bool* steered) {
  if (steered) *steered = errors.empty();
  // No error box is acceptable only when the file holds the saved bytes; steered reports that
  // case.
  if (errors.empty()) return after == saved ? "" : "no error box, but the file is not the saved one";
  if (errors.size() != 1) return std::to_string(errors.size()) + " error boxes";
  const std::string prefix = "An error occured: ";
  if (errors[0].rfind(prefix, 0) != 0) return "error box without its prefix: " + errors[0];
  if (errors[0].find(FaultInjector::MessageFor(fault)) == std::string::npos)
    return "error box does not name the failure: " + errors[0];
  // The rename was made, but nothing confirmed that it lasts: the box says so.
  if (errors[0].find(storage::kNotConfirmed) != std::string::npos)
    return after == saved ? "" : "the box says the new contents are in place, but they are not";
  // Any other reported failure must leave the original bytes in place.
  return after == original ? "" : "the error box came, but the file changed";
}

}  // namespace vossik::test
