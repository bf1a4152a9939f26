// The entries that wait for the directory owner's approval, kept in
// ".NAME.pending" beside the record file (NAME the record file's name):
// lines of the record file's format, each the record width and a CR LF,
// in the order they came, without a header line. A pending line holds the
// name as it was given, not yet numbered: it is numbered among the live
// names when it is approved. No page reads this file.
//
// It goes through the one door of the siblings (store/sibling_files.h):
// never a link or anything but a regular file, written whole (mode 0600)
// by a sibling renamed over it. Callers hold the record file's exclusive
// lock for every write, and any lock for a read, so that the file and the
// record file change together.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "store/file.h"
#include "store/record.h"
#include "store/sibling_files.h"

namespace webdir {

class PendingEntries {
 public:
  PendingEntries(const std::string& recordPath, const RecordLayout& layout, FileSystem& files)
      : siblings_(recordPath, files), layout_(layout) {}

  std::string Path() const { return siblings_.PathOf(kPendingSuffix); }

  // Every whole line, without its line end; none when there is no file.
  // Bytes after the last whole line (a line of another width) are not
  // handed out.
  Status Read(std::vector<std::string>* lines) const;
  // Adds `line` (the record width) after the others.
  Status Append(std::string_view line) const;
  // Makes `lines` the whole file; none removes it.
  Status ReplaceAll(const std::vector<std::string>& lines) const;

  // Drops every line whose time stamp is more than `expiryDays` days old on
  // `today`, as the record file's expiry does; `*dropped` counts them.
  Status Expire(int expiryDays, const std::tm& today, int* dropped) const;

 private:
  SiblingFiles siblings_;
  const RecordLayout& layout_;
};

}  // namespace webdir
