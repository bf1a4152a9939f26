// The writes of the tools: many lines added at once, and the whole file
// replaced with new lines (a file rewritten for new field widths).
#include <cerrno>

#include "store/record_file.h"

namespace webdir {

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
  }
  return status;
}

}  // namespace webdir
