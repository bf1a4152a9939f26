/*
 * Handles the waiting lines as one list: Append and Expire read it, change it in memory and pass
 * it to ReplaceAll. A failed read ends either of them before anything is written.
 */
#include "store/pending_entries.h"

#include "store/record_format.h"
#include "store/time_stamp.h"

namespace webdir {

Status PendingEntries::Read(std::vector<std::string>* lines) const {
  lines->clear();
  std::string text;
  if (Status read = siblings_.Read(kPendingSuffix, &text); !read.ok()) return read;
  const auto width = static_cast<size_t>(layout_.recordWidth);
  const auto lineSize = static_cast<size_t>(layout_.LineSize());
  // If lines take 102 bytes, a text of 250 gives two, and the last 46 bytes are left out.
  for (size_t start = 0; width > 0 && start + lineSize <= text.size(); start += lineSize) {
    if (text.compare(start + width, 2, "\r\n") != 0) break;  // not a file of this width
    lines->push_back(text.substr(start, width));
  }
  return {};
}

Status PendingEntries::Append(std::string_view line) const {
  std::vector<std::string> lines;
  if (Status read = Read(&lines); !read.ok()) return read;
  lines.emplace_back(line);
  return ReplaceAll(lines);
}

Status PendingEntries::ReplaceAll(const std::vector<std::string>& lines) const {
  if (lines.empty()) {
    Status removed = siblings_.Remove(kPendingSuffix);
    return removed.kind() == Status::Kind::NotFound ? Status() : removed;
  }
  std::string text;
  // Lines are neither padded nor cut here; one of another width would put those after it out of
  // step for Read.
  for (const std::string& line : lines) text += line + "\r\n";
  return siblings_.Replace(kPendingSuffix, kPendingNextSuffix, text);
}

Status PendingEntries::Expire(int expiryDays, const std::tm& today, int* dropped) const {
  *dropped = 0;
  std::vector<std::string> lines;
  if (Status read = Read(&lines); !read.ok() || lines.empty()) return read;
  std::vector<std::string> kept;
  for (std::string& line : lines) {
    const std::optional<int64_t> age =
        TimeStampAge(FieldOf(line, layout_, layout_.TimeStampField()), today);
    // With 30 days, age 30 stays and 31 goes. A line whose age can't be told stays too, but a
    // negative `expiryDays` drops every line.
    if (expiryDays >= 0 && (!age || *age <= expiryDays)) {
      kept.push_back(std::move(line));
    } else {
      ++*dropped;
    }
  }
  // With nothing dropped the file isn't rewritten; with nothing kept, ReplaceAll removes it.
  return *dropped == 0 ? Status() : ReplaceAll(kept);
}

}  // namespace webdir
