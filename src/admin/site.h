// What every command of webdir-admin starts from: the settings file named
// on the command line (read, parsed and mapped line by line), and the
// record file it names, opened as the command needs it. Plus the small
// pieces the commands share: where a setting stands, a field by its name,
// a slot of a record line, a text fit for a terminal.
#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "config/settings_map.h"
#include "core/clock.h"
#include "core/status.h"
#include "store/record.h"
#include "store/record_file.h"

namespace webdir::admin {

// The settings file that `given` names: `given` itself when it ends in
// ".ini" or is a file that is not a program; otherwise (the CGI program's
// path, or a path ending in something else that names no file) the
// settings file the program reads, by SettingsPathFor.
std::string SettingsPathOf(const std::string& given);

struct Site {
  std::string path;   // the settings file
  std::string bytes;  // its contents
  Settings settings;
  SettingsMap map;
  RecordLayout layout;
};

// Reads the settings file that `given` names into `site`.
Status LoadSite(const std::string& given, Site& site);

// Starts a message of the tool on `err`: "webdir-admin: ".
std::ostream& Complain(std::ostream& err);
// A result of `kind` with a message of the tool: "webdir-admin: TEXT".
Status Failure(Status::Kind kind, std::string_view text);
// A result of `kind` with a finding: "WHERE: error: TEXT".
Status ErrorAt(Status::Kind kind, std::string_view where, std::string_view text);
// A result of `kind` whose reasons the command has told already (a list
// of problems, each where it was found).
Status Told(Status::Kind kind);

// "PATH:LINE" of the line that sets `place` of `section`, or "PATH" when
// the file has no such line.
std::string WhereIn(const Site& site, int section, int place);

// Whether the settings describe lines a record file can hold (the data
// model); otherwise why, at section 4. For commands that read or rewrite a
// file without serving the program's forms.
Status LinesReadable(const Site& site);
// Whether the program takes these settings (CheckDataModel and
// CheckFormsFit); otherwise why, naming the line of the widths.
Status SettingsUsable(const Site& site);

bool Exists(const std::string& path);

// What tells two entry names apart as the program's name lookup does:
// spaces squeezed, letters A-Z as a-z.
std::string NameKey(std::string_view name);

// The site of a command that serves the program's forms or entries:
// settings the program takes.
Status LoadUsableSite(const std::string& given, Site& site);
// The site of a command that writes the record file: settings the program
// takes, naming a record file that is there.
Status LoadWritableSite(const std::string& given, Site& site);

// Who owns a file. A file replaced through a sibling (a compaction, a
// rewrite) belongs to whoever made the sibling; the owner is put back so
// that the web server's user may still write it.
struct Owner {
  bool known = false;
  uid_t user = 0;
  gid_t group = 0;
};
Owner OwnerOf(const std::string& path);
// Gives `path` back to `owner` when it now belongs to someone else; tells
// `err` when that cannot be done.
void KeepOwner(const std::string& path, const Owner& owner, std::ostream& err);

// Opens the record file for writing as the program opens it for a request,
// under the exclusive lock (or, for a command that plans its writes first,
// the shared one): created with its header line when missing, a change or
// an add cut off half-way taken back, a damaged file refused. What the
// opening made or put right is told on `err`.
Status OpenForWriting(RecordFile& file, const Site& site, const RequestTime& now, std::ostream& err,
                      bool exclusive = true);

// Opens an existing record file as it stands under a shared lock, and
// checks that its lines are those of the settings. A missing file is
// created by nobody: NotFound, with no message.
Status OpenForReading(RecordFile& file, const Site& site);

// The index of the field named `name` (ignoring ASCII letter case and a
// leading '*'), or -1.
int FieldByName(const Settings& settings, std::string_view name);

// A stored text as a terminal line: the line break mark as " / ", other
// control bytes as '?'.
std::string Printable(std::string_view text);

}  // namespace webdir::admin
