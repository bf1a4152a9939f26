// The rewrites of the record file, each a new file synced and renamed over
// the old one: the compaction, and the whole file replaced with new lines
// (a file rewritten for new field widths); and the tools' many lines added
// at once.
#include <cerrno>

#include "store/piece_writer.h"
#include "store/record_file.h"
#include "store/signal_hold.h"

namespace webdir {

// A file this run may not write is never rewritten: opened for reading
// only, or without a write bit for anyone (even when root could write it).
bool RecordFile::MayRewrite() const { return !file_->ReadOnly() && (file_->Mode() & 0222U) != 0; }

Status RecordFile::ReplaceFile(std::string_view suffix,
                               const std::function<Status(PieceWriter&)>& fill) {
  if (!MayRewrite()) return Status::Refused(Status::Step::Write, EACCES, path_);
  // The real file is replaced, beside itself: a record path that is a link
  // stays one.
  std::string real;
  if (Status resolved = files_.ResolvePath(path_, &real); !resolved.ok()) return resolved;
  SignalHold hold;
  const size_t slash = real.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string sibling =
      real.substr(0, nameStart) + "." + real.substr(nameStart) + std::string(suffix);
  std::unique_ptr<File> fresh;
  Status status = files_.CreateTruncated(sibling, file_->Mode(), &fresh);
  if (!status.ok()) return status;
  // The run keeps its exclusive lock: the new file is locked before it
  // takes the old one's place.
  status = fresh->Lock(true);
  if (status.ok()) {
    PieceWriter out(*fresh);
    status = fill(out);
    if (status.ok()) status = out.Flush();
  }
  if (status.ok()) status = fresh->Sync();
  if (status.ok()) status = files_.Rename(sibling, real);
  if (!status.ok()) {
    fresh.reset();
    // The old file is untouched; a sibling that cannot be removed is
    // emptied again by the next rewrite.
    (void)files_.Remove(sibling);
    return status;
  }
  // The new file is in place and complete; a folder that cannot be synced
  // only leaves the rename less durable, which a power cut can undo to the
  // old file, itself whole.
  (void)files_.SyncFolderOf(real);
  file_ = std::move(fresh);  // closes the old file, whose waiters will reopen
  headKnown_ = false;
  return {};
}

Status RecordFile::Compact() {
  if (!MayRewrite()) return Status::Refused(Status::Step::Write, EACCES, path_);
  // The scans go by line ends; every other read takes line i at i * (W + 2).
  // The two agree when every line the scan hands out is W bytes and there
  // are as many as the length holds: then each took its W + 2 bytes. In any
  // other file (a stray line end, a lost CR or LF) the scan could drop a
  // deleted line or keep the bytes of two lines as one: it is not rewritten.
  int64_t size = 0;
  if (Status sized = Size(&size); !sized.ok()) return sized;
  const int64_t lines = size / layout_.LineSize();
  const auto width = static_cast<size_t>(layout_.recordWidth);
  // A line of another length, unless a read that failed cut it short.
  auto misplaced = [&](const LineScanner& scanner) {
    return scanner.status().ok() ? Status::Corruption(Status::Step::Read, path_) : scanner.status();
  };
  // Is there anything to remove?
  bool anyDeleted = false;
  {
    LineScanner scanner = ScanFrom(1);
    std::string_view line;
    int64_t scanned = 0;
    while (!anyDeleted && scanner.Next(line)) {
      if (line.size() != width) return misplaced(scanner);
      anyDeleted = !LineIsLive(line);
      ++scanned;
    }
    if (!scanner.status().ok()) return scanner.status();
    if (!anyDeleted && (scanned != lines - 1 || size % layout_.LineSize() != 0)) {
      return misplaced(scanner);
    }
  }
  // Nothing moves; only the counter is set back to 0.
  if (!anyDeleted) return WriteDeletedCount(0);

  int64_t liveLines = 1;
  std::vector<int64_t> dropped;  // the lines it leaves out, for the index
  Status status = ReplaceFile(".compact", [&](PieceWriter& out) {
    // The header line as it is, with its counter written as 0.
    std::string header(static_cast<size_t>(layout_.LineSize()), '\0');
    size_t got = 0;
    if (Status read = file_->ReadAt(0, header.data(), header.size(), &got); !read.ok()) {
      return read;
    }
    if (got != header.size()) return Status::Corruption(Status::Step::Read, path_);
    header[0] = '0';
    if (header.size() > 1) header[1] = kFieldEndMark;
    Status written = out.Append(header);
    LineScanner scanner = ScanFrom(1);
    std::string_view line;
    int64_t scanned = 0;
    while (written.ok() && scanner.Next(line)) {
      if (line.size() != width) return misplaced(scanner);
      ++scanned;
      if (!LineIsLive(line)) {
        if (index_ != nullptr) dropped.push_back(scanned);
        continue;
      }
      ++liveLines;
      written = out.Append(line);
      if (written.ok()) written = out.Append(std::string_view(kLineEnd, kLineEndSize));
    }
    // A read that failed ended the scan early: the lines after it would be
    // lost with the old file.
    if (written.ok() && !scanner.status().ok()) return scanner.status();
    if (written.ok() && (scanned != lines - 1 || size % layout_.LineSize() != 0)) {
      return misplaced(scanner);
    }
    return written;
  });
  if (status.ok()) {
    lineCount_ = liveLines;
    // The rows of the dropped lines went when they were marked (those a
    // batch marked just now go first); only their ids are noted.
    UpdateIndex([&](SearchIndex& index) {
      Status changed;
      for (const auto& [line, old] : batchRemovals_) {
        if (changed.ok()) changed = index.RemoveLine(line, old, layout_);
      }
      if (changed.ok()) changed = index.DropLines(dropped);
      return changed;
    });
    batchRemovals_.clear();
  }
  return status;
}

WriteResult RecordFile::AddLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  // One write of all the lines, synced, and on failure cut back to where
  // the file was, as an add.
  std::string bytes;
  bytes.reserve(lines.size() * static_cast<size_t>(layout_.LineSize()));
  for (const std::string& line : lines) {
    bytes.append(line);
    bytes.append(kLineEnd, kLineEndSize);
  }
  return AppendLines(bytes);
}

Status RecordFile::ReplaceAll(const RecordLayout& layout, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // A line of another length would leave a file that is no whole number
    // of lines.
    if (line.size() != static_cast<size_t>(layout.recordWidth)) {
      return Status::Refused(Status::Step::Write, EINVAL, path_);
    }
  }
  Status status = ReplaceFile(".rewrite", [&](PieceWriter& out) {
    Status written;
    for (size_t k = 0; written.ok() && k < lines.size(); ++k) {
      written = out.Append(lines[k]);
      if (written.ok()) written = out.Append(std::string_view(kLineEnd, kLineEndSize));
    }
    return written;
  });
  if (status.ok()) {
    layout_ = layout;
    lineCount_ = static_cast<int64_t>(lines.size());
    // Every line may have moved or changed: the index is made anew. One
    // that cannot be made is left out, and the file is scanned.
    if (indexWanted_ && (index_ != nullptr || LiveEntries() >= indexMin_)) (void)BuildIndex();
  }
  return status;
}

}  // namespace webdir
