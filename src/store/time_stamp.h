// Time stamps: the one table of the date formats an entry's time stamp can
// take, how each is written (strftime in the C locale) and how each is read
// back to a date for the expiry of old entries.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace webdir {

struct TimeStampFormat {
  int dateFormat;       // the settings value, 1..4
  const char* pattern;  // strftime pattern
  int length;           // bytes of a written stamp in the C locale
  int shortestRead;     // stamps of these lengths are read back in this form
  int longestRead;      //   (day names of other locales are longer)
  bool fromEnd;         // the positions below count back from the stamp's end
  int monthAt, dayAt, yearAt;
  int yearDigits;  // 4, or 2 for 20yy (19yy when 20yy lies after today's year)
};

// The form of `dateFormat`, or null for a value that leaves stamps empty.
const TimeStampFormat* FindTimeStampFormat(int dateFormat);

// The form a stored stamp is read back in, by its length; null for none.
const TimeStampFormat* ReadBackFormOf(std::string_view stamp);

// The time stamp text for `dateFormat` 1..4; empty for any other value.
std::string FormatTimeStamp(int dateFormat, const std::tm& when);

// A day of the calendar.
struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// The date a stored stamp names, a two-digit year read as 20yy unless that
// lies after the year of `today` (then 19yy); none when the text is of no
// known form or holds no valid month and day.
std::optional<CivilDate> TimeStampDate(std::string_view stamp, const std::tm& today);

// The age in days of a stored stamp on `today`; none when the text is of no
// known form or holds no valid month and day.
std::optional<int64_t> TimeStampAge(std::string_view stamp, const std::tm& today);

}  // namespace webdir
