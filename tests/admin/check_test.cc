// webdir-admin check: one settings file (or record file) per mistake, each
// with the finding it must give and the line it must name; clean on both
// examples; the positional map with its line numbers; the exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

// Swaps the first occurrence only. A text that is not there fails the test through EXPECT_NE,
// which unlike ASSERT_NE may stand in a function that returns a value; the settings then go on
// unchanged, and the failure prints the missing text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A folder with a settings file and (maybe) a record file beside it.
struct CheckSite {
  // The folder has to be declared before the two paths: members are initialized in the order of
  // declaration, and both paths are built from it.
  TempFolder folder{"webdir-check"};
  std::string settingsPath = folder.File("site.ini");
  std::string recordsPath = folder.File("records.dat");

  // Writes the settings; "@RECORDS@" stands for the record file's path.
  std::string Write(std::string text) {
    // The 9 is the length of "@RECORDS@" and must change with it. The search starts from the
    // beginning after each swap, so it ends only because the path put in does not hold the marker
    // itself.
    for (size_t at = text.find("@RECORDS@"); at != std::string::npos; at = text.find("@RECORDS@")) {
      text.replace(at, 9, recordsPath);
    }
    WriteFile(settingsPath, text);
    // Callers look up line numbers in this returned text, because it is what the tool reads, with
    // the path already in place.
    return text;
  }
  // Write must have run before, since this only passes the path on. With --quiet the output holds
  // findings alone; tests of the value map or of the "clean" line pass false.
  AdminResult Check(bool quiet = true) const {
    std::vector<std::string> args = {"check"};
    if (quiet) args.emplace_back("--quiet");
    args.push_back(settingsPath);
    return RunAdmin(args);
  }
};

// One finding the output must hold. The severity and the line number make up the start of an
// output line, and the text in says must follow on that same line.
struct Expected {
  std::string severity;  // "error" or "warning"
  // A distinctive part of the line is enough, such as "widths=2,"; the test turns it into a
  // number, so a case does not break when lines move in the built site.
  std::string lineText;  // the settings line it names ("" for none)
  std::string says;      // a part of its text
};

struct SettingsCase {
  std::string name;
  std::string text;
  // The status of the whole run: 0 clean, 1 warnings only, 2 when there are errors. It can be
  // worse than the findings listed, as in the first case, which names a warning and expects 2,
  // because findings need not be listed in full.
  int status;
  std::vector<Expected> findings;
};

