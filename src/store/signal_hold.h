// Writes that a signal must not cut in two: every write of the record file
// and its sync run under a SignalHold.
#pragma once

#include <signal.h>

namespace webdir {

// Makes a write past the file size limit (RLIMIT_FSIZE) fail with EFBIG
// instead of ending the run with SIGXFSZ. Done once, before the run's first
// write of a file: every write of the record file is made under a
// SignalHold, which calls it; runs that write no file skip the call.
void IgnoreFileSizeSignal();

// Holds off the signals a web server sends when its client goes away
// (SIGTERM, SIGHUP, SIGINT, SIGPIPE) while a write and its sync run, so that
// a run is not ended between them; they arrive when the hold ends. Holds
// nest: the mask goes back to what it was when this hold began.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;  // the signal mask before the hold
};

}  // namespace webdir
