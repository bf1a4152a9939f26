#include "store/purge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "text/text.h"

namespace webdir {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date; months and days past
// their ends roll over into the next month.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int Number(std::string_view text, size_t from, size_t count) {
  return ParseInt(text.substr(from, count));
}

// The number formed by the time stamp's last two bytes.
int LastTwo(std::string_view stamp) { return Number(stamp, stamp.size() - 2, 2); }

}  // namespace

bool TimeStampAge(std::string_view stamp, const std::tm& today, int64_t& age) {
  int month = 0;
  int day = 0;
  int year = 0;
  bool twoDigitYear = false;
  switch (stamp.size()) {
    case 10:
    case 17:
      month = Number(stamp, 0, 2);
      day = Number(stamp, 3, 2);
      year = Number(stamp, 6, 4);
      break;
    case 13:
    case 14:
    case 15:
      month = Number(stamp, stamp.size() - 8, 2);
      day = Number(stamp, stamp.size() - 5, 2);
      year = LastTwo(stamp);
      twoDigitYear = true;
      break;
    case 18:
      month = Number(stamp, 0, 2);
      day = Number(stamp, 3, 2);
      year = Number(stamp, 6, 2);
      twoDigitYear = true;
      break;
    default:
      return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const int thisYear = today.tm_year + 1900;
  if (twoDigitYear) {
    int century = thisYear / 100 * 100;
    year = century + year > thisYear ? century - 100 + year : century + year;
  }
  age = DaysFromCivil(thisYear, today.tm_mon + 1, today.tm_mday) - DaysFromCivil(year, month, day);
  return true;
}

void PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today,
                  TextSink& page) {
  const RecordLayout& layout = file.Layout();
  const int stampField = layout.TimeStampField();
  const int64_t lineSize = layout.LineSize();
  int count = file.ReadDeletedCount();
  // Line i is read where it starts, at i * (W + 2), and marked there, so a
  // stray line end inside a line never shifts which line is marked. The
  // lines are read a block at a time.
  const int64_t perBlock = std::max<int64_t>(1, (1 << 18) / lineSize);
  std::string block;
  int64_t blockFirst = 0;
  int64_t blockLines = 0;
  for (int64_t i = 1; i < file.LineCount(); ++i) {
    if (i >= blockFirst + blockLines) {
      blockFirst = i;
      blockLines = std::min(perBlock, file.LineCount() - i);
      block.resize(static_cast<size_t>(blockLines * lineSize));
      int64_t got = file.File().ReadAt(layout.LineOffset(i), block.data(), block.size());
      if (got <= 0) break;
      block.resize(static_cast<size_t>(got));
    }
    const auto start = static_cast<size_t>((i - blockFirst) * lineSize);
    if (start >= block.size()) break;
    std::string_view line =
        LineText(block.data() + start, static_cast<int64_t>(block.size() - start), layout);
    if (!LineIsLive(line)) continue;
    std::string_view stamp = FieldOf(line, layout, stampField);
    if (stamp.size() >= 13 && stamp.size() <= 15) {
      page << "\natoi(TimeStamp.Right(2))=" << LastTwo(stamp)
           << "(CurrentTime.GetYear() - CurrentTime.GetYear() / 100 * 100)="
           << (today.tm_year + 1900) % 100;
    }
    int64_t age = 0;
    if (!TimeStampAge(stamp, today, age) || age <= settings.expiryDays) break;
    if (!file.MarkDeleted(i)) break;
    ++count;
  }
  if (count < settings.compactThreshold || !Compact(file)) {
    file.WriteDeletedCount(count);
  }
  file.Sync();
}

bool Compact(RecordFile& file) {
  const RecordLayout& layout = file.Layout();
  PosixFile& old = file.File();
  // Is there anything to remove?
  bool anyDeleted = false;
  {
    LineScanner scanner(old, layout.LineOffset(1));
    std::string_view line;
    while (!anyDeleted && scanner.Next(line)) anyDeleted = !LineIsLive(line);
  }
  if (!anyDeleted) {
    // Nothing moves; only the counter is set back to 0.
    return file.WriteDeletedCount(0);
  }

  const std::string& path = file.Path();
  size_t slash = path.rfind('/');
  std::string sibling = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                        path.substr(slash == std::string::npos ? 0 : slash + 1) + ".compact";
  PosixFile fresh;
  if (!fresh.CreateTruncated(sibling, old.Mode()) || !fresh.Lock(true)) return false;

  // The header line as it is, with its counter written as 0.
  std::string header(static_cast<size_t>(layout.LineSize()), '\0');
  if (old.ReadAt(0, header.data(), header.size()) != static_cast<int64_t>(header.size())) {
    return false;
  }
  header[0] = '0';
  if (header.size() > 1) header[1] = kFieldEndMark;

  constexpr size_t kFlushAt = 1 << 20;
  std::string out;
  out.reserve(kFlushAt + static_cast<size_t>(layout.LineSize()) + header.size());
  out.append(header);
  int64_t written = 0;
  int64_t liveLines = 1;
  bool ok = true;
  LineScanner scanner(old, layout.LineOffset(1));
  std::string_view line;
  while (ok && scanner.Next(line)) {
    if (!LineIsLive(line)) continue;
    // A line of another length (a stray line end inside a line) would leave
    // a file that is no whole number of lines: keep the old file instead.
    ok = line.size() == static_cast<size_t>(layout.recordWidth);
    ++liveLines;
    out.append(line);
    out.append(kLineEnd, kLineEndSize);
    if (out.size() >= kFlushAt) {
      ok = ok && fresh.WriteAt(written, out);
      written += static_cast<int64_t>(out.size());
      out.clear();
    }
  }
  ok = ok && fresh.WriteAt(written, out) && fresh.Sync();
  if (!ok || std::rename(sibling.c_str(), path.c_str()) != 0) {
    std::remove(sibling.c_str());
    return false;
  }
  SyncDirectoryOf(path);
  old = std::move(fresh);  // closes the old file, whose waiters will reopen
  file.SetLineCount(liveLines);
  return true;
}

}  // namespace webdir
