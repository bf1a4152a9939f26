// PieceWriter: fills a new file front to back in pieces of about a
// mebibyte; the rewrites of the record file (compaction, a file replaced
// with new lines) write their new file with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"
#include "store/file.h"

namespace webdir {

class PieceWriter {
 public:
  explicit PieceWriter(File& file) : file_(file) { out_.reserve(kFlushAt + (1 << 16)); }

  // Adds `bytes` after what was appended before; writes once a piece is full.
  Status Append(std::string_view bytes) {
    out_.append(bytes);
    return out_.size() >= kFlushAt ? Flush() : Status();
  }
  // Writes what is held; the rewrite calls it once more at the end. The disk
  // starts on what is written every few megabytes, so that the final sync
  // waits for little more than the last of them.
  Status Flush();

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  static constexpr int64_t kWritebackEvery = int64_t{8} << 20;
  File& file_;
  std::string out_;
  int64_t written_ = 0;
  int64_t writebackFrom_ = 0;
};

}  // namespace webdir
