/*
 * Loads a site's settings, checks them for the use at hand, and words what opening the record file
 * put right.
 */
#include "ops/site.h"

namespace webdir {

Status LoadSiteSettings(const std::string& path, SiteSettings& site, bool keepText) {
  site.path = path;
  // A reused `site` starts again from defaults, so no earlier settings mix with this file's.
  site.settings = Settings();
  site.text.clear();
  if (Status loaded =
          LoadSettings(path, site.settings, &site.version, keepText ? &site.text : nullptr);
      !loaded.ok()) {
    return loaded;
  }
  // Derived from the settings just read, so it follows a successful load; a failed one leaves
  // `layout` as it was.
  site.layout = RecordLayout::From(site.settings);
  return {};
}

SettingsVerdict CheckSiteSettings(const Settings& settings, SiteUse use) {
  // Checked for both uses and first, so settings that fail both checks are refused as DataModel.
  if (Status refused = CheckDataModel(settings); !refused.ok()) {
    return {SettingsVerdict::Refusal::DataModel, refused.Describe()};
  }
  if (use == SiteUse::Forms) {
    if (std::string reason = CheckFormsFit(settings); !reason.empty()) {
      return {SettingsVerdict::Refusal::Forms, std::move(reason)};
    }
  }
  return {};
}

std::vector<std::string> OpeningNotes(const OpenResult& opened, const std::string& path) {
  std::vector<std::string> notes;
  if (!opened.repairs.empty()) {
    notes.push_back("the record file " + path + " was repaired at opening: " + opened.repairs);
  }
  if (!opened.indexNote.empty()) notes.push_back(opened.indexNote);
  if (opened.counterReset) {
    notes.push_back("the header line of " + path +
                    " did not start with a digit; its counter was reset");
  }
  return notes;
}

}  // namespace webdir
