// webdir-admin: the site owner's tool for a webdir installation. The
// command line, its help and the terminal live here; the commands live in
// admin/commands.h.
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "admin/commands.h"

#ifdef WEBDIR_TEST_CLOCK
#include "core/test_clock.h"
#endif

#ifndef WEBDIR_VERSION
#error "WEBDIR_VERSION must name the project's version"
#endif

namespace {

using namespace webdir::admin;

constexpr const char* kSettingsHelp =
    "the settings file, or the CGI program's path (its settings file is then found as the "
    "program finds it: its name up to the first '.', plus .ini)";

// The machine's clock; in the test build, the time WEBDIR_TEST_NOW fixes.
std::time_t Now() {
#ifdef WEBDIR_TEST_CLOCK
  if (const std::optional<std::time_t> fixed = webdir::FixedTestTime()) return *fixed;
#endif
  return webdir::SystemNow();
}

// One line from standard input without its line end; none at its end.
std::optional<std::string> ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// One line typed on the terminal with the echo off.
std::optional<std::string> ReadHidden(std::string_view prompt) {
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool hidden = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hidden) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::optional<std::string> line = ReadLine();
  if (hidden) (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::cerr << "\n";
  return line;
}

// A secret from standard input: on a terminal typed twice without echo,
// otherwise the first line.
std::optional<std::string> ReadSecret(std::string_view prompt) {
  if (::isatty(STDIN_FILENO) == 0) return ReadLine();
  std::optional<std::string> first = ReadHidden(prompt);
  if (!first) return std::nullopt;
  std::optional<std::string> again = ReadHidden("Type it again: ");
  if (!again || *again != *first) {
    std::cerr << "webdir-admin: the two do not match\n";
    return std::nullopt;
  }
  return first;
}

int Run(int argc, char** argv) {
  CLI::App app{
      "webdir-admin: checks, exports, imports, migrates, compacts and moderates the record file "
      "of a webdir installation, writing it as the webdir program does.",
      "webdir-admin"};
  app.set_version_flag("--version", std::string("webdir-admin ") + WEBDIR_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Every command's SETTINGS is the settings file or the CGI program's path. Exit status: 0 "
      "done, 1 failed (nothing changed unless the command says so), 2 a usage error; check: 0 "
      "clean, 1 warnings, 2 errors.");

  CheckOptions check;
  CLI::App* checkCommand = app.add_subcommand(
      "check",
      "Shows every value of the settings file with its line and what the program makes of it, "
      "then the mistakes found in it and in its record file");
  checkCommand->add_option("SETTINGS", check.settings, kSettingsHelp)->required();
  checkCommand->add_flag("-q,--quiet", check.quiet, "print only the findings");

  ExportOptions exporting;
  std::string format = "csv";
  CLI::App* exportCommand = app.add_subcommand(
      "export", "Writes the live entries in file order to standard output, as CSV, JSON or vCards");
  exportCommand->add_option("SETTINGS", exporting.settings, kSettingsHelp)->required();
  exportCommand
      ->add_option("--format", format,
                   "csv (RFC 4180, a header row of the field names), "
                   "json (an array of objects) or vcard (vCard 3.0, one card per entry)")
      ->check(CLI::IsMember({"csv", "json", "vcard"}))
      ->capture_default_str();
  exportCommand->add_flag("--with-passwords", exporting.withPasswords,
                          "include the entries' own passwords");
  exportCommand->add_flag("--deleted", exporting.deleted,
                          "include the deleted lines still in the file, with a column \"deleted\" "
                          "(their name has lost its first byte to the delete mark)");

  ImportOptions importing;
  CLI::App* importCommand = app.add_subcommand(
      "import",
      "Adds the entries of a CSV file whose header row names the fields, as the program's add "
      "adds them; all of them or, on any problem, none");
  importCommand->add_option("SETTINGS", importing.settings, kSettingsHelp)->required();
  importCommand->add_option("FILE", importing.csvPath, "the CSV file")->required();
  importCommand->add_flag("--dry-run", importing.dryRun, "report without writing");

  MigrateOptions migrating;
  CLI::App* migrateCommand = app.add_subcommand(
      "migrate",
      "Rewrites the record file written under OLD for the fields of NEW: widths, new, moved, "
      "renamed and dropped fields; deleted lines go. Then puts NEW's text in the place of OLD "
      "(OLD's owner, group and mode kept), keeping the old text as OLD.previous");
  migrateCommand->add_option("OLD", migrating.oldSettings, "the settings the file was written with")
      ->required();
  migrateCommand->add_option("NEW", migrating.newSettings, "the settings to write it for")
      ->required();
  migrateCommand->add_flag("--dry-run", migrating.dryRun, "report without writing");
  migrateCommand
      ->add_option("--drop", migrating.drop, "an old field whose texts may go (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  migrateCommand
      ->add_option("--rename", migrating.rename,
                   "OLD=NEW: the old field OLD is NEW's field NEW (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  migrateCommand->add_flag("--from-latin1", migrating.fromLatin1,
                           "convert the texts from Latin-1 (windows-1252) to UTF-8");
  migrateCommand->add_flag_callback(
      "--no-install", [&migrating] { migrating.install = false; },
      "leave OLD as it is: put NEW in its place yourself, right after");

  CompactOptions compacting;
  CLI::App* compactCommand =
      app.add_subcommand("compact",
                         "Rewrites the record file without its deleted lines now, as the program's "
                         "threshold rule does");
  compactCommand->add_option("SETTINGS", compacting.settings, kSettingsHelp)->required();

  ListOptions listing;
  int newest = 0;
  std::string match;
  std::string field;
  CLI::App* listCommand = app.add_subcommand(
      "list", "Lists live entries: line number, name, time stamp and the first fields");
  listCommand->add_option("SETTINGS", listing.settings, kSettingsHelp)->required();
  CLI::Option* newestOption =
      listCommand->add_option("--newest", newest, "only the N entries with the newest time stamps");
  CLI::Option* matchOption = listCommand->add_option(
      "--match", match, "only the entries a search for these words finds, as the program searches");
  CLI::Option* fieldOption =
      listCommand->add_option("--field", field, "the field --match searches (default: all)");

  DeleteOptions deleting;
  CLI::App* deleteCommand = app.add_subcommand(
      "delete",
      "Deletes entries as the program's delete does (the mark, the counter, then the "
      "threshold rule); without --yes only shows what it would delete");
  deleteCommand->add_option("SETTINGS", deleting.settings, kSettingsHelp)->required();
  deleteCommand->add_option("NAME", deleting.names, "an entry's name (it must name one entry)");
  deleteCommand
      ->add_option("--line", deleting.lines,
                   "the entry on this line, as list shows it (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  deleteCommand->add_flag("--yes", deleting.yes, "delete them");

  PasswdOptions passwd;
  CLI::App* passwdCommand = app.add_subcommand(
      "passwd",
      "Sets an entry's own password, read from standard input (typed twice without "
      "echo on a terminal)");
  passwdCommand->add_option("SETTINGS", passwd.settings, kSettingsHelp)->required();
  passwdCommand->add_option("NAME", passwd.name, "the entry's name")->required();

  MainPageOptions mainPage;
  CLI::App* mainPageCommand = app.add_subcommand(
      "mainpage",
      "Writes a main page with the add form, the search form and the list of all entries, each "
      "sending its items in the program's order");
  mainPageCommand->add_option("SETTINGS", mainPage.settings, kSettingsHelp)->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version end well; any other parse error is a usage error.
    return app.exit(error) == 0 ? kDone : kUsage;
  }

  Console console{std::cout, std::cerr, ReadSecret};
  const Context context{console, webdir::FileSystem::Posix(), Now};
  if (checkCommand->parsed()) return Check(context, check);
  if (exportCommand->parsed()) {
    exporting.format = format == "json"    ? ExportFormat::Json
                       : format == "vcard" ? ExportFormat::Vcard
                                           : ExportFormat::Csv;
    return Export(context, exporting);
  }
  if (importCommand->parsed()) return Import(context, importing);
  if (migrateCommand->parsed()) return Migrate(context, migrating);
  if (compactCommand->parsed()) return Compact(context, compacting);
  if (listCommand->parsed()) {
    if (*newestOption) listing.newest = newest;
    if (*matchOption) listing.match = match;
    if (*fieldOption) listing.field = field;
    return List(context, listing);
  }
  if (deleteCommand->parsed()) return Delete(context, deleting);
  if (passwdCommand->parsed()) return Passwd(context, passwd);
  if (mainPageCommand->parsed()) return MainPage(context, mainPage);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // Out of memory, or a stream that failed: nothing is left half-written,
    // as every write of the record file restores or completes itself.
    std::fputs("webdir-admin: ", stderr);
    std::fputs(error.what(), stderr);
    std::fputs("\n", stderr);
    return kFailed;
  }
}
