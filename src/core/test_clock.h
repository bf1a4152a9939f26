// The clock of the test builds (webdir-test-clock.cgi and
// webdir-admin-test-clock): WEBDIR_TEST_NOW="YYYY-MM-DD HH:MM", a local
// time, or "YYYY-MM-DD HH:MM:SS", fixes the time of a run. Only those builds include this header
// (they define WEBDIR_TEST_CLOCK); the released programs never read the
// variable.
#pragma once

#include <time.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace webdir {

// The time WEBDIR_TEST_NOW fixes; none when it is unset or not of that form.
inline std::optional<std::time_t> FixedTestTime() {
  const char* fixed = std::getenv("WEBDIR_TEST_NOW");
  if (fixed == nullptr) return std::nullopt;
  std::tm when{};
  const char* end = strptime(fixed, "%Y-%m-%d %H:%M", &when);
  if (end == nullptr) return std::nullopt;
  if (*end == ':' && strptime(end, ":%S", &when) == nullptr) return std::nullopt;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

}  // namespace webdir
