// LineBlocks: the fixed-width lines of the record file from one line on,
// handed out as blocks of whole lines read into one reused buffer (the
// scans of RecordFile::VisitLineBlocks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"
#include "store/read_buffer.h"
#include "store/record_format.h"

namespace webdir {

class RecordFile;

// Reads the lines `first` to LineCount()-1 in file order. Each read asks
// for the bytes up to the next multiple of `blockBytes` of the file, so
// that every read after the first starts on a page of the file and lands
// at an aligned place in the buffer, where the kernel copies fastest; the
// start of a line that such a read cuts off is carried over in front of
// the next read's bytes. Memory: one buffer of `blockBytes` and a line,
// whatever the file's size (a short file's scan touches only what it
// fills).
class LineBlocks {
 public:
  LineBlocks(const RecordFile& file, int64_t first, size_t blockBytes = kScanBlockBytes);

  // The next block: `*firstLine` is the number of its first line, `*bytes`
  // its `*size` bytes, a whole number of lines but at the end of the file
  // (where the file ends inside a line, that line's bytes are the last).
  // Valid until the next call. False at the end of the lines, at the end
  // of the file or at a read that failed (status() then tells it).
  bool Next(int64_t* firstLine, const char** bytes, size_t* size);
  // The read that failed, ok when none did.
  const Status& status() const { return status_; }

 private:
  const RecordFile& file_;
  int64_t lineSize_;
  int64_t lineCount_;
  size_t blockBytes_;  // a multiple of the page size, at least one line
  size_t head_;        // room before the read bytes for a carried line start
  ReadBuffer buffer_;
  int64_t offset_;       // the file offset of the next read
  int64_t end_;          // the end of line lineCount_-1
  int64_t nextLine_;     // the line that starts at buffer_.Data() + head_ - carried_
  size_t carried_ = 0;   // bytes of a line start kept from the last read
  size_t tail_ = 0;      // bytes of a line start the last block left, to carry
  size_t tailFrom_ = 0;  // where they stand in buffer_
  bool done_ = false;
  Status status_;
};

}  // namespace webdir
