/*
 * Turns a path from the command line into a loaded Site and opens the record file that its
 * settings name. The loaders build on each other: LoadSite reads and parses, LoadUsableSite adds
 * the check of the settings, and LoadWritableSite adds that the record file exists. Problems
 * travel as a Status that carries its own message, and Finish turns the last one into text and an
 * exit code. The two open functions need a loaded Site, since they compare the record file with
 * its layout.
 */
#include "admin/site.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "admin/commands.h"
#include "ops/site.h"
#include "text/text.h"

namespace webdir::admin {

// The suffix test is case-sensitive and comes before any look at the disk, so a missing x.ini is
// still returned as given and its absence is reported by LoadSite.
std::string SettingsPathOf(const std::string& given) {
  const bool ini = given.size() >= 4 && given.compare(given.size() - 4, 4, ".ini") == 0;
  if (ini) return given;
  struct stat info {};
  if (::stat(given.c_str(), &info) == 0) {
    // Folders usually carry execute permission too, so the regular-file test keeps them from being
    // taken for programs; a folder is returned as given.
    const bool program = S_ISREG(info.st_mode) && ::access(given.c_str(), X_OK) == 0;
    if (!program) return given;
  }
  return SettingsPathFor(given);
}

std::ostream& Complain(std::ostream& err) { return err << "webdir-admin: "; }

Status Failure(Status::Kind kind, std::string_view text) {
  return Status::Outcome(kind, "webdir-admin: " + std::string(text));
}

Status ErrorAt(Status::Kind kind, std::string_view where, std::string_view text) {
  return Status::Outcome(kind, std::string(where) + ": error: " + std::string(text));
}

Status Told(Status::Kind kind) { return Status::Outcome(kind, ""); }

int Finish(const Status& result, std::ostream& err) {
  const std::string message = result.Describe();
  if (!message.empty()) {
    // A failed step on a file that no command put in its own words.
    if (result.step() != Status::Step::None && result.message().empty()) Complain(err);
    err << message << "\n";
  }
  // Without a default case, a compiler that warns about unhandled enumerators points here when a
  // kind is added. The kinds that break out share kFailed.
  switch (result.kind()) {
    case Status::Kind::Ok:
      return kDone;
    case Status::Kind::Usage:
      return kUsage;
    case Status::Kind::Warnings:
      return kWarnings;
    case Status::Kind::Errors:
      return kErrors;
    case Status::Kind::IoError:
    case Status::Kind::Corruption:
    case Status::Kind::NotFound:
    case Status::Kind::Refused:
      break;
  }
  return kFailed;
}

Status LoadSite(const std::string& given, Site& site) {
  // Clears what an earlier load left in the object, so after a failure the caller holds an empty
  // Site and not a stale one.
  site = Site{};
  SiteSettings read;
  if (Status loaded = LoadSiteSettings(SettingsPathOf(given), read, true);
      loaded.step() == Status::Step::Read) {
    // Opened but not read to its end (a folder): the tool shows what such
    // a file says, which is nothing.
    read.text.clear();
    // Settings and layout are derived again from the emptied text, so that they agree with the
    // bytes stored in the Site.
    ParseSettings(read.text, read.settings);
    read.layout = RecordLayout::From(read.settings);
  } else if (!loaded.ok()) {
    return Failure(
        loaded.kind() == Status::Kind::NotFound ? Status::Kind::NotFound : Status::Kind::IoError,
        "cannot read the settings file " + read.path + ": " + std::strerror(loaded.error()));
  }
  site.path = std::move(read.path);
  site.bytes = std::move(read.text);
  site.settings = std::move(read.settings);
  // Built from site.bytes because read.text has been moved from by now; mapping before the move or
  // from the old string would not describe the stored text.
  site.map = MapSettings(site.bytes);
  site.layout = read.layout;
  return {};
}

std::string WhereIn(const Site& site, int section, int place) {
  const SettingValue* value = site.map.Find(section, place);
  if (value == nullptr || value->line.number == 0) return site.path;
  return site.path + ":" + std::to_string(value->line.number);
}

Status LinesReadable(const Site& site) {
  const SettingsVerdict verdict = CheckSiteSettings(site.settings, SiteUse::Lines);
  if (verdict.ok()) return {};
  return ErrorAt(Status::Kind::Refused, WhereIn(site, 4, 1), verdict.reason);
}

Status SettingsUsable(const Site& site) {
  const SettingsVerdict verdict = CheckSiteSettings(site.settings, SiteUse::Forms);
  if (verdict.ok()) return {};
  // A field count out of range is blamed on place 0, anything else on place 1: a count of 2 gives
  // place 0.
  const int place = site.settings.fieldCount < 3 || site.settings.fieldCount > kMaxFields ? 0 : 1;
  return ErrorAt(Status::Kind::Refused, WhereIn(site, 4, place),
                 "the program refuses these settings: " + verdict.reason);
}

bool Exists(const std::string& path) {
  struct stat info {};
  // Since lstat does not follow links, a link whose target is gone still counts as existing. Any
  // failure of the call reads as absence, including a folder that may not be searched.
  return ::lstat(path.c_str(), &info) == 0;
}

Status LoadUsableSite(const std::string& given, Site& site) {
  if (Status loaded = LoadSite(given, site); !loaded.ok()) return loaded;
  return SettingsUsable(site);
}

Status LoadWritableSite(const std::string& given, Site& site) {
  if (Status loaded = LoadUsableSite(given, site); !loaded.ok()) return loaded;
  // Checked here because OpenForWriting would otherwise create the missing file, and a command
  // that expects entries would go on with an empty one.
  if (!Exists(site.settings.recordFilePath)) {
    return Failure(Status::Kind::NotFound,
                   "there is no record file " + site.settings.recordFilePath);
  }
  return {};
}

std::string NameKey(std::string_view name) {
  std::string key = SqueezeChar(name, ' ');
  for (char& c : key) c = LowerAscii(c);
  return key;
}

Owner OwnerOf(const std::string& path) {
  struct stat info {};
  // The default Owner has known false, which makes KeepOwner do nothing, so a file that cannot be
  // examined is not chowned to user 0.
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_uid, info.st_gid};
}

