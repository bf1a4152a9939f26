// Expiry of old entries and the threshold rule, run at the start of a
// request under the exclusive lock, when they are due. They print nothing: what there is to
// report comes back.
//
// PurgeExpired marks deleted every live entry whose time stamp is more than
// expiryDays days old, wherever it stands in the file (a change rewrites an
// entry in place with a new stamp, so the file is not in age order). An
// entry whose stamp is empty, of no known form or no valid date is kept.
// Ages are whole days, so one full pass a calendar day is enough: a note
// beside the record file remembers the day (and the expiry, the record
// width and which file it was) of the last full pass, and later runs that
// day skip it. (A negative expiry makes every entry old at once: such a
// site passes on every run. A file edited in place by hand on the day of a
// pass is passed again the next day.) Then it
// stores the deleted-line counter, or compacts the file once the counter
// reaches compactThreshold.
//
// ApplyThresholdRule is the threshold rule alone, for sites whose entries do
// not expire: once the counter reaches compactThreshold (and counts at
// least one line) the file is compacted.
#pragma once

#include <ctime>
#include <string>

#include "config/settings.h"
#include "core/clock.h"
#include "core/status.h"
#include "store/record_file.h"

namespace webdir {

struct PurgeReport {
  // A diagnostic about the first time stamp of the day-name form looked
  // at, for the webmaster's log; empty when there was none.
  std::string dayNameNote;
  // The first step that failed (the counter's read, a read of the pass, a
  // mark, the counter, the sync), if any.
  Status status;
  // Why the compaction could not be made, when it was due.
  Status compaction;
};

PurgeReport PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today);

// Whether PurgeExpired would do anything now: no full pass is noted for a
// day that has not ended yet, the counter has reached the threshold, or it
// cannot be read. Needs any lock (the note is written only under the
// exclusive one), so that a run that only reads takes the exclusive lock
// only when it is due; asks the clock, not the time zone.
bool PurgeDue(const RecordFile& file, const Settings& settings, const RequestTime& now);

// Whether ApplyThresholdRule would compact: the counter has reached the
// threshold (a counter that cannot be read has not). Needs any lock.
bool ThresholdReached(const RecordFile& file, const Settings& settings);

PurgeReport ApplyThresholdRule(RecordFile& file, const Settings& settings);

}  // namespace webdir
