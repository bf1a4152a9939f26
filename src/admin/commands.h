// The commands of webdir-admin, the site owner's tool beside the CGI
// program: each takes what the command line gave it, reads the settings
// file and the record file the settings name, and writes through the same
// lower floors as the program, so that a line it writes is byte for byte
// the line the program would write, under the same locks.
//
// Each command returns its exit status: kDone, kFailed (a file could not
// be read or written, or the command found problems and changed nothing),
// or kUsage (the arguments make no sense). Check has statuses of its own
// (kClean, kWarnings, kErrors). The commands print to the console they are
// given and reach the record file through `files`, so that tests can run
// them in-process over a file system that fails on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "store/file.h"
#include "store/record.h"

namespace webdir::admin {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

inline constexpr int kClean = 0;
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

// Every command's first argument: a settings file, or the path of the CGI
// program, which names its settings file as the program finds it.
struct CheckOptions {
  std::string settings;
  bool quiet = false;  // only the findings
};
int Check(const Context& context, const CheckOptions& options);

enum class ExportFormat { Csv, Json, Vcard };
struct ExportOptions {
  std::string settings;
  ExportFormat format = ExportFormat::Csv;
  bool withPasswords = false;
  bool deleted = false;  // the deleted lines too, with a column that says which
};
int Export(const Context& context, const ExportOptions& options);

struct ImportOptions {
  std::string settings;
  std::string csvPath;
  bool dryRun = false;
};
int Import(const Context& context, const ImportOptions& options);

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
int Migrate(const Context& context, const MigrateOptions& options);

struct CompactOptions {
  std::string settings;
};
int Compact(const Context& context, const CompactOptions& options);

struct ListOptions {
  std::string settings;
  std::optional<int> newest;
  std::optional<std::string> match;
  std::optional<std::string> field;  // the field --match searches; all when none
};
int List(const Context& context, const ListOptions& options);

struct DeleteOptions {
  std::string settings;
  std::vector<std::string> names;
  std::vector<int64_t> lines;
  bool yes = false;  // without it, only show what would be deleted
};
int Delete(const Context& context, const DeleteOptions& options);

struct PasswdOptions {
  std::string settings;
  std::string name;
};
int Passwd(const Context& context, const PasswdOptions& options);

struct MainPageOptions {
  std::string settings;
};
int MainPage(const Context& context, const MainPageOptions& options);

}  // namespace webdir::admin
