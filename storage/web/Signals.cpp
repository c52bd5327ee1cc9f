// The page ends when its tab closes; nothing can wait for a command to finish.
#include "storage/Signals.h"

namespace vossik::storage {

EndingSignalsWait::EndingSignalsWait() = default;
EndingSignalsWait::~EndingSignalsWait() = default;
const char* EndingSignalsWait::Came() { return nullptr; }

}  // namespace vossik::storage
