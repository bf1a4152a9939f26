#include "store/purge.h"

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

}  // namespace

PurgeReport PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today) {
  const RecordLayout& layout = file.Layout();
  const int stampField = layout.TimeStampField();
  PurgeReport report;
  int count = file.ReadDeletedCount();
  file.VisitLinesByOffset(1, [&](int64_t i, std::string_view line) {
    if (!LineIsLive(line)) return true;
    std::string_view stamp = FieldOf(line, layout, stampField);
    const TimeStampFormat* form = ReadBackFormOf(stamp);
    if (form != nullptr && form->fromEnd && report.dayNameNote.empty()) {
      report.dayNameNote = DayNameNote(stamp, today);
    }
    std::optional<int64_t> age = TimeStampAge(stamp, today);
    if (!age || *age <= settings.expiryDays) return false;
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
  return report;
}

}  // namespace webdir
