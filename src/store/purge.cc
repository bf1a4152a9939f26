#include "store/purge.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "store/time_stamp.h"
#include "text/sink.h"
#include "text/text.h"

namespace webdir {
namespace {

// The diagnostic for a stamp of the day-name form: the year its last two
// bytes give beside this year's last two digits.
std::string DayNameNote(std::string_view stamp, const std::tm& today) {
  StringSink note;
  note << "atoi(TimeStamp.Right(2))=" << ParseInt(stamp.substr(stamp.size() - 2))
       << "(CurrentTime.GetYear() - CurrentTime.GetYear() / 100 * 100)="
       << (today.tm_year + 1900) % 100;
  return note.Text();
}

void KeepFirstFailure(Status& kept, Status status) {
  if (kept.ok()) kept = std::move(status);
}

// The first second after the local day `today` (its next midnight).
std::time_t EndOfDay(const std::tm& today) {
  std::tm midnight{};
  midnight.tm_year = today.tm_year;
  midnight.tm_mon = today.tm_mon;
  midnight.tm_mday = today.tm_mday + 1;
  midnight.tm_isdst = -1;
  return std::mktime(&midnight);
}

// What the note says of the pass beyond its day and its end: the expiry,
// the record width and which file (a file put in its place is passed again).
std::string PassTerms(const RecordFile& file, const Settings& settings) {
  char text[64];
  std::snprintf(text, sizeof text, " days %d width %d file ", settings.expiryDays,
                file.Layout().recordWidth);
  return text + file.Identity();
}

constexpr std::string_view kNoteStart = "expiry pass ";
constexpr std::string_view kNoteEnd = " until ";
constexpr size_t kDateLength = 10;  // YYYY-MM-DD

// What the note beside the file says after a full pass on `today` over this
// very file: the day, the pass's terms, and the second the day ends, so
// that a later run can tell whether the day is over from the clock alone,
// without the time zone.
std::string PassNote(const RecordFile& file, const std::tm& today, const Settings& settings) {
  char day[40];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", today.tm_year + 1900, today.tm_mon + 1,
                today.tm_mday);
  return std::string(kNoteStart) + day + PassTerms(file, settings) + std::string(kNoteEnd) +
         std::to_string(static_cast<long long>(EndOfDay(today))) + "\n";
}

// Whether `note` is a pass under these terms whose day has not ended at `now`.
bool NoteHolds(std::string_view note, const std::string& terms, std::time_t now) {
  if (note.substr(0, kNoteStart.size()) != kNoteStart) return false;
  note.remove_prefix(kNoteStart.size());
  if (note.size() < kDateLength) return false;
  note.remove_prefix(kDateLength);
  if (note.substr(0, terms.size()) != terms) return false;
  note.remove_prefix(terms.size());
  if (note.substr(0, kNoteEnd.size()) != kNoteEnd) return false;
  note.remove_prefix(kNoteEnd.size());
  const size_t end = note.find('\n');
  if (end == std::string_view::npos || end == 0 || end + 1 != note.size()) return false;
  long long until = 0;
  for (char c : note.substr(0, end)) {
    if (c < '0' || c > '9' || until > (1LL << 50)) return false;
    until = until * 10 + (c - '0');
  }
  return static_cast<long long>(now) < until;
}

}  // namespace

PurgeReport PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today) {
  RecordFile::Batch batch(file);  // the marks, the counter and their sync go together
  const RecordLayout& layout = file.Layout();
  const int stampField = layout.TimeStampField();
  PurgeReport report;
  int count = 0;
  if (Status read = file.ReadDeletedCount(&count); !read.ok()) {
    // A counter that could not be read is not overwritten with a guess;
    // the next run passes again.
    report.status = std::move(read);
    return report;
  }
  // An entry added today is already too old for a negative expiry, so such
  // a site passes on every run.
  const std::string note = PassNote(file, today, settings);
  if (settings.expiryDays < 0 || file.Identity().empty() || file.ReadNote() != note) {
    const Status scanned = file.VisitLinesByOffset(1, [&](int64_t i, std::string_view line) {
      if (!LineIsLive(line)) return true;
      std::string_view stamp = FieldOf(line, layout, stampField);
      const TimeStampFormat* form = ReadBackFormOf(stamp);
      if (form != nullptr && form->fromEnd && report.dayNameNote.empty()) {
        report.dayNameNote = DayNameNote(stamp, today);
      }
      std::optional<int64_t> age = TimeStampAge(stamp, today);
      if (!age || *age <= settings.expiryDays) return true;
      if (Status marked = batch.MarkDeleted(i); !marked.ok()) {
        report.status = std::move(marked);
        return false;
      }
      ++count;
      return true;
    });
    // The marks made before a read that failed are counted and kept; the
    // pass is not whole, so no note says it was.
    KeepFirstFailure(report.status, scanned);
    bool compacted = false;
    if (count >= settings.compactThreshold) {
      report.compaction = batch.Compact();
      compacted = report.compaction.ok();
    }
    if (!compacted) KeepFirstFailure(report.status, batch.StoreDeletedCount(count));
    KeepFirstFailure(report.status, batch.Commit());
    // Remembered only when every line was read and every mark reached the
    // disk; otherwise the next run passes again.
    // The note names the file as it is now: a compaction replaced it.
    if (report.status.ok() && settings.expiryDays > 0) {
      file.WriteNote(PassNote(file, today, settings));
    }
    return report;
  }
  // Nothing can have grown old since today's pass; the threshold rule
  // still holds for lines that deletes marked since.
  if (count >= settings.compactThreshold) {
    report.compaction = batch.Compact();
    KeepFirstFailure(report.status, batch.Commit());
  }
  return report;
}

bool PurgeDue(const RecordFile& file, const Settings& settings, const RequestTime& now) {
  int count = 0;
  const bool counterUnread = !file.ReadDeletedCount(&count).ok();
  return counterUnread || count >= settings.compactThreshold || settings.expiryDays < 0 ||
         file.Identity().empty() ||
         !NoteHolds(file.ReadNote(), PassTerms(file, settings), now.Epoch());
}

bool ThresholdReached(const RecordFile& file, const Settings& settings) {
  int count = 0;
  // A counter that cannot be read reaches nothing; the next run reads it again.
  if (!file.ReadDeletedCount(&count).ok()) return false;
  return count > 0 && count >= settings.compactThreshold;
}

PurgeReport ApplyThresholdRule(RecordFile& file, const Settings& settings) {
  PurgeReport report;
  if (!ThresholdReached(file, settings)) return report;
  RecordFile::Batch batch(file);
  report.compaction = batch.Compact();
  if (report.compaction.ok()) KeepFirstFailure(report.status, batch.Commit());
  return report;
}

}  // namespace webdir
