// The time of a run: a clock passed in (so that tests can fix it) and the
// time of one request read from it once.
#pragma once

#include <ctime>
#include <functional>

namespace webdir {

// The current time, seconds since the epoch.
using Clock = std::function<std::time_t()>;

// The machine's clock (time(), which reads no time zone).
std::time_t SystemNow();

// The time of one request: read from its clock when first asked for, then
// the same for the rest of the run. Its local time is worked out only when
// asked for: most requests never need it, and it loads the time zone. A
// fixed local time stands for itself.
class RequestTime {
 public:
  explicit RequestTime(Clock clock) : clock_(std::move(clock)) {}
  RequestTime(const std::tm& fixed)
      : local_(fixed), localKnown_(true) {}  // NOLINT: a time is a time

  // Seconds since the epoch.
  std::time_t Epoch() const;
  // The local time.
  const std::tm& Get() const;

 private:
  Clock clock_;
  mutable std::time_t epoch_ = 0;
  mutable bool epochKnown_ = false;
  mutable std::tm local_{};
  mutable bool localKnown_ = false;
};

}  // namespace webdir
