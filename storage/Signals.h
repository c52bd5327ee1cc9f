#pragma once
// The signals that end a program: Ctrl-C, a closed terminal, a logout (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT; on Windows the console's Ctrl-C, Ctrl-Break and close).

namespace vossik::storage {

// While one is alive, those signals wait instead of ending the program: a save
// holds them while its file is half written, and the shell companion while it saves
// many files, so that it stops between two of them. When the last one is gone, a
// signal that came meanwhile acts as it would have.
class EndingSignalsWait {
 public:
  EndingSignalsWait();
  ~EndingSignalsWait();
  EndingSignalsWait(const EndingSignalsWait&) = delete;
  EndingSignalsWait& operator=(const EndingSignalsWait&) = delete;

  // The name of the signal that came and waits ("SIGINT"), or null.
  static const char* Came();
};

}  // namespace vossik::storage
