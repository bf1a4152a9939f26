// webdir-admin export and import: an export imported into an empty
// installation gives back every entry byte for byte; the CSV and JSON an
// export writes; an import adds what the program's add would add (names
// numbered, values cut), refuses a bad file whole and writes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// The items of the program's add form for these field texts (name first,
// the time stamp left empty), then the password when given, then "add".
Items AddItems(const std::vector<std::string>& names, const std::vector<std::string>& values,
               const std::string* password = nullptr) {
  Items items;
  for (size_t k = 0; k < names.size(); ++k) {
    items.emplace_back(names[k], k < values.size() ? values[k] : "");
  }
  if (password != nullptr) items.emplace_back("password", *password);
  items.emplace_back("act", "add");
  return items;
}

// The live entry lines of a record file, in file order.
std::vector<std::string> LiveLines(const std::string& bytes) {
  // Works on the raw lines: index 0 is the header line with the deleted-line counter, so the loop
  // starts at 1. A deleted entry is told by the byte \x01 at its start, which overwrites the first
  // character of its name.
  std::vector<std::string> lines = RecordLines(bytes);
  std::vector<std::string> live;
  for (size_t k = 1; k < lines.size(); ++k) {
    if (!lines[k].empty() && lines[k][0] != '\x01') live.push_back(lines[k]);
  }
  return live;
}

// What differs between the installations the round trips run on. The two example sites take their
// settings from the shipped example files, the third from the fixture, so the same test body
// covers all of them.
struct Site {
  std::string name;
  std::string settings;
  std::vector<std::string> formNames;  // the add form's item names, up to the time stamp
  // When unset, the add and delete requests carry no password item at all, which is not the same
  // as an empty one.
  std::optional<std::string> addPassword;
  std::string oneFound;  // the heading of a search that finds one entry
};

// Builds the list anew at each call. The parameterised tests hold only an index into it, so the
// order must not depend on anything that changes between calls.
std::vector<Site> Sites() {
  return {
      {"the member example",
       ExampleSettings("examples/members/members.ini", "@RECORDS@"),
       {"Name", "E-mail", "Homepage", "City", "Comment", "Time Stamp"},
       std::nullopt,
       "One entry matches your search"},  // the example's modern pages
      {"the staff example",
       ExampleSettings("examples/guarded/staff.ini", "@RECORDS@"),
       {"Name", "E-mail", "Phone", "Group", "Notes", "Time Stamp"},
       std::string("joinus"),
       "The following entry contains the info"},
      {"a built site",
       MemberSite().Text(),
       {"Name", "E-mail", "Homepage", "City", "Comment", "Time Stamp"},
       std::nullopt,
       "The following entry contains the info"},
  };
}

// Five entries added through the program's form (non-ASCII texts, line
// breaks, a numbered name), then one of them deleted.
void AddEntriesAndDeleteOne(Installation& from, const Site& site) {
  // Points into the caller's site, or is null when the site wants no password; AddItems takes null
  // as "send none".
  const std::string* password = site.addPassword ? &*site.addPassword : nullptr;
  // The first request makes the record file, and does nothing else.
  ASSERT_EQ(from.Run(CgiRequest::Get("act=display")).status, 0);
  // Each entry has five values for six form names, so the time stamp item goes out empty. The
  // fifth repeats the name of the first, which makes the program store it under a numbered name.
  const std::vector<std::vector<std::string>> entries = {
      {"Ann Arbor", "ann@example.org", "http://example.org/ann", "Elsewhere",
       "line one\r\nline two, with a comma"},
      {"Bo \"Bobby\" Bj\xC3\xB6rk", "bo@example.org", "", "Springfield", "quotes \" and ; too"},
      {"Cy, the third", "cy@example.org", "example.org/cy", "Ogdenville", ""},
      {"Dee Str\xC3\xB6m", "dee@example.org", "", "Elsewhere", "gone soon, \xE2\x82\xAC 5"},
      {"Ann Arbor", "second@example.org", "", "Elsewhere", "a second Ann: numbered"},
  };
  // One request per entry, in order: the second "Ann Arbor" gets its number only because the first
  // is already in the file.
  for (const auto& values : entries) {
    ASSERT_EQ(
        from.Run(CgiRequest::Post(FormBody(AddItems(site.formNames, values, password)))).status, 0);
  }
  // A deleted line stays in the file; the export leaves it out.
  Items remove = {{"name", "Dee Str\xC3\xB6m"}};
  // The site's add password also serves for the delete, and the item stands before "act" as it
  // does in an add.
  if (password != nullptr) remove.emplace_back("password", *password);
  remove.emplace_back("act", "delete");
  ASSERT_EQ(from.Run(CgiRequest::Post(FormBody(remove))).status, 0);
}

