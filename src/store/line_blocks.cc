#include "store/line_blocks.h"

#include <algorithm>
#include <cstring>

#include "store/record_file.h"

namespace webdir {
namespace {

constexpr size_t kPageBytes = 4096;

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

LineBlocks::LineBlocks(const RecordFile& file, int64_t first, size_t blockBytes)
    : file_(file),
      lineSize_(file.Layout().LineSize()),
      lineCount_(file.LineCount()),
      blockBytes_(RoundUp(std::max(blockBytes, static_cast<size_t>(lineSize_)), kPageBytes)),
      head_(RoundUp(static_cast<size_t>(lineSize_), ReadBuffer::kAlignment)),
      offset_(file.Layout().LineOffset(std::max<int64_t>(first, 0))),
      end_(file.Layout().LineOffset(lineCount_)),
      nextLine_(std::max<int64_t>(first, 0)) {
  if (offset_ >= end_) {
    done_ = true;
    return;
  }
  // No read asks for more than a block, nor for more than the lines hold.
  buffer_.Reserve(head_ + std::min(blockBytes_, static_cast<size_t>(end_ - offset_)));
}

bool LineBlocks::Next(int64_t* firstLine, const char** bytes, size_t* size) {
  // A reader with nothing to read never reserved its buffer.
  if (done_) return false;
  char* const into = buffer_.Data() + head_;
  while (!done_) {
    if (tail_ > 0) {
      // The start of a line the last read cut off goes right before the
      // bytes of the next read.
      std::memmove(into - tail_, buffer_.Data() + tailFrom_, tail_);
    }
    carried_ = tail_;
    tail_ = 0;
    if (offset_ >= end_) break;
    const auto want = static_cast<size_t>(std::min<int64_t>(
        static_cast<int64_t>(blockBytes_) - offset_ % static_cast<int64_t>(blockBytes_),
        end_ - offset_));
    size_t got = 0;
    if (Status read = file_.ReadBytes(offset_, into, want, &got); !read.ok()) {
      status_ = std::move(read);
      break;
    }
    offset_ += static_cast<int64_t>(got);
    const char* start = into - carried_;
    const size_t held = carried_ + got;
    size_t whole = held / static_cast<size_t>(lineSize_) * static_cast<size_t>(lineSize_);
    if (got < want) {
      // The file ends here, maybe inside a line: that line comes out last.
      done_ = true;
      whole = held;
    } else {
      tail_ = held - whole;
      tailFrom_ = static_cast<size_t>(start - buffer_.Data()) + whole;
    }
    if (whole == 0) continue;  // a first read that ends inside its first line
    *firstLine = nextLine_;
    *bytes = start;
    *size = whole;
    nextLine_ += static_cast<int64_t>(whole) / lineSize_;
    return true;
  }
  done_ = true;
  return false;
}

}  // namespace webdir
