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
  // Diagnostic text about time stamps of the day-name form, one piece per
  // entry looked at, for the front door to pass on.
  std::string diagnostics;
  // The first write that failed (a mark, the counter, the sync), if any.
  Status status;
  // Why the compaction could not be made, when it was due; the counter was
  // stored instead.
  Status compaction;
};

PurgeReport PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today);

}  // namespace webdir
