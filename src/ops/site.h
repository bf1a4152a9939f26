// Opening a site, as both doors open it: its settings file read and
// parsed, the checks the program makes of the settings before it serves
// anything, and, once the record file is opened under the lock the run
// needs (RecordFile::Open), one wording for what the opening put right.
// The program serves its request between the checks and the opening; the
// tool opens the file as the command needs it.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"
#include "core/status.h"
#include "store/record.h"
#include "store/record_file.h"

namespace webdir {

struct SiteSettings {
  std::string path;  // the settings file
  Settings settings;
  RecordLayout layout;
  SettingsFileVersion version;  // of the file read
  std::string text;             // its bytes, when asked for
};

// Reads the settings file at `path` into `site` (its bytes too with
// `keepText`). A file that cannot be opened or read: the failed step with
// its errno (NotFound when nothing is there).
Status LoadSiteSettings(const std::string& path, SiteSettings& site, bool keepText = false);

// What a site is opened for: a record file's lines (read or rewritten
// without serving the forms), or the program's forms and entries.
enum class SiteUse { Lines, Forms };

struct SettingsVerdict {
  enum class Refusal { None, DataModel, Forms };
  Refusal refusal = Refusal::None;
  std::string reason;  // why, when refused
  bool ok() const { return refusal == Refusal::None; }
};

// Whether the program takes `settings` for `use`: lines a record file can
// hold (CheckDataModel) and, for the forms, forms that fit their fields
// (CheckFormsFit).
SettingsVerdict CheckSiteSettings(const Settings& settings, SiteUse use);

// What the opening of the record file at `path` put right, each a line for
// the log: a change or an add cut off half-way taken back, a counter reset.
std::vector<std::string> OpeningNotes(const OpenResult& opened, const std::string& path);

}  // namespace webdir
