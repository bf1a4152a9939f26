// Expiry of old entries and compaction of the record file.
//
// PurgeExpired marks deleted the live entries at the front of the file whose
// time stamp is older than expiryDays, stopping at the first entry that is
// young enough (entries are appended, so the file is in time order) or whose
// time stamp cannot be read. It then stores the new deleted-line counter, or
// compacts the file once the counter reaches compactThreshold.
//
// Compact writes the live lines, in order, after the header line (its
// counter set to 0) into a sibling file of the same mode, syncs it and
// renames it over the record file, so the record file is at every moment
// either the old file or the new one. The run keeps its exclusive lock: the
// sibling is locked before the rename and becomes the run's open file.
#pragma once

#include <ctime>

#include "config/settings.h"
#include "store/record_file.h"
#include "text/sink.h"

namespace webdir {

// The age in days of a time stamp text (any of the four forms) on `today`;
// false when the text is of no known form or holds no valid month and day.
// Two-digit years are 20yy, or 19yy when 20yy lies after today's year.
bool TimeStampAge(std::string_view stamp, const std::tm& today, int64_t& age);

// Runs the purge and the threshold rule; diagnostic lines for time stamps of
// the day-name form go to `page`. Needs the exclusive lock.
void PurgeExpired(RecordFile& file, const Settings& settings, const std::tm& today, TextSink& page);

// Rewrites the file without its deleted lines (see above). A file without
// deleted lines is left as it is. False when the new file could not be made;
// the old file is then untouched.
bool Compact(RecordFile& file);

}  // namespace webdir
