// The writes of the tools: many lines added at once, and the whole file
// replaced with new lines (a file rewritten for new field widths).
#include <cerrno>

#include "store/record_file.h"

namespace webdir {

WriteResult RecordFile::AddLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  // One write of all the lines: AddLine appends its text and a line end,
  // syncs, and on failure cuts the file back to where it was.
  std::string bytes;
  bytes.reserve(lines.size() * static_cast<size_t>(layout_.LineSize()));
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) bytes.append(kLineEnd, kLineEndSize);
    bytes.append(lines[k]);
  }
  return AddLine(bytes);
}

Status RecordFile::ReplaceAll(const RecordLayout& layout, const std::vector<std::string>& lines) {
  // A file this run may not write is never rewritten.
  if (file_->ReadOnly() || (file_->Mode() & 0222U) == 0) {
    return Status::Failed(Status::Step::Write, EACCES, path_);
  }
  for (const std::string& line : lines) {
    // A line of another length would leave a file that is no whole number
    // of lines.
    if (line.size() != static_cast<size_t>(layout.recordWidth)) {
      return Status::Failed(Status::Step::Write, EINVAL, path_);
    }
  }
  // The real file is replaced, beside itself: a record path that is a link
  // stays one.
  std::string real;
  if (Status resolved = files_.ResolvePath(path_, &real); !resolved.ok()) return resolved;
  SignalHold hold;
  const size_t slash = real.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string sibling = real.substr(0, nameStart) + "." + real.substr(nameStart) + ".rewrite";
  std::unique_ptr<File> fresh;
  Status status = files_.CreateTruncated(sibling, file_->Mode(), &fresh);
  if (!status.ok()) return status;
  auto giveUp = [&](Status failed) {
    fresh.reset();
    // The old file is untouched; a sibling that cannot be removed is
    // emptied again by the next rewrite.
    (void)files_.Remove(sibling);
    return failed;
  };
  if (status = fresh->Lock(true); !status.ok()) return giveUp(status);
  constexpr size_t kFlushAt = 1 << 20;
  std::string out;
  int64_t written = 0;
  for (const std::string& line : lines) {
    out.append(line);
    out.append(kLineEnd, kLineEndSize);
    if (out.size() >= kFlushAt) {
      if (status = fresh->WriteAt(written, out); !status.ok()) return giveUp(status);
      written += static_cast<int64_t>(out.size());
      out.clear();
    }
  }
  if (status = fresh->WriteAt(written, out); !status.ok()) return giveUp(status);
  if (status = fresh->Sync(); !status.ok()) return giveUp(status);
  if (status = files_.Rename(sibling, real); !status.ok()) return giveUp(status);
  // The new file is in place and complete; a folder that cannot be synced
  // only leaves the rename less durable, which a power cut can undo to the
  // old file, itself whole.
  (void)files_.SyncFolderOf(real);
  file_ = std::move(fresh);  // closes the old file, whose waiters will reopen
  layout_ = layout;
  lineCount_ = static_cast<int64_t>(lines.size());
  return {};
}

}  // namespace webdir
