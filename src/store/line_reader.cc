#include "store/line_reader.h"

#include <algorithm>

#include "store/read_buffer.h"
#include "store/record_file.h"

namespace webdir {
namespace {

// Lines asked for by number are read up front up to this many bytes in
// all; more are mapped when they make up at least 1/kMapShare of the file,
// since a mapping costs memory for every page touched. Lines spread thinly
// over a large file are read one by one.
constexpr int64_t kReadUpFrontBudget = 1 << 20;
constexpr int64_t kMapShare = 8;
// One read of lines by number covers neighbours up to a scan block, and
// skips at most kReadGap bytes of lines not asked for.
constexpr int64_t kReadGap = 1 << 12;

}  // namespace

LineReader::LineReader(const RecordFile& file, const std::vector<int32_t>& lines) : file_(file) {
  // Without the size, each line is read on its own, as ReadRecord reads it.
  if (!file.Size(&size_).ok()) size_ = -1;
  const int64_t lineSize = file.Layout().LineSize();
  if (size_ <= 0 || lines.empty()) return;
  const int64_t bytes = static_cast<int64_t>(lines.size()) * lineSize;
  if (bytes <= kReadUpFrontBudget) {
    ReadUpFront(lines);
    return;
  }
  if (bytes < size_ / kMapShare) return;
  map_ = file.file_->Map(size_);
}

LineReader::~LineReader() {
  if (map_ != nullptr) file_.file_->Unmap(map_, size_);
}

void LineReader::ReadUpFront(std::vector<int32_t> lines) {
  const RecordLayout& layout = file_.Layout();
  const int64_t lineSize = layout.LineSize();
  constexpr auto kReadBlock = static_cast<int64_t>(kScanBlockBytes);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  // A line before the file is empty without a read (Line() says so); held
  // here it would start a read from before the file and empty its
  // neighbours with it.
  lines.erase(lines.begin(), std::lower_bound(lines.begin(), lines.end(), 0));
  held_.reserve(lines.size());
  starts_.reserve(lines.size() + 1);
  text_.reserve(lines.size() * static_cast<size_t>(lineSize));
  ReadBuffer block;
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
      block.Reserve(static_cast<size_t>(to - from));
      size_t read = 0;
      KeepFirstFailure(file_.ReadBytes(from, block.Data(), static_cast<size_t>(to - from), &read));
      got = static_cast<int64_t>(read);
    }
    for (size_t k = first; k <= last; ++k) {
      held_.push_back(lines[k]);
      starts_.push_back(text_.size());
      const int64_t at = layout.LineOffset(lines[k]) - from;
      // A line past the end of the file (or of what could be read) is empty.
      if (lines[k] >= 0 && at < got) text_.append(LineText(block.Data() + at, got - at, layout));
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
    EntryRecord record;
    KeepFirstFailure(file_.ReadRecord(i, &record));
    single_ = record.Text();
    return single_;
  }
  if (i < 0 || offset >= size_) return {};
  single_.resize(static_cast<size_t>(layout.LineSize()));
  size_t got = 0;
  KeepFirstFailure(file_.ReadBytes(offset, single_.data(), single_.size(), &got));
  return got > 0 ? LineText(single_.data(), static_cast<int64_t>(got), layout) : std::string_view();
}

void LineReader::KeepFirstFailure(Status status) {
  if (status_.ok()) status_ = std::move(status);
}

}  // namespace webdir