// The parameter is an index into Sites(). The test looks its site up itself and names it with
// SCOPED_TRACE, since the index alone says little in a failure.
class RoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(RoundTrip, ExportThenImportGivesBackEveryEntryByteForByte) {
  const Site site = Sites()[GetParam()];
  SCOPED_TRACE(site.name);
  Installation from(site.settings);
  AddEntriesAndDeleteOne(from, site);
  // A failed ASSERT in the helper returns from the helper only. Without this check the test would
  // go on with a half-filled record file and report misleading differences.
  if (HasFatalFailure()) return;
  const std::string written = from.ReadRecords();
  // Five entries were added and one deleted, so four are live. The line count below is 6: the
  // header, the four live entries and the deleted one, which shows that the delete marks its line
  // and does not remove it.
  ASSERT_EQ(LiveLines(written).size(), 4U);
  ASSERT_EQ(RecordLines(written).size(), 6U);

  // The passwords are asked for because whole lines are compared later: an export without them has
  // no Password column, and a line that holds a password could not come back the same.
  const AdminResult exported = RunAdmin({"export", "--with-passwords", from.SettingsPath()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // A second installation with the same settings and no record file yet, so that the import has to
  // create it, header line included.
  Installation to(site.settings);
  const std::string csv = to.Root() + "/entries.csv";
  WriteFile(csv, exported.out);
  const AdminResult imported = RunAdmin({"import", to.SettingsPath(), csv});
  ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_NE(imported.out.find("added 4 entries"), std::string::npos) << imported.out;

  // Compares the live lines only. The headers may differ, as the source counts a deleted line that
  // the export left out.
  EXPECT_EQ(LiveLines(to.ReadRecords()), LiveLines(written));
  EXPECT_EQ(RecordLines(to.ReadRecords()).size(), 5U) << "the header line and four entries";
  // The program serves the imported file.
  Items search = {{"keyword", "Bj\xC3\xB6rk"}, {"search field", "all"}, {"sort option", "Name"}};
  // A site with an add password is searched with another one, "lookup", not with site.addPassword.
  if (site.addPassword) search.emplace_back("password", "lookup");
  search.emplace_back("act", "search");
  const CgiResult found = to.Run(CgiRequest::Post(FormBody(search)));
  EXPECT_EQ(found.status, 0);
  EXPECT_NE(found.page.find(site.oneFound), std::string::npos) << found.page;
}

// A JSON backup with the passwords and the deleted entries, restored into
// an empty installation, gives back every entry line, deleted ones too,
// with its time stamp and password; the restored file counts its deleted
// line, so that a compaction removes it as it would have.
TEST_P(RoundTrip, AJsonBackupRestoresEveryLineByteForByte) {
  const Site site = Sites()[GetParam()];
  SCOPED_TRACE(site.name);
  Installation from(site.settings);
  AddEntriesAndDeleteOne(from, site);
  if (HasFatalFailure()) return;
  const std::string written = from.ReadRecords();
  // Both flags are needed for a full restore: --deleted brings the marked line along, and
  // --with-passwords the last field of each line.
  const AdminResult backup = RunAdmin(
      {"export", "--format", "json", "--with-passwords", "--deleted", from.SettingsPath()});
  ASSERT_EQ(backup.status, 0) << backup.err;
  Installation to(site.settings);
  const std::string json = to.Root() + "/backup.json";
  WriteFile(json, backup.out);
  const AdminResult restored = RunAdmin({"import", to.SettingsPath(), json});
  ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
  // Deleted entries count as added too: four live and one deleted make 5, and the message names
  // the deleted one separately.
  EXPECT_NE(restored.out.find("added 5 entries"), std::string::npos) << restored.out;
  EXPECT_NE(restored.out.find("(1 of them deleted)"), std::string::npos) << restored.out;
  const std::vector<std::string> before = RecordLines(written);
  const std::vector<std::string> after = RecordLines(to.ReadRecords());
  ASSERT_EQ(after.size(), before.size());
  // Starts at 1 because the header is not compared as a whole; its counter is checked on its own
  // below. Going by index also proves that the deleted line returned to its old place among the
  // others.
  for (size_t k = 1; k < before.size(); ++k) EXPECT_EQ(after[k], before[k]) << "line " << k;
  // The counter is text at the start of the header, ended here by \x01. One restored deleted line
  // makes it "1".
  EXPECT_EQ(after[0].substr(0, 2), "1\x01") << "the deleted-line counter";
}

// The upper bound is exclusive, so there is one index for each site, and a site added to Sites()
// is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Sites, RoundTrip, ::testing::Range<size_t>(0, Sites().size()));

// A small file laid down by hand, for the exact bytes of an export.
struct HandFile {
  // Has to be declared with its settings in place, since the constructor body below already writes
  // a record file into it.
  Installation installation{[] {
    SettingsFile s = MemberSite();
    return s;
  }()};
  HandFile() {
    // The mark is written over the first byte of the line, so "Zed" becomes \x01 followed by "ed".
    // That is why the export of deleted lines expects the name "ed": the first letter is lost for
    // good.
    std::string deleted = RecordLine(kMemberWidths, {"Zed", "z@example.org"});
    deleted[0] = '\x01';
    // The header's counter is "1" to agree with the one deleted line. In the stored comment the
    // byte \x02 stands for a line break, which the exports below give back as "\n". The deleted
    // line lies between the two live ones, so that a wrong order would show.
    installation.WriteRecords(
        RecordLine(kMemberWidths, {"1"}) +
        RecordLine(kMemberWidths, {"Ann", "ann@example.org", "example.org/ann", "Elsewhere",
                                   "one\x02two", "01/02/2024, 09:30", "secret"}) +
        deleted +
        RecordLine(kMemberWidths, {"Bo, \"B\"", "", "", "Springfield", "M\xC3\xBCller", "", ""}));
  }
};

TEST(Export, WritesCsvAsRfc4180) {
  HandFile file;
  const AdminResult result = RunAdmin({"export", file.installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Only cells that hold a comma, a quote or a line break are quoted, and a quote inside is
  // doubled. A break within a cell is a bare "\n" while rows end in "\r\n". Bo's empty time stamp
  // still gets its place, hence the comma at the end of the last row.
  EXPECT_EQ(result.out,
            "Name,E-mail,Homepage,City,Comment,Time Stamp\r\n"
            "Ann,ann@example.org,example.org/ann,Elsewhere,\"one\ntwo\",\"01/02/2024, 09:30\"\r\n"
            "\"Bo, \"\"B\"\"\",,,Springfield,M\xC3\xBCller,\r\n");
}

TEST(Export, AddsPasswordsAndDeletedLinesOnlyWhenAsked) {
  HandFile file;
  const AdminResult result =
      RunAdmin({"export", "--with-passwords", "--deleted", file.installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  // The two extra columns come last, in the order Password, deleted. A live entry leaves "deleted"
  // empty where a deleted one has "yes", so Bo's row ends in three commas, for an empty time
  // stamp, password and mark. Zed's row stays in file order.
  EXPECT_EQ(result.out,
            "Name,E-mail,Homepage,City,Comment,Time Stamp,Password,deleted\r\n"
            "Ann,ann@example.org,example.org/ann,Elsewhere,\"one\ntwo\",\"01/02/2024, "
            "09:30\",secret,\r\n"
            "ed,z@example.org,,,,,,yes\r\n"
            "\"Bo, \"\"B\"\"\",,,Springfield,M\xC3\xBCller,,,\r\n");
}

TEST(Export, WritesJsonAsAnArrayOfObjects) {
  HandFile file;
  const AdminResult result =
      RunAdmin({"export", "--format", "json", file.installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  // The ordered type keeps the keys as they stand in the text; plain nlohmann::json sorts them,
  // and the check of the key order below would then prove nothing.
  const nlohmann::ordered_json entries = nlohmann::ordered_json::parse(result.out);
  ASSERT_TRUE(entries.is_array());
  ASSERT_EQ(entries.size(), 2U);
  const nlohmann::ordered_json& ann = entries[0];
  std::vector<std::string> keys;
  for (const auto& item : ann.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "E-mail", "Homepage", "City", "Comment",
                                            "Time Stamp"}));
  EXPECT_EQ(ann["Comment"], "one\ntwo");
  EXPECT_EQ(ann["Time Stamp"], "01/02/2024, 09:30");
  EXPECT_EQ(entries[1]["Name"], "Bo, \"B\"");
  EXPECT_EQ(entries[1]["Comment"], "M\xC3\xBCller");

  const AdminResult all = RunAdmin({"export", "--format", "json", "--with-passwords", "--deleted",
                                    file.installation.SettingsPath()});
  ASSERT_EQ(all.status, 0) << all.err;
  const nlohmann::ordered_json every = nlohmann::ordered_json::parse(all.out);
  // With --deleted the marked entry sits at index 1, its place in the file. Here the mark is a
  // real true or false on each entry, unlike the "yes" or empty cell of the CSV.
  ASSERT_EQ(every.size(), 3U);
  EXPECT_EQ(every[0]["Password"], "secret");
  EXPECT_EQ(every[0]["deleted"], false);
  EXPECT_EQ(every[1]["deleted"], true);
  EXPECT_EQ(every[1]["E-mail"], "z@example.org");
}

// The cards of the live entries in file order, the same bytes the
// program's act=vcard gives for each; never a password or a deleted entry.
TEST(Export, WritesVcardsOfTheLiveEntries) {
  HandFile file;
  const std::string annCard =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nN:Ann;;;;\r\nEMAIL:ann@example.org\r\n"
      "URL:http://example.org/ann\r\nNOTE:City: Elsewhere\\nComment: one\\ntwo\r\n"
      "REV:2024-01-02\r\nEND:VCARD\r\n";
  const AdminResult result =
      RunAdmin({"export", "--format", "vcard", file.installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  // The empty e-mail, homepage and time stamp give no lines at all. The name is split at its
  // space, the last word becoming the family name: "B" comes first, then Bo with its comma
  // escaped.
  EXPECT_EQ(result.out, annCard +
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\\, \"B\"\r\nN:\"B\";Bo\\,;;;\r\n"
                            "NOTE:City: Springfield\\nComment: M\xC3\xBCller\r\nEND:VCARD\r\n");

  // The program's own act=vcard is switched on here, after the export has run, so the export is
  // shown not to depend on that option.
  file.installation.WriteSettings(MemberSite().Text() + "[Options]\nvcard = on\n");
  const CgiResult served = file.installation.Run(CgiRequest::Get("keyword=Ann&act=vcard"));
  EXPECT_EQ(served.page, "Content-type: text/vcard; charset=UTF-8\n\n" + annCard);

  // A card has no place for either, so the command refuses the flag with status 2, names it in the
  // message and writes nothing to the output, which a caller may have redirected to a file.
  for (const char* flag : {"--with-passwords", "--deleted"}) {
    const AdminResult refused =
        RunAdmin({"export", "--format", "vcard", flag, file.installation.SettingsPath()});
    EXPECT_EQ(refused.status, 2) << flag;
    EXPECT_EQ(refused.out, "") << flag;
    EXPECT_NE(refused.err.find(flag), std::string::npos) << refused.err;
  }
}

// Cells a spreadsheet would take for formulas, in the exact bytes of the
// CSV export, with and without a byte-order mark; both import back into the
// same lines, and so does the JSON export, whose values stand as they are.
TEST(Export, ShieldsFormulaCellsAndImportGivesThemBack) {
  Installation from(MemberSite());
  // The second line has a cell for each of the leading characters +, -, @ and tab. The third has
  // the hard cases: apostrophes that are part of the stored value, and a formula character that is
  // not at the start.
  const std::string lines =
      RecordLine(kMemberWidths, {"0"}) +
      RecordLine(kMemberWidths, {"Ann", "", "", "", "=HYPERLINK(\"http://e.example/\",\"x\")"}) +
      RecordLine(kMemberWidths, {"+1", "-1", "", "@x", "\tlead tab"}) +
      RecordLine(kMemberWidths, {"'=already", "''+two", "", "'plain", "a=b"});
  from.WriteRecords(lines);
  // A cell that starts with a formula character gets an apostrophe in front. So does one whose
  // leading apostrophes are followed by such a character: '=already becomes ''=already, and ''+two
  // becomes '''+two. Import can then take exactly one away and meet the old value. 'plain and a=b
  // need no shield and stay as they are.
  const std::string csv =
      "Name,E-mail,Homepage,City,Comment,Time Stamp\r\n"
      "Ann,,,,\"'=HYPERLINK(\"\"http://e.example/\"\",\"\"x\"\")\",\r\n"
      "'+1,'-1,,'@x,'\tlead tab,\r\n"
      "''=already,'''+two,,'plain,a=b,\r\n";
  const AdminResult plain = RunAdmin({"export", from.SettingsPath()});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, csv);
  const AdminResult marked = RunAdmin({"export", "--bom", from.SettingsPath()});
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(marked.out, "\xEF\xBB\xBF" + csv);
  const AdminResult json = RunAdmin({"export", "--format", "json", "--bom", from.SettingsPath()});
  ASSERT_EQ(json.status, 0) << json.err;
  // The mark has to be the first three bytes of the JSON as well, and the loop below proves that
  // import reads past it.
  ASSERT_EQ(json.out.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(json.out.find("\"Name\": \"'=already\""), std::string::npos) << json.out;

  // All three go in under the same file name without an extension, so the name cannot tell import
  // which format it is reading.
  for (const AdminResult* exported : {&plain, &marked, &json}) {
    Installation to(MemberSite());
    WriteFile(to.Root() + "/in", exported->out);
    const AdminResult imported = RunAdmin({"import", to.SettingsPath(), to.Root() + "/in"});
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    EXPECT_EQ(LiveLines(to.ReadRecords()), LiveLines(lines)) << exported->out;
  }
  // Cards take no byte-order mark: the flag is refused as a wrong command line, with status 2.
  EXPECT_EQ(RunAdmin({"export", "--format", "vcard", "--bom", from.SettingsPath()}).status, 2);
}

TEST(Export, OfAMissingRecordFileIsTheHeaderRowAlone) {
  // No request is run first, so there is no record file when the export starts.
  Installation installation(MemberSite());
  const AdminResult result = RunAdmin({"export", installation.SettingsPath()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Name,E-mail,Homepage,City,Comment,Time Stamp\r\n");
  EXPECT_FALSE(installation.RecordsExist()) << "export never creates the record file";
}

// ---- Import ----------------------------------------------------------------

// The program's add and an import of the same entries, one after another,
// leave the same bytes: the same numbered names, the same cuts. Without a
// date format nothing in a line depends on the time.
TEST(Import, AddsWhatTheProgramsAddWouldAdd) {
  // Turned off before either installation is built, so both share it. With a stamp, the two runs
  // could fall in different minutes and their lines would differ.
  SettingsFile s = MemberSite();
  s.dateFormat = 0;
  // The order matters: each name is numbered against those already stored. The first four compete
  // for the family of "Bob", and the last two check line breaks and a value longer than its field.
  const std::vector<std::vector<std::string>> entries = {
      {"Bob", "bob@example.org"},
      {"Bob", "second@example.org"},
      {"bob", "third"},
      {"Bob-1", "fourth"},
      {"\xC3\x85sa \xC3\x85kesson \xC3\x85str\xC3\xB6m", "a name cut inside a character"},
      {"Homer", "", "http://example.org/homer"},
      {"Lines", "", "", "Elsewhere", "one\r\ntwo\r\nthree"},
      {"Long", "", "", "", std::string(100, 'x')},
  };
  Installation byProgram(s);
  ASSERT_EQ(byProgram.Run(CgiRequest::Get("act=display")).status, 0);  // makes the file
  const std::vector<std::string> names = {"Name", "E-mail",  "Homepage",
                                          "City", "Comment", "Time Stamp"};
  for (const auto& values : entries) {
    ASSERT_EQ(byProgram.Run(CgiRequest::Post(FormBody(AddItems(names, values)))).status, 0);
  }
  // Has no Time Stamp column, while the form above sends that item empty. The lines can be equal
  // only because the date format is off.
  std::string csv = "Name,E-mail,Homepage,City,Comment\r\n";
  for (const auto& values : entries) {
    // Each of the five cells is quoted, empty ones too, so the breaks in "Lines" stay inside their
    // cell. Quotes in a value are doubled, as the CSV reader expects.
    for (size_t k = 0; k < 5; ++k) {
      const std::string value = k < values.size() ? values[k] : "";
      csv += k > 0 ? ",\"" : "\"";
      for (char c : value) csv += c == '"' ? std::string("\"\"") : std::string(1, c);
      csv += "\"";
    }
    csv += "\r\n";
  }
  Installation byImport(s);
  WriteFile(byImport.Root() + "/in.csv", csv);
  const AdminResult result =
      RunAdmin({"import", byImport.SettingsPath(), byImport.Root() + "/in.csv"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // Compares the whole files, header line included, not just the live lines.
  EXPECT_EQ(byImport.ReadRecords(), byProgram.ReadRecords());
  EXPECT_NE(result.out.find("in.csv:3: note: the name \"Bob\" is taken: stored as \"Bob-1\""),
            std::string::npos)
      << result.out;
  // A numbered name that a live entry bears is numbered in its base's family.
  EXPECT_NE(result.out.find("in.csv:5: note: the name \"Bob-1\" is taken: stored as \"Bob-3\""),
            std::string::npos)
      << result.out;
  // The record of "Lines" takes lines 8 to 10 of the CSV file.
  EXPECT_NE(result.out.find("in.csv:11: note: the Comment is cut from 100 to 59 bytes"),
            std::string::npos)
      << result.out;
}

TEST(Import, TakesTimeStampsFromTheirColumnOrNow) {
  Installation installation(MemberSite());
  // The time stamp column comes first here, which shows that columns are matched by their header
  // and not by position.
  WriteFile(installation.Root() + "/in.csv",
            "Time Stamp,Name\r\n\"01/02/2024, 09:30\",Ann\r\n,Bob\r\n");
  ASSERT_EQ(
      RunAdmin({"import", installation.SettingsPath(), installation.Root() + "/in.csv"}).status, 0);
  WriteFile(installation.Root() + "/now.csv", "Name\r\nCy\r\n");
  // The second file has no time stamp column, which is what makes import stamp the entry. The
  // clock is set by the call so that the stamp can be compared exactly.
  ASSERT_EQ(RunAdminAt("2024-06-03 21:45",
                       {"import", installation.SettingsPath(), installation.Root() + "/now.csv"})
                .status,
            0);
  const std::vector<std::string> lines = RecordLines(installation.ReadRecords());
  // The header, then Ann and Bob from the first file and Cy appended by the second import.
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[1], RecordText(kMemberWidths, {"Ann", "", "", "", "", "01/02/2024, 09:30"}));
  // A cell that is there but empty stays empty: Bob gets no stamp, because the column exists and
  // says so.
  EXPECT_EQ(lines[2], RecordText(kMemberWidths, {"Bob"}));
  // Stamped now, in date format 3: "MM/DD/YYYY, HH:MM", the hour on the
  // twelve-hour clock.
  EXPECT_EQ(lines[3], RecordText(kMemberWidths, {"Cy", "", "", "", "", "06/03/2024, 09:45"}));
}

// One file that import must refuse, CSV or JSON in spite of the member's name, with the messages
// it must give.
struct BadFile {
  std::string name;
  std::string csv;
  std::vector<std::string> errors;  // "LINE: error: part"
};

// The test puts the file's path and a colon before each error. A CSV error therefore starts with
// its line number, while a JSON one starts with a space and either "entry N", counted from 1, or
// the message itself.
std::vector<BadFile> BadFiles() {
  return {
      {"an unknown column",
       "Name,Town\r\nAnn,Springfield\r\n",
       {"1: error: unknown column \"Town\": the fields are Name, E-mail"}},
      {"no name column",
       "E-mail\r\nann@example.org\r\n",
       {"1: error: no column for the required field \"Name\""}},
      {"two columns for one field",
       "Name,E-mail,e-mail\r\nAnn,a,b\r\n",
       {"1: error: two columns for the field \"E-mail\""}},
      {"a record of too many cells",
       "Name,City\r\nAnn,Elsewhere\r\nBob,Elsewhere,extra\r\n",
       {"3: error: 3 cells, but the header row has 2"}},
      {"a quoted cell never closed",
       "Name,Comment\r\nAnn,\"open\r\nstill open\r\n",
       {"2: error: the quoted cell opened on this line is never closed"}},
      {"a quote inside an unquoted cell",
       "Name,Comment\r\nAnn,say \"hi\"\r\n",
       {"2: error: a quote inside a cell that does not start with one"}},
      {"a NUL byte in a cell, quoted or not",
       std::string("Name,City\r\nAnn,Else\0where\r\n\"B\0b\",x\r\n", 36),
       {"2: error: the City holds a NUL byte", "3: error: the Name holds a NUL byte"}},
      {"an empty name after good lines",
       "Name,City\r\nAnn,Elsewhere\r\nBob,Elsewhere\r\n,x\r\n",
       {"4: error: the required field \"Name\" is empty"}},
      {"JSON that is not an array",
       "  {\"Name\": \"Ann\"}",
       {" error: the JSON is not an array of entries as export writes it"}},
      {"JSON cut short", "[{\"Name\": \"Ann\"", {" error: not valid JSON"}},
      {"a JSON value that is not a string",
       "\xEF\xBB\xBF [{\"Name\": \"Ann\"}, {\"Name\": 5}]",
       {" entry 2: error: the value of \"Name\" is not a string"}},
      {"JSON entries with other keys",
       "[{\"Name\": \"Ann\", \"City\": \"x\"}, {\"City\": \"x\", \"Name\": \"Bo\"}]",
       {" entry 2: error: its keys are not those of entry 1, in the same order"}},
      {"a JSON entry that is not an object",
       "[{\"Name\": \"Ann\"}, [\"Bo\"]]",
       {" entry 2: error: not an object"}},
      {"a JSON \"deleted\" that is not true or false",
       "[{\"Name\": \"Ann\", \"deleted\": \"no\"}]",
       {" entry 1: error: \"deleted\" is not true or false"}},
      {"a JSON entry with an unknown key",
       "[{\"Name\": \"Ann\", \"Town\": \"x\"}]",
       {" entry 1: error: unknown column \"Town\""}},
      {"a JSON entry with an empty name",
       "[{\"Name\": \"Ann\"}, {\"Name\": \"\"}]",
       {" entry 2: error: the required field \"Name\" is empty"}},
      {"windows-1252 cells read as UTF-8",
       "Name,City,Comment\r\nRen\xE9,\x80 5,fine\r\nBo,x,caf\xE9 \xC3\r\n",
       {"2: error: the Name is not valid UTF-8 (if the file is windows-1252, import it with "
        "--encoding windows-1252)",
        "2: error: the City is not valid UTF-8", "3: error: the Comment is not valid UTF-8"}},
      {"every problem at once",
       "Name,City\r\n,x\r\nAnn,x\r\n\"Bo\r\nb\",x,y\r\n \r\n",
       {"2: error: the required field \"Name\" is empty",
        "4: error: 3 cells, but the header row has 2"}},
  };
}

// The parameter is an index into BadFiles(), so each bad file is a test of its own and one failure
// does not hide the rest.
class ImportRefuses : public ::testing::TestWithParam<size_t> {};

TEST_P(ImportRefuses, ABadFileAndWritesNothing) {
  const BadFile bad = BadFiles()[GetParam()];
  SCOPED_TRACE(bad.name);
  // Runs twice because there are two ways to write something by mistake: changing a record file
  // that is there, and creating one that was not.
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "into a record file" : "with no record file yet");
    Installation installation(MemberSite());
    const std::string before =
        RecordLine(kMemberWidths, {"0"}) + RecordLine(kMemberWidths, {"Zed", "z@example.org"});
    if (present) installation.WriteRecords(before);
    // The JSON cases are written under this name as well, so they pass only if import goes by the
    // content and not by the extension.
    const std::string csv = installation.Root() + "/bad.csv";
    WriteFile(csv, bad.csv);
    const AdminResult result = RunAdmin({"import", installation.SettingsPath(), csv});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // Each listed text must appear somewhere in the messages. Others may stand beside them, so a
    // case need not list everything import reports.
    for (const std::string& error : bad.errors) {
      EXPECT_NE(result.err.find(csv + ":" + error), std::string::npos)
          << csv << ":" << error << "\nin:\n"
          << result.err;
    }
    EXPECT_NE(result.err.find("nothing was imported"), std::string::npos) << result.err;
    // Equal to what was there before: the file still exists in the first round and has not been
    // created in the second.
    EXPECT_EQ(installation.RecordsExist(), present);
    if (present) {
      EXPECT_EQ(installation.ReadRecords(), before);
    }
  }
}

// Sized by the list itself, so a new bad file needs only its entry in BadFiles().
INSTANTIATE_TEST_SUITE_P(Files, ImportRefuses, ::testing::Range<size_t>(0, BadFiles().size()));

// A windows-1252 file is refused as UTF-8, and read as what --encoding
// names: 0x80 is the euro sign in windows-1252 and a C1 control in Latin-1.
TEST(Import, ConvertsTheEncodingItIsToldOf) {
  // The same bytes serve for each encoding. 0xE9 and 0x80 are not valid UTF-8 where they stand,
  // and the empty Time Stamp column keeps the clock out of the stored line.
  const std::string csv = "Name,City,Time Stamp\r\nRen\xE9,\x80 5,\r\n";
  struct Case {
    // The value given to --encoding; the two strings below are the UTF-8 texts expected in the
    // record file. An empty name marks a case that must be refused.
    const char* encoding;
    std::string name;
    std::string city;
  };
  const Case cases[] = {
      {"windows-1252", "Ren\xC3\xA9", "\xE2\x82\xAC 5"},
      {"latin1", "Ren\xC3\xA9", "\xC2\x80 5"},
      {"utf-8", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    Installation installation(MemberSite());
    WriteFile(installation.Root() + "/in.csv", csv);
    const AdminResult result =
        RunAdmin({"import", "--encoding", c.encoding, installation.SettingsPath(),
                  installation.Root() + "/in.csv"});
    // The utf-8 case: the refusal has to leave no record file behind, and there are no lines to
    // compare.
    if (c.name.empty()) {
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_FALSE(installation.RecordsExist());
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::vector<std::string> lines = RecordLines(installation.ReadRecords());
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1], RecordText(kMemberWidths, {c.name, "", "", c.city}));
  }
  Installation installation(MemberSite());
  WriteFile(installation.Root() + "/in.csv", csv);
  // An encoding import does not know is an error of the command line and ends with status 2, while
  // a file whose content is refused ends with 1.
  EXPECT_EQ(RunAdmin({"import", "--encoding", "koi8-r", installation.SettingsPath(),
                      installation.Root() + "/in.csv"})
                .status,
            2);
}

TEST(Import, DryRunReportsAndWritesNothing) {
  Installation installation(MemberSite());
  // Bob is already in the file, so the dry run has a name clash to report and must do the same
  // planning as a real import.
  const std::string before = RecordLine(kMemberWidths, {"0"}) + RecordLine(kMemberWidths, {"Bob"});
  installation.WriteRecords(before);
  WriteFile(installation.Root() + "/in.csv", "Name\r\nAnn\r\nBob\r\nCy\r\n");
  const AdminResult result = RunAdmin(
      {"import", "--dry-run", installation.SettingsPath(), installation.Root() + "/in.csv"});
  EXPECT_EQ(result.status, 0) << result.err;
  // All three count, Bob included: a taken name is stored under a number, not skipped.
  EXPECT_NE(result.out.find("would add 3 entries"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("the name \"Bob\" is taken: stored as \"Bob-1\""), std::string::npos)
      << result.out;
  EXPECT_EQ(installation.ReadRecords(), before);

  // The same with no record file: a dry run must not create one on its way to finding out what it
  // would add.
  Installation empty(MemberSite());
  WriteFile(empty.Root() + "/in.csv", "Name\r\nAnn\r\n");
  EXPECT_EQ(
      RunAdmin({"import", "--dry-run", empty.SettingsPath(), empty.Root() + "/in.csv"}).status, 0);
  EXPECT_FALSE(empty.RecordsExist());
}

TEST(Import, RefusesSettingsTheProgramRefuses) {
  SettingsFile s = MemberSite();
  s.fields[3].width = 4;  // too narrow for the search form's action
  Installation installation(s);
  // The CSV itself is a good one, so the refusal can come only from the settings.
  WriteFile(installation.Root() + "/in.csv", "Name\r\nAnn\r\n");
  const AdminResult result =
      RunAdmin({"import", installation.SettingsPath(), installation.Root() + "/in.csv"});
  // Status 1, as for a bad file: the command line is in order, but what it names is refused, and
  // this happens before a record file is made.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("the program refuses these settings"), std::string::npos) << result.err;
  EXPECT_FALSE(installation.RecordsExist());
}

}  // namespace
}  // namespace webdir::testing
