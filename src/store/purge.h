// Expiry of old entries and the threshold rule.
//
// PurgeExpired marks deleted the live entries at the front of the file whose
// time stamp is older than expiryDays, stopping at the first entry that is
// young enough (entries are appended, so the file is in time order) or whose
// time stamp cannot be read. It then stores the new deleted-line counter, or
// compacts the file once the counter reaches compactThreshold. Needs the
// exclusive lock. It prints nothing: what there is to report comes back.
#pragma once

#include <ctime>
#include <string>

#include "config/settings.h"
#include "store/record_file.h"
#include "store/status.h"

namespace webdir {

struct PurgeReport {
  // A diagnostic about the first time stamp of the day-name form looked
  // at, for the webmaster's log; empty when there was none.
  std::string dayNameNote;
  // The first write that failed (a mark, the counter, the sync), if any.
  Status status;
  // Why the compaction could not be made, when it was due; the counter was
  // stored instead.
  Status compaction;
};

PurgeReport PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today);

}  // namespace webdir
