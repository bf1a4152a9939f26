// webdir-admin: the site owner's tool for a webdir installation. The
// command line, its help and the terminal live here; the commands live in
// admin/commands.h.
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "admin/commands.h"

#ifdef WEBDIR_TEST_CLOCK
#include "core/test_clock.h"
#endif

#ifndef WEBDIR_VERSION
#error "WEBDIR_VERSION must name the project's version"
#endif

namespace {

using namespace webdir::admin;
using webdir::Status;

// Turns a command line into one call of a command and that command's result into an exit status. A
// table holds, for each subcommand, one function that binds its options and one that runs it; both
// work on a single Bound, which parsing fills and the run function then reads. Run binds the whole
// table first, parses, builds the console and clock context, and runs the subcommand that was
// parsed. Conclude then weighs the returned Status against the state of standard output. The order
// matters: options are bound before parsing, and text choices become enums only after it.
constexpr const char* kSettingsHelp =
    "the settings file, or the CGI program's path (its settings file is then found as the "
    "program finds it: its name up to the first '.', plus .ini)";

// The machine's clock; in the test build, the time WEBDIR_TEST_NOW fixes.
std::time_t Now() {
#ifdef WEBDIR_TEST_CLOCK
  // An empty result falls through to the machine's clock, so a test build without a fixed time
  // still runs.
  if (const std::optional<std::time_t> fixed = webdir::FixedTestTime()) return *fixed;
#endif
  return webdir::SystemNow();
}

// One line from standard input without its line end; none at its end.
std::optional<std::string> ReadLine() {
  std::string line;
  // getline fails only when there is nothing left to read: a last line without a line end is still
  // returned, and an empty line comes back as an empty string, not as none.
  if (!std::getline(std::cin, line)) return std::nullopt;
  // Input with CR LF line ends would otherwise leave a CR at the end of the secret: "abc\r\n"
  // gives "abc". Only one CR is taken off.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// One line typed on the terminal with the echo off.
std::optional<std::string> ReadHidden(std::string_view prompt) {
  // The prompt goes to standard error, so it stays visible and out of the data when standard
  // output is redirected.
  std::cerr << prompt << std::flush;
  termios saved{};
  // This fails when standard input is no terminal; `saved` then holds no real settings, and
  // `hidden` keeps them from being applied below.
  const bool hidden = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hidden) {
    // The change is made on a copy, as `saved` must stay untouched to be put back after the read.
    termios quiet = saved;
    // Only the echo is cleared. The terminal still collects whole lines, so backspace works as
    // usual while typing.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::optional<std::string> line = ReadLine();
  // Restored before the result is looked at, so the end of the input also leaves the terminal
  // echoing again. TCSAFLUSH discards input not yet read, here and when the echo goes off, so text
  // typed ahead of a prompt does not answer it.
  if (hidden) (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The Enter key was not echoed either; without this the next message would start on the prompt's
  // line.
  std::cerr << "\n";
  return line;
}

// A secret from standard input: on a terminal typed twice without echo,
// otherwise the first line.
std::optional<std::string> ReadSecret(std::string_view prompt) {
  // Piped input is taken as it comes: `prompt` is not shown, and there is no second reading to
  // compare with.
  if (::isatty(STDIN_FILENO) == 0) return ReadLine();
  std::optional<std::string> first = ReadHidden(prompt);
  if (!first) return std::nullopt;
  std::optional<std::string> again = ReadHidden("Type it again: ");
  // The end of the input at the second prompt counts as a mismatch. The caller gets none in both
  // cases, the same answer as for no input at all.
  if (!again || *again != *first) {
    std::cerr << "webdir-admin: the two do not match\n";
    return std::nullopt;
  }
  return first;
}

// Whether standard output is a pipe or socket whose reader has gone (as
// `webdir-admin list X | head` leaves it): the reader took what it wanted.
bool OutputReaderGone() {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0) return false;
  // For anything but a pipe or socket, such as a regular file on a full disk, there is no reader
  // to have left, so a failed write there stays a real failure.
  if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) return false;
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  // The timeout of 0 makes this a look at the present state, never a wait. POLLERR and POLLHUP are
  // reported without being asked for; a pipe whose read end is closed shows POLLERR.
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// The exit status of a command's `result`, once its output is written out:
// a reader that left early ends the command quietly as done; any other
// failed write of standard output is a failure even where the command
// itself saw none.
int Conclude(const Status& result) {
  // Short output may still sit in the buffer, so a failed write can first show here. The stream
  // keeps its failed state, so the test below also catches a write that failed while the command
  // ran.
  std::cout.flush();
  if (std::cout) return Finish(result, std::cerr);
  // An IoError without a message says nothing about what failed. As standard output is known to
  // have failed here, it is treated as that same failure and not as a separate one.
  const bool toldOnly = result.kind() == Status::Kind::IoError && result.Describe().empty();
  // With `list X | head`, the write fails, the reader is gone and the result is ok or a bare
  // IoError, so the status is 0. A result of another kind is not hidden by the departed reader and
  // goes on to the next test.
  if (OutputReaderGone() && (result.ok() || toldOnly)) return kDone;
  // A failure of the command's own outranks the output failure: its message and its status are the
  // ones reported.
  if (!result.ok() && !toldOnly) return Finish(result, std::cerr);
  // Reached with an ok result or a bare IoError while the reader is not known to be gone, for
  // example when standard output is a file on a full disk. Finish would give 0 for the ok result,
  // hiding the lost output.
  std::cerr << "webdir-admin: writing standard output failed\n";
  return kFailed;
}

// One command of the tool: its name and help, the options it takes (bound
// to what it runs with), and what it runs.
struct Command {
  // These point at string literals in the table, so nothing has to own or free them.
  const char* name;
  const char* help;
  // Called once per command before parsing, for all commands, as the parser must know every
  // subcommand's options.
  std::function<void(CLI::App&)> options;
  // Called after parsing, and only for the subcommand that was given; it may finish filling its
  // options before it calls the command.
  std::function<Status(const Context&)> run;
};

// What the command line gives the commands: their options, filled as it
// is parsed.
struct Bound {
  CheckOptions check;
  ExportOptions exporting;
  // The parser stores the option's text here and in `encoding`; the run functions of export and
  // import translate it into the enum their options hold. The initial values are also the defaults
  // the help shows.
  std::string format = "csv";
  std::string encoding = "utf-8";
  ImportOptions importing;
  MigrateOptions migrating;
  CompactOptions compacting;
  IndexOptions indexing;
  ListOptions listing;
  // `newest`, `match` and `field` are plain places for the parser to write to. They are copied
  // into the optionals of `listing` only when the option was given, since their initial values
  // alone cannot tell "not given" from a value.
  int newest = 0;
  std::string match;
  std::string field;
  // The parser owns these options. The pointers are null until list's options are bound, which Run
  // does for every command before it runs one.
  CLI::Option* newestOption = nullptr;
  CLI::Option* matchOption = nullptr;
  CLI::Option* fieldOption = nullptr;
  DeleteOptions deleting;
  PasswdOptions passwd;
  MainPageOptions mainPage;
  PendingOptions pending;
  PendingChoice approving;
  PendingChoice rejecting;
};

// The arguments approve and reject share.
void BindPendingChoice(CLI::App& c, PendingChoice& choice) {
  c.add_option("SETTINGS", choice.settings, kSettingsHelp)->required();
  // Not required, as entries may be chosen by --line or --all instead.
  c.add_option("NAME", choice.names, "a pending entry's name (it must name one)");
  c.add_option("--line", choice.lines,
               "the pending entry on this line, as pending lists it "
               "(repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  c.add_flag("--all", choice.all, "every pending entry");
}

// The commands, in the order --help lists them; each binds its options to
// `b`, which outlives the table.
std::vector<Command> Commands(Bound& b) {
  // The functions capture `b` by reference, so what the parser writes after the table is built is
  // what the run functions see.
  return {
      {"check",
       "Shows every value of the settings file with its line and what the program makes of it, "
       "then the mistakes found in it and in its record file",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.check.settings, kSettingsHelp)->required();
         c.add_flag("-q,--quiet", b.check.quiet, "print only the findings");
       },
       [&b](const Context& context) { return Check(context, b.check); }},
      {"export", "Writes the live entries in file order to standard output, as CSV, JSON or vCards",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.exporting.settings, kSettingsHelp)->required();
         c.add_option("--format", b.format,
                      "csv (RFC 4180, a header row of the field names), "
                      "json (an array of objects) or vcard (vCard 3.0, one card per entry)")
             ->check(CLI::IsMember({"csv", "json", "vcard"}))
             ->capture_default_str();
         c.add_flag("--with-passwords", b.exporting.withPasswords,
                    "include the entries' own passwords");
         c.add_flag("--deleted", b.exporting.deleted,
                    "include the deleted lines still in the file, with a column \"deleted\" "
                    "(their name has lost its first byte to the delete mark)");
         c.add_flag("--bom", b.exporting.bom,
                    "write a UTF-8 byte-order mark first, for spreadsheets that need one to "
                    "read UTF-8 (csv and json; import skips it)");
       },
       [&b](const Context& context) {
         // IsMember has already refused any other text during parsing, so the last branch stands
         // for csv alone.
         b.exporting.format = b.format == "json"    ? ExportFormat::Json
                              : b.format == "vcard" ? ExportFormat::Vcard
                                                    : ExportFormat::Csv;
         return Export(context, b.exporting);
       }},
      {"import",
       "Adds the entries of a CSV file whose header row names the fields, or of the JSON that "
       "export writes (a backup's deleted entries as deleted lines), as the program's add adds "
       "them; all of them or, on any problem, none",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.importing.settings, kSettingsHelp)->required();
         c.add_option("FILE", b.importing.csvPath,
                      "the CSV file, or JSON when it starts with [ or {")
             ->required();
         c.add_flag("--dry-run", b.importing.dryRun, "report without writing");
         c.add_option("--encoding", b.encoding,
                      "what FILE is written in: utf-8 (a text that is not valid UTF-8 is "
                      "refused), windows-1252 or latin1 (ISO-8859-1), converted to UTF-8")
             ->check(CLI::IsMember({"utf-8", "windows-1252", "latin1"}))
             ->capture_default_str();
       },
       [&b](const Context& context) {
         // As with export's format, the accepted texts are checked while parsing, which leaves
         // only utf-8 for the last branch.
         b.importing.encoding = b.encoding == "windows-1252" ? TextEncoding::Windows1252
                                : b.encoding == "latin1"     ? TextEncoding::Latin1
                                                             : TextEncoding::Utf8;
         return Import(context, b.importing);
       }},
      {"migrate",
       "Rewrites the record file written under OLD for the fields of NEW: widths, new, moved, "
       "renamed and dropped fields; deleted lines go. Then puts NEW's text in the place of OLD "
       "(OLD's owner, group and mode kept), keeping the old text as OLD.previous",
       [&b](CLI::App& c) {
         c.add_option("OLD", b.migrating.oldSettings, "the settings the file was written with")
             ->required();
         c.add_option("NEW", b.migrating.newSettings, "the settings to write it for")->required();
         c.add_flag("--dry-run", b.migrating.dryRun, "report without writing");
         // One field for each --drop, so several are given as `--drop A --drop B`; all of them are
         // kept.
         c.add_option("--drop", b.migrating.drop, "an old field whose texts may go (repeatable)")
             ->expected(1)
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
         c.add_option("--rename", b.migrating.rename,
                      "OLD=NEW: the old field OLD is NEW's field NEW (repeatable)")
             ->expected(1)
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
         c.add_flag(
             "--from-latin1", b.migrating.fromLatin1,
             "convert each text that is not valid UTF-8 from windows-1252 (Latin-1) to UTF-8; "
             "valid UTF-8 stays as it is");
         // `install` starts as true and this flag has to turn it off, so a callback sets it; a
         // flag bound straight to the field would set it to true.
         c.add_flag_callback(
             "--no-install", [&b] { b.migrating.install = false; },
             "leave OLD as it is: put NEW in its place yourself, right after");
       },
       [&b](const Context& context) { return Migrate(context, b.migrating); }},
      {"compact",
       "Rewrites the record file without its deleted lines now, as the program's threshold rule "
       "does",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.compacting.settings, kSettingsHelp)->required();
       },
       [&b](const Context& context) { return Compact(context, b.compacting); }},
      {"index",
       "Builds the search index beside the record file afresh (for index = auto), as after an "
       "edit of the record file by another program",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.indexing.settings, kSettingsHelp)->required();
       },
       [&b](const Context& context) { return BuildIndex(context, b.indexing); }},
      {"list", "Lists live entries: line number, name, time stamp and the first fields",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.listing.settings, kSettingsHelp)->required();
         b.newestOption =
             c.add_option("--newest", b.newest, "only the N entries with the newest time stamps");
         b.matchOption = c.add_option(
             "--match", b.match,
             "only the entries a search for these words finds, as the program searches");
         b.fieldOption =
             c.add_option("--field", b.field, "the field --match searches (default: all)");
       },
       [&b](const Context& context) {
         // An Option tests true when it was given on the command line. So `--newest 0` reaches
         // List as 0, while leaving it out leaves the optional empty.
         if (*b.newestOption) b.listing.newest = b.newest;
         if (*b.matchOption) b.listing.match = b.match;
         if (*b.fieldOption) b.listing.field = b.field;
         return List(context, b.listing);
       }},
      {"delete",
       "Deletes entries as the program's delete does (the mark, the counter, then the "
       "threshold rule); without --yes only shows what it would delete",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.deleting.settings, kSettingsHelp)->required();
         // NAME may be left out or given several times, and mixed with --line; both lists go to
         // Delete in one call.
         c.add_option("NAME", b.deleting.names, "an entry's name (it must name one entry)");
         c.add_option("--line", b.deleting.lines,
                      "the entry on this line, as list shows it (repeatable)")
             ->expected(1)
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
         c.add_flag("--yes", b.deleting.yes, "delete them");
       },
       [&b](const Context& context) { return Delete(context, b.deleting); }},
      {"passwd",
       "Sets an entry's own password, read from standard input (typed twice without "
       "echo on a terminal)",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.passwd.settings, kSettingsHelp)->required();
         // Only the name is an argument. The password is kept off the command line, where it could
         // show in process listings and the shell's history.
         c.add_option("NAME", b.passwd.name, "the entry's name")->required();
       },
       [&b](const Context& context) { return Passwd(context, b.passwd); }},
      {"pending", "Lists the entries that wait for approval (moderation = on), by line",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.pending.settings, kSettingsHelp)->required();
       },
       [&b](const Context& context) { return Pending(context, b.pending); }},
      {"approve",
       "Adds pending entries as the program's add does (numbered among the names live now) and "
       "takes them out of the pending file; acts at once",
       [&b](CLI::App& c) { BindPendingChoice(c, b.approving); },
       [&b](const Context& context) { return Approve(context, b.approving); }},
      {"reject", "Takes pending entries out of the pending file; acts at once",
       [&b](CLI::App& c) { BindPendingChoice(c, b.rejecting); },
       [&b](const Context& context) { return Reject(context, b.rejecting); }},
      {"mainpage",
       "Writes a main page with the add form, the search form and the list of all entries, each "
       "sending its items in the program's order",
       [&b](CLI::App& c) {
         c.add_option("SETTINGS", b.mainPage.settings, kSettingsHelp)->required();
       },
       [&b](const Context& context) { return MainPage(context, b.mainPage); }},
  };
}

