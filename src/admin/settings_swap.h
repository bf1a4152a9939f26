// New settings put in the place of a site's settings file, as migrate puts
// them once the record file is rewritten for them, while it still holds the
// new record file's lock: no run locks that file before the settings of its
// widths stand.
//
// Prepare writes everything that can fail to write before anything the
// program reads has changed: beside the settings file (beside the file a
// link points to, so that a link stays one) the new text as ".NAME.new" and
// a copy of the old text as ".NAME.previous.new", each synced, each with the
// settings file's owner, group and mode. Install then only renames: the
// copy to NAME.previous, the new file over NAME, so that the path names the
// old settings or the new ones at every moment. What was prepared and not
// installed is removed when the object goes.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "admin/site.h"
#include "core/status.h"
#include "store/file.h"

namespace webdir::admin {

class SettingsSwap {
 public:
  explicit SettingsSwap(FileSystem& files) : files_(files) {}
  ~SettingsSwap() { RemovePrepared(); }
  SettingsSwap(const SettingsSwap&) = delete;
  SettingsSwap& operator=(const SettingsSwap&) = delete;

  // Prepares `newText` to replace the settings file of `site`, whose text
  // `site.bytes` becomes the previous file. False after telling `err` why;
  // nothing is left behind then.
  bool Prepare(const Site& site, std::string_view newText, std::ostream& err);
  // Puts the prepared files in place. On failure what is left of them goes;
  // the settings file is the old one.
  Status Install();

  // The settings file that is replaced, and where its old text is kept.
  const std::string& Path() const { return real_; }
  const std::string& PreviousPath() const { return previous_; }

 private:
  // Writes `text` to `path` afresh, synced, with the settings file's mode.
  Status WriteAfresh(const std::string& path, std::string_view text);
  void RemovePrepared();

  FileSystem& files_;
  std::string real_;          // the settings file, links resolved
  std::string incoming_;      // ".NAME.new": the new text
  std::string previousCopy_;  // ".NAME.previous.new": the old text
  std::string previous_;      // NAME.previous
  unsigned mode_ = 0600;
  Owner owner_;
  bool prepared_ = false;
};

// Whether the two paths name one file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace webdir::admin
