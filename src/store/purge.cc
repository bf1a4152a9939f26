#include "store/purge.h"

#include <cstdio>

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

// What the note beside the file says after a full pass on `today` over
// this very file (a file put in its place is passed again).
std::string PassNote(const RecordFile& file, const std::tm& today, const Settings& settings) {
  char text[96];
  std::snprintf(text, sizeof text, "expiry pass %04d-%02d-%02d days %d width %d file ",
                today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, settings.expiryDays,
                file.Layout().recordWidth);
  return text + file.Identity() + "\n";
}

}  // namespace

PurgeReport PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today) {
  SignalHold hold;  // the marks, the counter and their sync go together
  const RecordLayout& layout = file.Layout();
  const int stampField = layout.TimeStampField();
  PurgeReport report;
  bool counterUnread = false;
  int count = file.ReadDeletedCount(&counterUnread);
  if (counterUnread) {
    // A counter that could not be read is not overwritten with a guess;
    // the next run passes again.
    report.status = Status::Failed(Status::Step::Read, 0, file.Path());
    return report;
  }
  // An entry added today is already too old for a negative expiry, so such
  // a site passes on every run.
  const std::string note = PassNote(file, today, settings);
  if (settings.expiryDays < 0 || file.Identity().empty() || file.ReadNote() != note) {
    file.VisitLinesByOffset(1, [&](int64_t i, std::string_view line) {
      if (!LineIsLive(line)) return true;
      std::string_view stamp = FieldOf(line, layout, stampField);
      const TimeStampFormat* form = ReadBackFormOf(stamp);
      if (form != nullptr && form->fromEnd && report.dayNameNote.empty()) {
        report.dayNameNote = DayNameNote(stamp, today);
      }
      std::optional<int64_t> age = TimeStampAge(stamp, today);
      if (!age || *age <= settings.expiryDays) return true;
      if (Status marked = file.MarkDeleted(i); !marked.ok()) {
        report.status = std::move(marked);
        return false;
      }
      ++count;
      return true;
    });
    bool compacted = false;
    if (count >= settings.compactThreshold) {
      report.compaction = file.Compact();
      compacted = report.compaction.ok();
    }
    if (!compacted) KeepFirstFailure(report.status, file.WriteDeletedCount(count));
    KeepFirstFailure(report.status, file.Sync());
    // Remembered only when every mark reached the disk; otherwise the next
    // run passes again.
    // The note names the file as it is now: a compaction replaced it.
    if (report.status.ok() && settings.expiryDays > 0) {
      file.WriteNote(PassNote(file, today, settings));
    }
    return report;
  }
  // Nothing can have grown old since today's pass; the threshold rule
  // still holds for lines that deletes marked since.
  if (count >= settings.compactThreshold) {
    report.compaction = file.Compact();
    KeepFirstFailure(report.status, file.Sync());
  }
  return report;
}

bool PurgeDue(const RecordFile& file, const Settings& settings, const std::tm& today) {
  bool counterUnread = false;
  const int count = file.ReadDeletedCount(&counterUnread);
  return counterUnread || count >= settings.compactThreshold || settings.expiryDays < 0 ||
         file.Identity().empty() || file.ReadNote() != PassNote(file, today, settings);
}

bool ThresholdReached(const RecordFile& file, const Settings& settings) {
  const int count = file.ReadDeletedCount();
  return count > 0 && count >= settings.compactThreshold;
}

PurgeReport ApplyThresholdRule(RecordFile& file, const Settings& settings) {
  PurgeReport report;
  if (!ThresholdReached(file, settings)) return report;
  report.compaction = file.Compact();
  if (report.compaction.ok()) KeepFirstFailure(report.status, file.Sync());
  return report;
}

}  // namespace webdir
