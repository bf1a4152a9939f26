#include "store/line_scanner.h"

#include <algorithm>
#include <cstring>

#include "store/record_file.h"

namespace webdir {
namespace {

// A scan buffer no larger than what is left of the file needs (a small
// file's scan then stays in memory already at hand); it still grows if the
// file does.
size_t ScanBufferSize(int64_t fileSize, int64_t startOffset, size_t longestLine,
                      size_t bufferSize) {
  size_t size = std::max(bufferSize, longestLine + 1);
  const int64_t left = fileSize - startOffset;
  if (left >= 0 && static_cast<uint64_t>(left) < size) {
    size = std::max(static_cast<size_t>(left) + 1, longestLine + 1);
  }
  return size;
}

}  // namespace

LineScanner::LineScanner(const RecordFile& file, int64_t startOffset, size_t longestLine,
                         size_t bufferSize)
    : file_(file), fileOffset_(startOffset), longestLine_(longestLine) {
  // The size only bounds the buffer; unknown, the buffer has its full size.
  int64_t size = -1;
  if (!file.Size(&size).ok()) size = -1;
  buffer_.Reserve(ScanBufferSize(size, startOffset, longestLine, bufferSize));
}

bool LineScanner::Refill() {
  if (eof_) return false;
  // Keep the unfinished line, move it to the front, grow when it fills all.
  size_t kept = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.Data(), buffer_.Data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
  }
  if (end_ == buffer_.Capacity()) buffer_.Reserve(buffer_.Capacity() * 2, true);
  size_t got = 0;
  if (Status read =
          file_.ReadBytes(fileOffset_, buffer_.Data() + end_, buffer_.Capacity() - end_, &got);
      !read.ok()) {
    status_ = std::move(read);
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  fileOffset_ += static_cast<int64_t>(got);
  return true;
}

bool LineScanner::Next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.Data() + begin_;
    size_t pending = end_ - begin_;
    const void* lf = std::memchr(start, '\n', pending);
    if (skipping_) {
      // Drop the rest of a cut line up to its line end.
      begin_ = lf != nullptr
                   ? begin_ + static_cast<size_t>(static_cast<const char*>(lf) - start) + 1
                   : end_;
      skipping_ = lf == nullptr;
      if (skipping_ && !Refill()) return false;
      continue;
    }
    if (lf != nullptr) {
      size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
      begin_ += length + 1;
      if (length > 0 && start[length - 1] == '\r') --length;
      // Cut like a line whose end is not in the buffer yet.
      if (longestLine_ > 0) length = std::min(length, longestLine_);
      line = std::string_view(start, length);
      return true;
    }
    if (longestLine_ > 0 && pending > longestLine_) {
      line = std::string_view(start, longestLine_);
      begin_ = end_;
      skipping_ = true;
      return true;
    }
    if (!Refill()) {
      if (begin_ == end_) return false;
      // The last line of the file has no line end.
      line = std::string_view(buffer_.Data() + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
  }
}

}  // namespace webdir
