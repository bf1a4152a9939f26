#include "store/record_file.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace webdir {

EntryRecord RecordFile::ReadRecord(int64_t i) const {
  int64_t offset = layout_.LineOffset(i);
  int64_t size = file_.Size();
  if (i < 0 || offset >= size) return EntryRecord();
  // Fields lie within the first W bytes, so a line is never read past its
  // W + 2 bytes, even in a damaged file whose line end went missing.
  std::string line(static_cast<size_t>(layout_.LineSize()), '\0');
  int64_t got = file_.ReadAt(offset, line.data(), line.size());
  line.resize(got < 0 ? 0 : static_cast<size_t>(got));
  size_t lf = line.find('\n');
  if (lf != std::string::npos) line.resize(lf);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return EntryRecord(std::move(line));
}

char RecordFile::FirstByteOf(int64_t i) const {
  char byte = 0;
  if (file_.ReadAt(layout_.LineOffset(i), &byte, 1) != 1) return 0;
  return byte;
}

int RecordFile::ReadDeletedCount() const {
  char head[kCounterBytes] = {};
  int64_t got = file_.ReadAt(0, head, sizeof head);
  if (got < 0) got = 0;
  std::string_view text(head, static_cast<size_t>(got));
  size_t mark = text.find(kFieldEndMark);
  if (mark != std::string_view::npos) text = text.substr(0, mark);
  return ParseInt(UpToNul(text));
}

bool RecordFile::WriteDeletedCount(int count) {
  std::string text = std::to_string(count);
  text.push_back(kFieldEndMark);
  return file_.WriteAt(0, text);
}

bool RecordFile::AppendLine(std::string_view line) {
  int64_t size = file_.Size();
  if (size < 0) return false;
  std::string bytes;
  bytes.reserve(line.size() + kLineEndSize);
  bytes.append(line);
  bytes.append(kLineEnd, kLineEndSize);
  if (file_.WriteAt(size, bytes)) return true;
  file_.Truncate(size);  // take back any part of the line that reached the disk
  return false;
}

bool RecordFile::OverwriteLine(int64_t i, std::string_view line) {
  const int64_t offset = layout_.LineOffset(i);
  std::string old(line.size(), '\0');
  if (file_.ReadAt(offset, old.data(), old.size()) != static_cast<int64_t>(old.size())) {
    return false;
  }
  if (file_.WriteAt(offset, line)) return true;
  // Put back whatever part of the new line reached the file; those bytes lie
  // where the failed write could still write.
  file_.WriteAt(offset, old);
  return false;
}

bool RecordFile::MarkDeleted(int64_t i) {
  return file_.WriteAt(layout_.LineOffset(i), std::string_view(&kDeletedMark, 1));
}

bool RecordFile::RestoreFirstByte(int64_t i, char byte) {
  return file_.WriteAt(layout_.LineOffset(i), std::string_view(&byte, 1));
}

LineScanner::LineScanner(const PosixFile& file, int64_t startOffset, size_t longestLine,
                         size_t bufferSize)
    : file_(file),
      fileOffset_(startOffset),
      buffer_(std::max(bufferSize, longestLine + 1)),
      longestLine_(longestLine) {}

bool LineScanner::Refill() {
  if (eof_) return false;
  // Keep the unfinished line, move it to the front, grow when it fills all.
  size_t kept = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  int64_t got = file_.ReadAt(fileOffset_, buffer_.data() + end_, buffer_.size() - end_);
  if (got <= 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  fileOffset_ += got;
  return true;
}

bool LineScanner::Next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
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
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
  }
}

}  // namespace webdir