int Run(int argc, char** argv) {
  CLI::App app{
      "webdir-admin: checks, exports, imports, migrates, compacts and moderates the record file "
      "of a webdir installation, writing it as the webdir program does.",
      "webdir-admin"};
  app.set_version_flag("--version", std::string("webdir-admin ") + WEBDIR_VERSION);
  // Exactly one subcommand: none or an unknown one makes parse throw, which ends below as a usage
  // error.
  app.require_subcommand(1);
  app.footer(
      "Every command's SETTINGS is the settings file or the CGI program's path. Exit status: 0 "
      "done, 1 failed (nothing changed unless the command says so), 2 a usage error; check: 0 "
      "clean, 1 warnings, 2 errors. Output cut short by its reader (as by `| head`) ends with "
      "0.");

  // Must outlive both the parse, which writes into it, and the run, as the table and the parser
  // hold references to its fields.
  Bound bound;
  const std::vector<Command> commands = Commands(bound);
  // Filled in table order, so that parsers[k] belongs to commands[k]; the loop that picks the
  // command to run relies on that.
  std::vector<CLI::App*> parsers;
  for (const Command& command : commands) {
    CLI::App* parser = app.add_subcommand(command.name, command.help);
    command.options(*parser);
    parsers.push_back(parser);
  }
  try {
    // --help and --version also leave by an exception derived from ParseError; app.exit prints the
    // text for either case and returns 0 for these two.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version end well; any other parse error is a usage error.
    return app.exit(error) == 0 ? kDone : kUsage;
  }

  // Console holds references to the streams, and the context refers to this console, so it has to
  // live until the command returns.
  Console console{std::cout, std::cerr, ReadSecret};
  const Context context{console, webdir::FileSystem::Posix(), Now};
  for (size_t k = 0; k < commands.size(); ++k) {
    // The first parsed subcommand ends the loop, so one command runs per call of the tool.
    if (parsers[k]->parsed()) return Conclude(commands[k].run(context));
  }
  // A fallback: parse has already thrown when no subcommand was given.
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is seen as a failed write, which
  // Conclude judges, and not as a signal that ends the tool mid-command.
  (void)std::signal(SIGPIPE, SIG_IGN);
  // Exceptions from binding the options, from the commands and from Conclude all end here, so they
  // give a message and status 1 instead of terminating the process.
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // Out of memory, or a stream that failed: nothing is left half-written,
    // as every write of the record file restores or completes itself.
    std::fputs("webdir-admin: ", stderr);
    // Written in pieces with fputs, so no joined string has to be allocated when memory is what
    // ran out.
    std::fputs(error.what(), stderr);
    std::fputs("\n", stderr);
    return kFailed;
  }
}
