#include "store/record_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace webdir {

std::string_view LineText(const char* at, int64_t available, const RecordLayout& layout) {
  size_t length = static_cast<size_t>(std::min<int64_t>(available, layout.LineSize()));
  if (const void* lf = std::memchr(at, '\n', length)) {
    length = static_cast<size_t>(static_cast<const char*>(lf) - at);
  }
  if (length > 0 && at[length - 1] == '\r') --length;
  return std::string_view(at, length);
}

EntryRecord RecordFile::ReadRecord(int64_t i) const {
  int64_t offset = layout_.LineOffset(i);
  int64_t size = file_.Size();
  if (i < 0 || offset >= size) return EntryRecord();
  // Fields lie within the first W bytes, so a line is never read past its
  // W + 2 bytes, even in a damaged file whose line end went missing.
  std::string bytes(static_cast<size_t>(layout_.LineSize()), '\0');
  int64_t got = file_.ReadAt(offset, bytes.data(), bytes.size());
  return EntryRecord(std::string(LineText(bytes.data(), std::max<int64_t>(got, 0), layout_)));
}

namespace {

// Lines read up front at most this many bytes in all; more go through a
// mapping of the file.
constexpr int64_t kReadUpFrontBudget = 1 << 20;
// More lines are mapped when they make up at least this share of the file.
constexpr int64_t kMapShare = 8;
// One read covers neighbouring lines up to this many bytes, and skips at
// most kReadGap bytes of lines not asked for.
constexpr int64_t kReadBlock = 1 << 18;
constexpr int64_t kReadGap = 1 << 12;

}  // namespace

LineReader::LineReader(const RecordFile& file, const std::vector<int32_t>& lines) : file_(file) {
  size_ = file.File().Size();
  const int64_t lineSize = file.Layout().LineSize();
  if (size_ <= 0 || lines.empty()) return;
  const int64_t bytes = static_cast<int64_t>(lines.size()) * lineSize;
  if (bytes <= kReadUpFrontBudget) {
    ReadUpFront(lines);
    return;
  }
  // A mapping costs memory for every page touched, so it is taken only when
  // the lines make up a good part of the file; lines spread thinly over a
  // large file are read one by one.
  if (bytes < size_ / kMapShare) return;
  void* map = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_SHARED,
                     file.File().Descriptor(), 0);
  if (map != MAP_FAILED) map_ = static_cast<const char*>(map);
}

LineReader::~LineReader() {
  if (map_ != nullptr) ::munmap(const_cast<char*>(map_), static_cast<size_t>(size_));
}

void LineReader::ReadUpFront(std::vector<int32_t> lines) {
  const RecordLayout& layout = file_.Layout();
  const int64_t lineSize = layout.LineSize();
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  held_.reserve(lines.size());
  starts_.reserve(lines.size() + 1);
  text_.reserve(lines.size() * static_cast<size_t>(lineSize));
  std::string block;
  for (size_t first = 0; first < lines.size();) {
    // Neighbouring lines share one read.
    size_t last = first;
    while (last + 1 < lines.size() &&
           layout.LineOffset(lines[last + 1]) - layout.LineOffset(lines[last]) <=
               kReadGap + lineSize &&
           layout.LineOffset(lines[last + 1]) + lineSize - layout.LineOffset(lines[first]) <=
               kReadBlock) {
      ++last;
    }
    const int64_t from = layout.LineOffset(lines[first]);
    int64_t got = 0;
    if (lines[first] >= 0 && from < size_) {
      const int64_t to = std::min(layout.LineOffset(lines[last]) + lineSize, size_);
      block.resize(static_cast<size_t>(to - from));
      got = std::max<int64_t>(file_.File().ReadAt(from, block.data(), block.size()), 0);
    }
    for (size_t k = first; k <= last; ++k) {
      held_.push_back(lines[k]);
      starts_.push_back(text_.size());
      const int64_t at = layout.LineOffset(lines[k]) - from;
      // A line past the end of the file (or of what could be read) is empty.
      if (lines[k] >= 0 && at < got) text_.append(LineText(block.data() + at, got - at, layout));
    }
    first = last + 1;
  }
  starts_.push_back(text_.size());
}

void LineReader::Prefetch(int32_t i) const {
  // Lines asked for in sorted order lie all over the mapping; fetching ahead
  // hides the wait for memory.
  if (map_ == nullptr || i < 0) return;
  const int64_t offset = file_.Layout().LineOffset(i);
  const int64_t end = std::min(offset + file_.Layout().LineSize(), size_);
  for (int64_t at = offset; at < end; at += 64) __builtin_prefetch(map_ + at);
}

std::string_view LineReader::Line(int32_t i) {
  const RecordLayout& layout = file_.Layout();
  if (map_ != nullptr) {
    const int64_t offset = layout.LineOffset(i);
    if (i < 0 || offset >= size_) return {};
    return LineText(map_ + offset, size_ - offset, layout);
  }
  auto held = std::lower_bound(held_.begin(), held_.end(), i);
  if (held != held_.end() && *held == i) {
    size_t k = static_cast<size_t>(held - held_.begin());
    return std::string_view(text_).substr(starts_[k], starts_[k + 1] - starts_[k]);
  }
  // On its own, as ReadRecord reads it.
  const int64_t offset = layout.LineOffset(i);
  if (size_ <= 0) {
    single_ = file_.ReadRecord(i).Text();
    return single_;
  }
  if (i < 0 || offset >= size_) return {};
  single_.resize(static_cast<size_t>(layout.LineSize()));
  const int64_t got = file_.File().ReadAt(offset, single_.data(), single_.size());
  return got > 0 ? LineText(single_.data(), got, layout) : std::string_view();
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

namespace {

// A scan buffer no larger than what is left of the file needs (a small
// file's scan then stays in memory already at hand); it still grows if the
// file does.
size_t ScanBufferSize(const PosixFile& file, int64_t startOffset, size_t longestLine,
                      size_t bufferSize) {
  size_t size = std::max(bufferSize, longestLine + 1);
  const int64_t left = file.Size() - startOffset;
  if (left >= 0 && static_cast<uint64_t>(left) < size) {
    size = std::max(static_cast<size_t>(left) + 1, longestLine + 1);
  }
  return size;
}

}  // namespace

LineScanner::LineScanner(const PosixFile& file, int64_t startOffset, size_t longestLine,
                         size_t bufferSize)
    : file_(file),
      fileOffset_(startOffset),
      capacity_(ScanBufferSize(file, startOffset, longestLine, bufferSize)),
      longestLine_(longestLine) {
  buffer_.reset(new char[capacity_]);
}

bool LineScanner::Refill() {
  if (eof_) return false;
  // Keep the unfinished line, move it to the front, grow when it fills all.
  size_t kept = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
  }
  if (end_ == capacity_) {
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  int64_t got = file_.ReadAt(fileOffset_, buffer_.get() + end_, capacity_ - end_);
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
    const char* start = buffer_.get() + begin_;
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
      line = std::string_view(buffer_.get() + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
  }
}

}  // namespace webdir
