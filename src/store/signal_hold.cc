#include "store/signal_hold.h"

#include <csignal>
#include <initializer_list>

namespace webdir {

void IgnoreFileSizeSignal() {
  static bool ignored = false;
  if (ignored) return;
  ignored = true;
  (void)std::signal(SIGXFSZ, SIG_IGN);  // cannot fail for a valid signal
}

SignalHold::SignalHold() {
  IgnoreFileSizeSignal();
  sigset_t held;
  sigemptyset(&held);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) sigaddset(&held, signal);
  // Cannot fail with a valid how and set.
  (void)sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalHold::~SignalHold() { (void)sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace webdir
