// The commands of webdir-admin, the site owner's tool beside the CGI
// program: each takes what the command line gave it, reads the settings
// file and the record file the settings name, and writes through the same
// lower floors as the program, so that a line it writes is byte for byte
// the line the program would write, under the same locks.
//
// Each command prints its report to the console it is given and returns a
// Status: ok when done; a usage error (Usage) when the arguments make no
// sense; for check its findings (Warnings, Errors); otherwise what failed
// (a file that could not be read or written, a record file that is
// damaged, an entry not found, settings or input refused), which changed
// nothing unless the command says so. Finish turns the result into the
// tool's message and exit status. The commands reach the record file
// through `files`, so that tests can run them in-process over a file
// system that fails on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/status.h"
#include "store/file.h"
#include "store/record.h"

namespace webdir::admin {

// The exit statuses: 0 done, 1 failed, 2 a usage error; check's 0 clean,
// 1 warnings only, 2 errors.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kWarnings = 1;
inline constexpr int kErrors = 2;

// Where a command writes and what it reads from the person at the keyboard.
struct Console {
  std::ostream& out;
  std::ostream& err;
  // Reads one secret line after showing `prompt`, without echoing it on a
  // terminal; none at the end of the input.
  std::function<std::optional<std::string>(std::string_view prompt)> readSecret;
};

struct Context {
  Console& console;
  FileSystem& files = FileSystem::Posix();
  Clock clock = SystemNow;
};

// Writes the message of `result`, when it has one, as a line on `err`, and
// returns the exit status it stands for.
int Finish(const Status& result, std::ostream& err);

// Every command's first argument: a settings file, or the path of the CGI
// program, which names its settings file as the program finds it.
struct CheckOptions {
  std::string settings;
  bool quiet = false;  // only the findings
};
Status Check(const Context& context, const CheckOptions& options);

// A CSV cell a spreadsheet would take for a formula (see ShieldFormula in
// admin/csv.h) gets one more apostrophe in front; import takes it off.
enum class ExportFormat { Csv, Json, Vcard };
struct ExportOptions {
  std::string settings;
  ExportFormat format = ExportFormat::Csv;
  bool withPasswords = false;
  bool deleted = false;  // the deleted lines too, with a column that says which
  bool bom = false;      // a UTF-8 byte-order mark first (csv and json)
};
Status Export(const Context& context, const ExportOptions& options);

// The file is JSON when its first byte after blanks (and a byte-order
// mark) is '[' or '{', and must then have the shape Export writes; CSV
// otherwise.
enum class TextEncoding { Utf8, Windows1252, Latin1 };
struct ImportOptions {
  std::string settings;
  std::string csvPath;
  bool dryRun = false;
  // What the file's bytes are; a UTF-8 file with a text that is not valid
  // UTF-8 is refused whole. The others are converted to UTF-8 as read.
  TextEncoding encoding = TextEncoding::Utf8;
};
Status Import(const Context& context, const ImportOptions& options);

struct MigrateOptions {
  std::string oldSettings;
  std::string newSettings;
  bool dryRun = false;
  std::vector<std::string> drop;    // old fields that may go
  std::vector<std::string> rename;  // "OLD=NEW": an old field under a new name
  bool fromLatin1 = false;
  // NEW's text takes OLD's place once the file is rewritten, OLD kept as
  // OLD.previous; otherwise the owner puts it there.
  bool install = true;
};
Status Migrate(const Context& context, const MigrateOptions& options);

struct CompactOptions {
  std::string settings;
};
Status Compact(const Context& context, const CompactOptions& options);

// index: builds the search index beside the record file afresh, for a site
// whose settings say index = auto.
struct IndexOptions {
  std::string settings;
};
Status BuildIndex(const Context& context, const IndexOptions& options);

struct ListOptions {
  std::string settings;
  std::optional<int> newest;
  std::optional<std::string> match;
  std::optional<std::string> field;  // the field --match searches; all when none
};
Status List(const Context& context, const ListOptions& options);

struct DeleteOptions {
  std::string settings;
  std::vector<std::string> names;
  std::vector<int64_t> lines;
  bool yes = false;  // without it, only show what would be deleted
};
Status Delete(const Context& context, const DeleteOptions& options);

struct PasswdOptions {
  std::string settings;
  std::string name;
};
Status Passwd(const Context& context, const PasswdOptions& options);

// The entries that wait for approval (moderation on), each by its line
// in the pending file, counted from 1.
struct PendingOptions {
  std::string settings;
};
Status Pending(const Context& context, const PendingOptions& options);

// The pending entries approve or reject acts on: by name (it must name one
// pending entry), by line, or all of them.
struct PendingChoice {
  std::string settings;
  std::vector<std::string> names;
  std::vector<int64_t> lines;
  bool all = false;
};
// Adds each as the program's add adds an entry, numbered among the names
// live now, and takes it out of the pending file.
Status Approve(const Context& context, const PendingChoice& options);
// Takes each out of the pending file.
Status Reject(const Context& context, const PendingChoice& options);

struct MainPageOptions {
  std::string settings;
};
Status MainPage(const Context& context, const MainPageOptions& options);

}  // namespace webdir::admin