// Builds the cases from the member site, either by editing its text or by changing its fields
// before Text() writes them out. The sections and their values are read by position, which is why
// a lost line or section shows up as a finding at a later line.
std::vector<SettingsCase> SettingsCases() {
  const std::string site = MemberSite().Text();
  SettingsFile guarded = MemberSite();
  guarded.passwords.on = "1";
  guarded.passwords.master = "longmasterpassword1";
  // The master password has 19 characters, more than the 10 bytes this seventh field has in the
  // built site. With 30 bytes there is room for it, and the case expects a warning about the input
  // box and no error.
  guarded.fields[6].width = 30;
  SettingsFile manyOptions = MemberSite();
  std::vector<std::string> options;
  // One option more than the 20 that are offered. The names stay at three characters or fewer,
  // well inside the 16 bytes of the city field, so that only their number is wrong.
  for (int k = 1; k <= 21; ++k) options.push_back("o" + std::to_string(k));
  manyOptions.inputs[3] = InputLine::Menu("c", 16, options);
  SettingsFile twoFields = MemberSite();
  twoFields.fields.resize(2);
  // Fields and input lines are cut together, so that the count of 2 is the mistake and not a
  // mismatch between the two lists.
  twoFields.inputs.resize(2);
  // The widths asked for are one more than the longest text: 17 bytes of time stamp need 18, the
  // 19 of "Plot number and row" need 20, the 6 of "search" need 7. List items split at commas even
  // inside quotes, so "<b>" is option 4: Springfield, "Shelbyville, East" in two pieces, then
  // "<b>". With spans 2,1,1 the name takes the 2 and the two 1s serve two fields, which leaves
  // three without a cell.
  return {
      {"a value line missing",
       Replaced(site, "email=admin@example.org\n", ""),
       2,
       {{"warning", "[Passwords]", "a value line is missing above it"}}},
      {"an option the program does not know",
       site + "[Options]\n# a comment\nvcard = on\nthme = modern\n",
       2,
       {{"error", "thme = modern", "\"thme\" is not an option this program knows"}}},
      {"an [Options] header among the eight sections",
       Replaced(site, "[Pages]", "[Options]"),
       2,
       {{"error", "[Options]", "[Options] heads section 8, but the options come after the eight"}}},
      {"a line without '='",
       Replaced(site, "names=*Name,", "names *Name,"),
       1,
       {{"warning", "names *Name,", "the line has no '=', so it leaves the field names empty"}}},
      {"a space after '='",
       Replaced(site, "site=Club", "site= Club"),
       1,
       {{"warning", "site= Club", "a space after '=' is part of the site name"}}},
      {"a space after a comma",
       Replaced(site, "sort=Name,City", "sort=Name, City"),
       1,
       {{"warning", "sort=Name, City", "a space after a comma"},
        {"warning", "sort=Name, City", "sort choice 2 \" City\" names no field"}}},
      {"a sort choice that names no field",
       Replaced(site, "sort=Name,City", "sort=Name,Town,City"),
       1,
       {{"warning", "sort=Name,Town,City", "sort choice 2 \"Town\" names no field, which ends"}}},
      {"the name field as a later sort choice",
       Replaced(site, "sort=Name,City", "sort=City,Name"),
       1,
       {{"warning", "sort=City,Name", "can only be the first choice"}}},
      {"a table field that names no field",
       Replaced(site, "table=Name,E-mail,", "table=Name,Town,E-mail,"),
       1,
       {{"warning", "table=Name,Town", "table field 2 \"Town\" names no field"}}},
      {"table spans that leave a table field without a cell",
       Replaced(site, "spans=2,1,1,1,0,2,1", "spans=2,1,1"),
       1,
       {{"warning", "spans=2,1,1", "the table field(s) City, Comment, Time Stamp without a cell"}}},
      {"a time stamp too narrow for its date format",
       Replaced(site, "widths=20,30,30,16,60,20,10", "widths=20,30,30,16,60,12,10"),
       2,
       {{"error", "widths=", "date format 3 writes 17 bytes"},
        {"error", "widths=", "it needs a width of at least 18"}}},
      {"a field name longer than its field holds",
       Replaced(site, ",City,", ",Plot number and row,"),
       2,
       {{"error", "widths=",
         "field 4 (Plot number and row) is 16 bytes wide, but its name \"Plot number and row\" is "
         "the name of its item in the entry form"},
        {"error", "widths=", "it needs a width of at least 20"}}},
      {"a field name that breaks the forms' HTML",
       Replaced(site, ",City,", ",Ci\"ty,"),
       2,
       {{"error", "names=", "the field name \"Ci\"ty\" holds a '\"', '<' or '&'"}}},
      {"a list item that breaks the forms' HTML, quoted to hold a comma",
       Replaced(site, "(Springfield,Shelbyville,", "(Springfield,\"Shelbyville, East\",<b>,"),
       2,
       {{"error", "c=16,(", "option 2 \"\"Shelbyville\" of field 4 (City) holds a '\"'"},
        {"error", "c=16,(", "quotes do not make a list item hold a comma"},
        {"error", "c=16,(", "option 4 \"<b>\" of field 4 (City)"}}},
      {"a missing section",
       Replaced(site, "[Webmaster]\nemail=admin@example.org\n", ""),
       2,
       {{"error", "[Passwords]",
         "heads section 2 with [Passwords]: is the [Webmaster] section "
         "missing?"}}},
      {"a password longer than its box",
       guarded.Text(),
       1,
       {{"warning", "master=longmasterpassword1", "longer than the box it is typed in"}}},
      {"more than 20 options",
       manyOptions.Text(),
       1,
       {{"warning", "c=16,(o1,", "has 21 options: only the first 20 are offered"}}},
      {"a byte-order mark",
       "\xEF\xBB\xBF" + site,
       2,
       {{"warning", "[Addresses]", "byte-order mark"}}},
      {"too few fields",
       twoFields.Text(),
       2,
       {{"error", "count=2", "The number of fields must be between 3 and 20"}}},
      {"a name field too narrow",
       Replaced(site, "widths=20,", "widths=2,"),
       2,
       {{"error", "widths=2,", "The first field (the name) must be at least 3 bytes wide."}}},
      {"a field too narrow for what the forms send in its place",
       Replaced(site, "widths=20,30,30,16,", "widths=20,30,30,4,"),
       2,
       {{"error", "widths=20,30,30,4,",
         "Field 4 (City) is 4 bytes wide, but the action \"search\" of the search form is sent "
         "in its place and would be cut; it needs a width of at least 7."}}},
      {"widths with a sign or too large for a width",
       Replaced(site, "widths=20,30,30,16,", "widths=20,-5,30,2147483647,"),
       2,
       {{"error", "widths=20,-5,", "The width of field 2 must be a whole number from 0 to 65535."},
        {"error", "widths=20,-5,",
         "The width of field 4 must be a whole number from 0 to 65535."}}},
      {"every refusal at once",
       Replaced(site, "widths=20,30,30,16,", "widths=2,30,30,4,"),
       2,
       {{"error", "widths=2,", "The first field (the name) must be at least 3 bytes wide."},
        {"error", "widths=2,", "Field 4 (City) is 4 bytes wide"}}},
  };
}

