/*
 * Writes time stamps from one table of forms, and turns stored ones back into a date and an age in
 * days. Writing picks a row by the settings value, but reading picks it by the stamp's length
 * alone, since a stamp does not carry its format number. The row's positions then say where the
 * digits stand.
 */
#include "store/time_stamp.h"

#include "text/text.h"

namespace webdir {
namespace {

// The read-back lengths 10, 13 to 15, 17 and 18 do not overlap, so row order does not matter; a
// new form needs lengths of its own.
constexpr TimeStampFormat kFormats[] = {
    // format, pattern,             length, read back, from end, month, day, year, digits
    {1, "%m/%d/%Y", 10, 10, 10, false, 0, 3, 6, 4},            // 12/31/2024
    {2, "%a, %m/%d/%y", 13, 13, 15, true, 8, 5, 2, 2},         // Tue, 12/31/24
    {3, "%m/%d/%Y, %I:%M", 17, 17, 17, false, 0, 3, 6, 4},     // 12/31/2024, 09:30
    {4, "%m/%d/%y, %I:%M %p", 18, 18, 18, false, 0, 3, 6, 2},  // 12/31/24, 09:30 PM
};

// Days since 1970-01-01 of a proleptic Gregorian date; months and days past
// their ends roll over into the next month.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years run from March, so a leap day comes last: 1 March is day 0 and 29 February day 365.
  year -= month <= 2 ? 1 : 0;
  // Rounds down for negative years too: year -1 falls in era -1 as its year 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

const TimeStampFormat* FindTimeStampFormat(int dateFormat) {
  for (const TimeStampFormat& format : kFormats) {
    if (format.dateFormat == dateFormat) return &format;
  }
  return nullptr;
}

const TimeStampFormat* ReadBackFormOf(std::string_view stamp) {
  for (const TimeStampFormat& format : kFormats) {
    const auto length = static_cast<int>(stamp.size());
    if (length >= format.shortestRead && length <= format.longestRead) return &format;
  }
  return nullptr;
}

std::string FormatTimeStamp(int dateFormat, const std::tm& when) {
  const TimeStampFormat* format = FindTimeStampFormat(dateFormat);
  if (format == nullptr) return "";
  char text[64];
  size_t length = std::strftime(text, sizeof text, format->pattern, &when);
  return std::string(text, length);
}

std::optional<CivilDate> TimeStampDate(std::string_view stamp, const std::tm& today) {
  const TimeStampFormat* format = ReadBackFormOf(stamp);
  if (format == nullptr) return std::nullopt;
  auto number = [&](int at, int count) {
    // In "Tue, 12/31/24" the month is at 13 - 8 = 5; a longer day name shifts the start but not
    // the distance from the end.
    const size_t from =
        format->fromEnd ? stamp.size() - static_cast<size_t>(at) : static_cast<size_t>(at);
    return ParseInt(stamp.substr(from, static_cast<size_t>(count)));
  };
  CivilDate date{.year = number(format->yearAt, format->yearDigits),
                 .month = number(format->monthAt, 2),
                 .day = number(format->dayAt, 2)};
  // ParseInt gives 0 where no digits stand, so text of a matching length but without a date ends
  // here.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  if (format->yearDigits == 2) {
    const int thisYear = today.tm_year + 1900;
    // With today in 2024, "24" gives 2024 and "25" gives 1925.
    const int century = thisYear / 100 * 100;
    date.year = century + date.year > thisYear ? century - 100 + date.year : century + date.year;
  }
  return date;
}

std::optional<int64_t> TimeStampAge(std::string_view stamp, const std::tm& today) {
  const std::optional<CivilDate> date = TimeStampDate(stamp, today);
  if (!date) return std::nullopt;
  // Negative for a stamp dated after today.
  return DaysFromCivil(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday) -
         DaysFromCivil(date->year, date->month, date->day);
}

}  // namespace webdir
