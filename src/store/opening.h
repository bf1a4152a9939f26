// Opening the record file at the start of a run: open or create it, take the
// run's lock, create a fresh file when it is missing or shorter than one
// line, refuse one whose length is not a whole number of lines, and repair a
// header line that does not start with a digit.
//
// Locking: the run holds a flock on the file from here to its end, exclusive
// when it may write, shared when it only reads. A reader that finds it must
// write (creation, counter repair) starts again with the exclusive lock. A
// run that got its lock checks that the path still names the file it locked
// (a compaction replaces the file) and opens it again if not.
#pragma once

#include <ctime>
#include <optional>

#include "config/settings.h"
#include "core/types.h"
#include "store/record_file.h"

namespace webdir {

struct OpenResult {
  // Set when the run must end with this message: CannotOpen (status 1),
  // Created or Damaged (status 0).
  std::optional<FileMessage> endMessage;
  // The header line did not start with a digit and its counter was reset.
  bool counterReset = false;
};

// Exit status of a run that ends on `message`.
inline int ExitStatusFor(FileMessage message) { return message == FileMessage::CannotOpen ? 1 : 0; }

// `now` stamps the header line of a file this run creates.
OpenResult OpenRecordFile(RecordFile& file, const Settings& settings, bool exclusive,
                          const RequestTime& now);

}  // namespace webdir
