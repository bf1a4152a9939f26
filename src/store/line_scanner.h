// LineScanner: the lines of the record file one after another from an
// offset, split at their line ends (a scan by line ends, as the checks of
// a damaged file and the compaction read it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/status.h"
#include "store/read_buffer.h"
#include "store/record_format.h"

namespace webdir {

class RecordFile;

// Reads lines one after another from an offset through a large buffer; each
// line is handed out as a view without its line end (LF, and a CR before
// it), valid until the next call. No allocation per line. With `longestLine`
// set, a longer line is handed out cut to that many bytes (the rest of it is
// skipped), so a damaged file without line ends cannot grow the buffer.
class LineScanner {
 public:
  LineScanner(const RecordFile& file, int64_t startOffset, size_t longestLine = 0,
              size_t bufferSize = kScanBlockBytes);

  // The next line, or false at the end of the file or at a read that
  // failed (the bytes before it come out as a last line).
  bool Next(std::string_view& line);
  // The read that ended the scan, ok when it ran to the end of the file: a
  // caller that rewrites the file from the scan must not take the lines it
  // got for all of them.
  const Status& status() const { return status_; }

 private:
  bool Refill();

  const RecordFile& file_;
  int64_t fileOffset_;  // file offset of buffer_[end_]
  ReadBuffer buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  size_t longestLine_;
  bool skipping_ = false;  // inside the rest of a line that was cut
  Status status_;          // the read that failed
};

}  // namespace webdir
