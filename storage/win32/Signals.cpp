#include "storage/Signals.h"

#include <windows.h>

namespace vossik::storage {

namespace {

// The console runs its handler on a thread of its own, which waits here until the
// last holder is gone, then lets the program end as it would have.
SRWLOCK gHeld = SRWLOCK_INIT;
int gHolders = 0;  // saves run on one thread
volatile LONG gCame = -1;

BOOL WINAPI WaitForHolders(DWORD event) {
  InterlockedExchange(&gCame, static_cast<LONG>(event));
  AcquireSRWLockShared(&gHeld);
  ReleaseSRWLockShared(&gHeld);
  return FALSE;
}

}  // namespace

EndingSignalsWait::EndingSignalsWait() {
  if (gHolders++ > 0) return;
  InterlockedExchange(&gCame, -1);
  AcquireSRWLockExclusive(&gHeld);
  SetConsoleCtrlHandler(WaitForHolders, TRUE);
}

EndingSignalsWait::~EndingSignalsWait() {
  if (--gHolders > 0) return;
  ReleaseSRWLockExclusive(&gHeld);
  SetConsoleCtrlHandler(WaitForHolders, FALSE);
}

const char* EndingSignalsWait::Came() {
  switch (gCame) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console's closing";
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return "the end of the session";
    default: return nullptr;
  }
}

}  // namespace vossik::storage