// The parameter is an index into SettingsCases(), not the case itself; the test builds the list
// again and takes its entry, and SCOPED_TRACE puts the case's name into a failure.
class CheckFinds : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckFinds, TheMistakeAndItsLine) {
  const SettingsCase c = SettingsCases()[GetParam()];
  SCOPED_TRACE(c.name);
  CheckSite site;
  const std::string text = site.Write(c.text);
  const AdminResult result = site.Check();
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  for (const Expected& expected : c.findings) {
    // Zero stands for a finding without a line. A lineText that is not in the settings stops the
    // test at the assertion below, before it could be taken for such a finding.
    const int line = expected.lineText.empty() ? 0 : LineOf(text, expected.lineText);
    ASSERT_TRUE(expected.lineText.empty() || line > 0) << expected.lineText;
    const std::string head = site.settingsPath + (line > 0 ? ":" + std::to_string(line) : "") +
                             ": " + expected.severity + ": ";
    bool found = false;
    size_t from = 0;
    // Several findings can share one head, as the two warnings on "sort=Name, City" do, so the
    // search goes on from output line to output line until one also holds the text. On a last line
    // without a line break, end is npos: substr then takes the rest, and the next find from npos
    // ends the loop.
    while (!found && (from = result.out.find(head, from)) != std::string::npos) {
      const size_t end = result.out.find('\n', from);
      found = result.out.substr(from, end - from).find(expected.says) != std::string::npos;
      from = end;
    }
    EXPECT_TRUE(found) << "expected " << head << "..." << expected.says << "\nin:\n" << result.out;
  }
}

// The range leaves out its upper end, so the indexes run from 0 to the last case, and a case added
// to the list is run without a change here.
INSTANTIATE_TEST_SUITE_P(Settings, CheckFinds, ::testing::Range<size_t>(0, SettingsCases().size()));

