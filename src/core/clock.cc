/*
 * Works out a request's epoch and local time on first demand and keeps both; with a fixed local
 * time, the epoch is derived from it.
 */
#include "core/clock.h"

#include <time.h>

namespace webdir {

std::time_t SystemNow() { return std::time(nullptr); }

std::time_t RequestTime::Epoch() const {
  if (!epochKnown_) {
    if (clock_) {
      epoch_ = clock_();
    } else {
      std::tm local = local_;
      // Lets mktime decide on daylight saving; it works on a copy because it rewrites its
      // argument.
      local.tm_isdst = -1;
      epoch_ = std::mktime(&local);
    }
    epochKnown_ = true;
  }
  return epoch_;
}

const std::tm& RequestTime::Get() const {
  if (!localKnown_) {
    const std::time_t now = Epoch();
    localtime_r(&now, &local_);
    localKnown_ = true;
  }
  return local_;
}

}  // namespace webdir