void KeepOwner(const std::string& path, const Owner& owner, std::ostream& err) {
  if (!owner.known) return;
  const Owner now = OwnerOf(path);
  // Leaving early when the owner already matches spares an unprivileged user a chown, and a
  // warning, that nothing calls for. A failed chown only warns, as the caller's work on the file
  // is already done.
  if (!now.known || (now.user == owner.user && now.group == owner.group)) return;
  if (::chown(path.c_str(), owner.user, owner.group) != 0) {
    Complain(err) << "warning: " << path << " now belongs to user " << now.user << ", group "
                  << now.group << ", and cannot be given back to user " << owner.user << ", group "
                  << owner.group << " (" << std::strerror(errno)
                  << "): make sure the web server's user may write it\n";
  }
}

Status OpenForWriting(RecordFile& file, const Site& site, const RequestTime& now, std::ostream& err,
                      bool exclusive) {
  // Two attempts are enough for a missing file: the first creates it and reports Created, the
  // second opens it. On success the caller's RecordFile stays open with its lock.
  for (int attempt = 0; attempt < 2; ++attempt) {
    OpenResult opened = file.Open(site.settings, exclusive, now);
    // Notes are told before the outcome is examined, so they appear even when this attempt ends in
    // a failure.
    for (const std::string& note : OpeningNotes(opened, file.Path())) {
      Complain(err) << note << "\n";
    }
    if (!opened.endMessage) return {};
    switch (*opened.endMessage) {
      case FileMessage::Created:
        Complain(err) << "created the record file " << file.Path() << "\n";
        continue;  // open the new file as any run would
      case FileMessage::Damaged:
        return Failure(Status::Kind::Corruption,
                       file.Path() + ": error: the record file is damaged: its length is not " +
                           "a whole number of lines of " + std::to_string(site.layout.LineSize()) +
                           " bytes (see webdir-admin check " + site.path + ")");
      default:
        return Failure(Status::Kind::IoError,
                       "cannot open the record file: " + opened.status.Describe());
    }
  }
  // Reached only when both attempts report Created, for instance because the file vanished in
  // between.
  return Failure(Status::Kind::IoError, "cannot open the record file " + file.Path());
}

Status OpenForReading(RecordFile& file, const Site& site) {
  // Export tests for this kind and treats it as a site without entries, so other failures must not
  // use it carelessly.
  if (!Exists(file.Path())) return Told(Status::Kind::NotFound);
  if (Status status = file.OpenAsItIs(false); !status.ok()) {
    return Failure(Status::Kind::IoError, "cannot open the record file: " + status.Describe());
  }
  const auto width = static_cast<size_t>(site.layout.recordWidth);
  // Three reads stand in for a full scan: with 10 lines they fetch records 0, 9 and 10. The first
  // two must have full width and the one past the end must be empty, which exposes leftover bytes.
  // Lines in between are not examined.
  EntryRecord first, last, past;
  Status read = file.ReadRecord(0, &first);
  if (read.ok()) read = file.ReadRecord(file.LineCount() - 1, &last);
  if (read.ok()) read = file.ReadRecord(file.LineCount(), &past);
  if (!read.ok()) return Failure(read.kind(), "cannot read the record file: " + read.Describe());
  const bool whole = file.LineCount() >= 1 && first.Text().size() == width &&
                     last.Text().size() == width && past.Text().empty();
  if (!whole) {
    return Failure(Status::Kind::Corruption,
                   file.Path() + ": error: the record file's lines are not lines of " +
                       std::to_string(site.layout.LineSize()) + " bytes, as the settings " +
                       site.path + " give (see webdir-admin check)");
  }
  return {};
}

int FieldByName(const Settings& settings, std::string_view name) {
  // Only the name asked for loses its star; the field names are compared as stored. If two fields
  // match, the lower index wins. Import's MapColumns reports -1 as an unknown column.
  if (!name.empty() && name[0] == '*') name.remove_prefix(1);
  for (int i = 0; i < settings.FieldsInRange(); ++i) {
    if (EqualsNoCase(settings.fieldNames[static_cast<size_t>(i)], name)) return i;
  }
  return -1;
}

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c == kLineBreakMark) {
      shown += " / ";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      shown.push_back('?');
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

}  // namespace webdir::admin