// No record file is written beside these settings, so status 0 also covers a site that has not
// been used yet.
TEST(Check, IsCleanOnBothExamplesAndTheBuiltSite) {
  for (const char* example : {"examples/members/members.ini", "examples/guarded/staff.ini"}) {
    SCOPED_TRACE(example);
    CheckSite site;
    site.Write(ExampleSettings(example, "@RECORDS@"));
    const AdminResult result = site.Check(false);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // The line breaks on both sides ask for a line that says just "clean", not the word inside
    // some other text.
    EXPECT_NE(result.out.find("\nclean\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(": warning: "), std::string::npos) << result.out;
  }
  CheckSite site;
  site.Write(MemberSite().Text());
  EXPECT_EQ(site.Check().status, 0);
}

TEST(Check, IsCleanOnARecordFileTheProgramWrote) {
  for (const char* example : {"examples/members/members.ini", "examples/guarded/staff.ini"}) {
    SCOPED_TRACE(example);
    // Here the program itself creates and fills the record file through requests, so the test ties
    // what the program writes to what the check accepts.
    Installation installation(ExampleSettings(example, "@RECORDS@"));
    const bool guarded = std::string(example).find("staff") != std::string::npos;
    ASSERT_EQ(installation.Run(CgiRequest::Get("act=display")).status, 0);  // makes the file
    // The second name holds a letter of two bytes in UTF-8, which the check for valid UTF-8 has to
    // let through.
    for (const std::string name : {"Ann Arbor", "Bo Björk", "Cy Young"}) {
      std::vector<std::pair<std::string, std::string>> items = {
          {"Name", name},        {"E-mail", "a@example.org"}, {"Third", "x"},
          {"City", "Elsewhere"}, {"Comment", "hi"},           {"Time Stamp", ""}};
      // The staff example is the guarded one, and its add request carries a password; the members
      // example is sent none.
      if (guarded) items.emplace_back("password", "joinus");
      items.emplace_back("act", "add");
      ASSERT_EQ(installation.Run(CgiRequest::Post(FormBody(items))).status, 0);
    }
    const AdminResult result = RunAdmin({"check", "--quiet", installation.SettingsPath()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "") << "quiet prints only findings";
  }
}

TEST(Check, ShowsEachValueWithItsLineAndMeaning) {
  CheckSite site;
  const std::string text = site.Write(ExampleSettings("examples/members/members.ini", "@RECORDS@"));
  const AdminResult result = site.Check(false);
  // In the spans 2,1,1,1,0,2,1 the first 2 is the number of rows the name cell covers, 1,1,1 are
  // the cells of row 1, the 0 ends that row, and 2,1 are the cells of row 2. Some parts stop
  // early, such as the widths after E-mail, and leave the rest of the line unchecked.
  const std::string expected[] = {
      "line " + std::to_string(LineOf(text, "Widths=")) +
          "  field widths: \"40,60,60,20,400,20,10\" => Name 40, E-mail 60",
      "line " + std::to_string(LineOf(text, "Date format=")) +
          "  date format: \"3\" => time stamps like \"12/31/2024, 09:30\"",
      "line " + std::to_string(LineOf(text, "City input=")) +
          "  input line of field 4: \"20,(Springfield,Shelbyville,Ogdenville,Elsewhere)\" => City: "
          "a drop-down list of 4 options",
      "line " + std::to_string(LineOf(text, "[Notes]")) + ": section 6 [Notes] (not read)",
      "line " + std::to_string(LineOf(text, "Table spans=")) +
          "  table spans: \"2,1,1,1,0,2,1\" => the name cell spans 2 rows; row 1: E-mail (1), "
          "Homepage (1), City (1); row 2: Comment (2), Time Stamp (1)",
  };
  for (const std::string& part : expected) {
    EXPECT_NE(result.out.find(part), std::string::npos) << part << "\nin:\n" << result.out;
  }
}

// The value map shows every option: as given at its line, or its default.
TEST(Check, ShowsEveryOptionGivenOrByDefault) {
  CheckSite site;
  // The appended section comes after the eight positional ones, which makes it section 9. It sets
  // one option, so that fold-case is left to its default.
  const std::string text = site.Write(MemberSite().Text() + "[Options]\nvcard = on\n");
  const AdminResult result = site.Check(false);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("section 9 [Options] (options)\n"), std::string::npos) << result.out;
  // The text ends at the arrow, so the explanation behind it can be reworded without breaking this
  // test.
  EXPECT_NE(result.out.find("    line " + std::to_string(LineOf(text, "vcard = on")) +
                            "  option vcard: \"on\" => "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("    (default)  option fold-case: \"ascii\" => "), std::string::npos)
      << result.out;
}

TEST(Check, NeverShowsAPassword) {
  CheckSite site;
  site.Write(ExampleSettings("examples/guarded/staff.ini", "@RECORDS@"));
  const AdminResult result = site.Check(false);
  EXPECT_EQ(result.status, 0) << result.out;
  // The words are looked for in the whole output, so a label or message that happened to contain
  // one would fail as well.
  for (const char* password : {"lookup", "fixit", "joinus", "hillside"}) {
    EXPECT_EQ(result.out.find(password), std::string::npos) << password;
  }
  // The length is shown in place of the password; 8 fits only the last of the four words above.
  EXPECT_NE(result.out.find("master password: (hidden) => set (8 characters)"), std::string::npos);
}

// ---- The record file -------------------------------------------------------

std::string Line(const std::vector<std::string>& fields) {
  // Fields left out at the end are simply not given, so a header can be written as its counter
  // alone. A line has 188 bytes, two more than the 186 of the member widths together.
  return RecordLine(kMemberWidths, fields);
}

// A record file and the one finding expected from it. An empty severity means that the check must
// be silent and exit with 0.
struct RecordCase {
  std::string name;
  std::string records;
  std::string severity;
  int line;  // the record line named, or -1 for none
  std::string says;
  // Switches on passwords and the per-entry kind, without which the last field would not be
  // checked as a password.
  bool perEntry = false;
  // Zero lets nothing expire: entries stamped 2024 stay without a finding in the case that expects
  // none.
  int expiryDays = 0;
};

std::vector<RecordCase> RecordCases() {
  const std::string header = Line({"0"});
  const std::string ann =
      Line({"Ann", "ann@example.org", "", "Elsewhere", "", "01/02/2024, 09:30"});
  const std::string bob = Line({"Bob", "", "", "", "", "01/02/2024, 09:30"});
  std::string deletedBob = bob;
  // The first byte of a line set to 1 marks it deleted; the header's counter has to agree with the
  // number of such lines.
  deletedBob[0] = '\x01';
  std::string torn = bob;
  // The line end replaces a byte, so the length stays at 188 and the file still divides into whole
  // lines. That keeps this case apart from the one with bytes after the last line.
  torn[5] = '\n';
  return {
      {"a counter that does not count the deleted lines", Line({"2"}) + ann + bob, "warning", 0,
       "the counter says 2 deleted lines, but 0 lines are marked deleted"},
      {"a header line that is no counter", Line({"x"}) + ann, "warning", 0,
       "does not start with the deleted-line counter"},
      {"a damaged line", header + ann + torn, "warning", -1,
       "damaged lines (a line end inside, or a line of another length): 2"},
      {"text that is not UTF-8", header + Line({"M\xFCller", "", "", "", "caf\xE9"}) + ann,
       "warning", -1,
       "not valid UTF-8 (the pages declare UTF-8; webdir-admin migrate --from-latin1"},
      {"an action word as a password", header + ann + Line({"Cy", "", "", "", "", "", "add"}),
       "warning", -1, "action word \"add\" or \"newinfo\"", true},
      {"expired entries waiting",
       header + Line({"New", "", "", "", "", ""}) +
           Line({"Old", "", "", "", "", "01/02/2001, 09:30"}),
       "warning", -1, "1 entries are older than 30 days and go at the next request: lines 2", false,
       30},
      {"a name shared by several entries", header + ann + bob + Line({"ann", "", ""}), "warning",
       -1, "the name \"Ann\" is shared by the entries on lines 1, 3"},
      {"lines of other widths", RecordLine(std::vector<int>{20, 30, 30, 16, 60, 20, 20}, {"0"}),
       "error", 0, "rewrite it with webdir-admin migrate OLD.ini NEW.ini"},
      {"bytes after the last whole line", header + ann + "Bo", "error", -1,
       "is no whole number of lines of 188 bytes: 2 bytes follow line 1"},
      {"a deleted line is counted", Line({"1"}) + ann + deletedBob, "", -1, ""},
  };
}

class CheckRecordFile : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckRecordFile, FindsTheMistakeAndItsLine) {
  const RecordCase c = RecordCases()[GetParam()];
  SCOPED_TRACE(c.name);
  CheckSite site;
  SettingsFile settings = MemberSite();
  // The marker goes through Text() like a path, and Write puts the real one in its place, so the
  // settings point to the file written below.
  settings.recordFile = "@RECORDS@";
  if (c.perEntry) {
    settings.passwords.on = "1";
    settings.passwords.perEntry = true;
  }
  settings.expiryDays = c.expiryDays;
  site.Write(settings.Text());
  WriteFile(site.recordsPath, c.records);
  const AdminResult result = site.Check();
  // With nothing to report there is no head to look for, so this case ends after checking for
  // silence.
  if (c.severity.empty()) {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    return;
  }
  // The status is compared exactly, so a case that expects a warning also fails if the check finds
  // an error.
  EXPECT_EQ(result.status, c.severity == "error" ? 2 : 1) << result.out << result.err;
  const std::string head = site.recordsPath + (c.line >= 0 ? ":" + std::to_string(c.line) : "") +
                           ": " + c.severity + ": ";
  EXPECT_NE(result.out.find(head), std::string::npos) << head << "\nin:\n" << result.out;
  EXPECT_NE(result.out.find(c.says), std::string::npos) << c.says << "\nin:\n" << result.out;
}

INSTANTIATE_TEST_SUITE_P(Records, CheckRecordFile,
                         ::testing::Range<size_t>(0, RecordCases().size()));

TEST(Check, TakesTheProgramsPathForItsSettingsFile) {
  Installation installation(MemberSite());
  // The settings file beside dir.cgi is dir.ini.
  WriteFile(installation.InvocationPath(), "#!/bin/sh\n");
  ASSERT_EQ(::chmod(installation.InvocationPath().c_str(), 0755), 0);
  // Runs without --quiet, because the line that names the settings file found is what the test
  // reads.
  const AdminResult result = RunAdmin({"check", installation.InvocationPath()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("settings file " + installation.SettingsPath()), std::string::npos)
      << result.out;
}

TEST(Check, ExitsWithTwoOnAUsageError) {
  // The first list spells out its type because the compiler takes the element type from it; the
  // bare braces after it give nothing to deduce from. They stand for no command, a missing file
  // argument, an unknown option and an unknown command.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"check"}, {"check", "--bogus", "x.ini"}, {"nosuchcommand"}}) {
    EXPECT_EQ(RunAdmin(args).status, 2);
  }
  const AdminResult missing = RunAdmin({"check", "/nonexistent/site.ini"});
  EXPECT_EQ(missing.status, 2);
  // A settings file that cannot be read is named on the error stream, whereas findings go to
  // standard output.
  EXPECT_NE(missing.err.find("/nonexistent/site.ini"), std::string::npos) << missing.err;
}

TEST(Check, HelpAndVersion) {
  const AdminResult version = RunAdmin({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so this line has to change together with the tool's version
  // number.
  EXPECT_EQ(version.out, "webdir-admin 1.0.0\n");
  for (const char* command : {"check", "export", "import", "migrate", "compact", "list", "delete",
                              "passwd", "mainpage"}) {
    const AdminResult help = RunAdmin({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("Usage:"), std::string::npos) << command;
    // The usage of migrate takes an old and a new settings file, so it is recognized by OLD where
    // the others say SETTINGS.
    EXPECT_NE(help.out.find(std::string(command) == "migrate" ? "OLD" : "SETTINGS"),
              std::string::npos)
        << command << " names its settings argument";
  }
}

// --help, the manual and the README give the same exit statuses, and
// they are those the tool exits with (see ExitsWithTwoOnAUsageError and
// the commands' own tests for the codes).
TEST(Check, HelpManualAndReadmeSayTheSameExitStatuses) {
  const std::string help = RunAdmin({"--help"}).out;
  EXPECT_NE(help.find("Exit status: 0 done, 1 failed (nothing changed unless the command says "
                      "so), 2 a usage error; check: 0 clean, 1 warnings, 2 errors."),
            std::string::npos)
      << help;
  // Reads the manual's source from the source tree, so neither a built nor an installed page is
  // needed.
  const std::string manual = ReadFile(std::string(WEBDIR_SOURCE_DIR) + "/man/webdir-admin.1.scd");
  const size_t section = manual.find("# EXIT STATUS");
  // Has to stop the test here: substr with a start of npos would throw.
  ASSERT_NE(section, std::string::npos);
  // Cuts out the section up to the next heading searched for, so that a phrase elsewhere in the
  // manual does not count. "# SEE ALSO" has to stay behind "# EXIT STATUS" for this.
  const std::string statuses = manual.substr(section, manual.find("# SEE ALSO") - section);
  for (const char* says :
       {"*0*\n\tDone. For *check*: clean", "*1*\n\tThe command failed",
        "For *check*:\n\twarnings, and no errors",
        "*2*\n\tA usage error: the command line is wrong. For *check*: errors"}) {
    EXPECT_NE(statuses.find(says), std::string::npos) << says << "\nin:\n" << statuses;
  }
  const std::string readme = ReadFile(std::string(WEBDIR_SOURCE_DIR) + "/README.md");
  // These phrases contain the README's own line breaks, so rewrapping its paragraphs fails the
  // test even when the words stay the same. The manual's phrases above depend on breaks and tabs
  // in the same way.
  for (const char* says :
       {"The exit status is 0 when the command is done,\n1 when it failed", "2 for\na usage error",
        "The exit status is 0 when\nclean, 1 with "
        "warnings only, 2 with errors."}) {
    EXPECT_NE(readme.find(says), std::string::npos) << says;
  }
}

}  // namespace
}  // namespace webdir::testing
