#include "storage/Signals.h"

#include <array>
#include <csignal>

namespace vossik::storage {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<const char*, 4> kNames = {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"};

volatile std::sig_atomic_t gCame = 0;
void Hold(int signal) { gCame = signal; }

// Saves run on one thread: the count needs no lock.
int gHolders = 0;
std::array<struct sigaction, kEndingSignals.size()> gFormerActions{};

}  // namespace

// Held by a handler of the program's own rather than blocked, since any thread of
// the window's process may take them; the former actions come back after.
EndingSignalsWait::EndingSignalsWait() {
  if (gHolders++ > 0) return;
  gCame = 0;
  struct sigaction hold {};
  hold.sa_handler = Hold;
  sigemptyset(&hold.sa_mask);
  hold.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &hold, &gFormerActions[i]);
}

EndingSignalsWait::~EndingSignalsWait() {
  if (--gHolders > 0) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &gFormerActions[i], nullptr);
  if (gCame != 0) std::raise(gCame);
}

const char* EndingSignalsWait::Came() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (gCame == kEndingSignals[i]) return kNames[i];
  return nullptr;
}

}  // namespace vossik::storage
