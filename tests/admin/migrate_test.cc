// webdir-admin migrate: the record file rewritten for wider, narrower,
// reordered, extended, renamed and dropped fields, each line as the test
// lays it down from the new widths; the program then serves the migrated
// file (search, profile, change); a legacy windows-1252 file made UTF-8;
// what migrate refuses, and what a dry run leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

// Stands in the Time Stamp slot of the header line. It is 17 bytes long, so even the narrowest
// Time Stamp slot of the cases, 18 wide, keeps it whole.
const std::string kCreated = "01/02/2020, 10:00";

using Items = std::vector<std::pair<std::string, std::string>>;

// A site of these fields (each a text box), showing all but the password
// in its result table.
SettingsFile SiteWith(const std::vector<SettingsField>& fields) {
  // Starts from the member site and replaces every part that speaks of fields, so that inputs,
  // table and spans match the new field list. Inputs get one box per field, in field order.
  SettingsFile s = MemberSite();
  s.fields = fields;
  s.inputs.clear();
  s.table.clear();
  // The first table column's span; the loop adds one for each later column. Seven fields give six
  // table names and six spans.
  s.spans = {1};
  for (size_t k = 0; k < fields.size(); ++k) {
    s.inputs.push_back(InputLine::Box("i" + std::to_string(k), 10));
    // Leaves the last field out of the table, so callers must put the password field last.
    if (k + 1 < fields.size()) {
      s.table.push_back(fields[k].name);
      if (k > 0) s.spans.push_back(1);
    }
  }
  s.sort = {"Name"};
  return s;
}

// The entries of the old file, by field name; the old file holds them with
// a deleted line between them.
struct Entry {
  // A field the entry lacks has no key here, and the readers of the map take that as an empty
  // text.
  std::map<std::string, std::string> fields;
};
const std::vector<Entry>& Entries() {
  // The first comment holds a \x02 line break and two-byte characters, 28 bytes in all. The second
  // entry lacks Homepage and Password, so empty slots are migrated too, and its 18-byte name is
  // the one the narrow Name widths cut.
  static const std::vector<Entry> entries = {
      {{{"Name", "Ann"},
        {"E-mail", "ann@example.org"},
        {"Homepage", "example.org/ann"},
        {"City", "Elsewhere"},
        {"Comment", "first line\x02second line \xC3\xA9t\xC3\xA9"},
        {"Time Stamp", "03/04/2024, 09:30"},
        {"Password", "pw"}}},
      {{{"Name", "Bartholomew Bloggs"},
        {"E-mail", "bb@example.org"},
        {"City", "Springfield"},
        {"Comment", "short"},
        {"Time Stamp", "05/06/2024, 11:00"}}},
  };
  return entries;
}

// The order of the slots in the old file. It also serves as the sources list of the cases whose
// fields keep their old positions, so a change here changes what those cases expect.
const std::vector<std::string> kOldNames = {"Name",    "E-mail",     "Homepage", "City",
                                            "Comment", "Time Stamp", "Password"};

std::string OldFile() {
  auto line = [](const Entry& entry) {
    std::vector<std::string> fields;
    for (const std::string& name : kOldNames) {
      auto found = entry.fields.find(name);
      fields.push_back(found == entry.fields.end() ? "" : found->second);
    }
    return RecordLine(kMemberWidths, fields);
  };
  std::string deleted = RecordLine(kMemberWidths, {"Zed", "z@example.org"});
  // Overwriting the first byte of the name with \x01 marks the line deleted. The rest of the entry
  // stays in place, so a migration that copied the line would show in the byte comparison.
  deleted[0] = '\x01';
  return RecordLine(kMemberWidths, {"1", "0", "0", "0", "0", kCreated, "0"}) + line(Entries()[0]) +
         deleted + line(Entries()[1]);
}

// Text cut as a slot of `width` keeps it: width-1 bytes, never inside a
// UTF-8 character.
std::string Cut(const std::string& text, int width) {
  // The last byte of a slot is kept back for the end mark, so a slot of 8 keeps 7 bytes. The width
  // must be at least 1, since the subtraction is turned into an unsigned number.
  size_t keep = std::min(text.size(), static_cast<size_t>(width - 1));
  // Back to the start of a character cut in two.
  size_t start = keep;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  // Now text[start - 1] is the lead byte of the last character, or a plain ASCII byte that needs
  // no care. For 58 x's and a two-byte character in a slot of 60, keep is 59 and the lead byte is
  // at 58; 58 + 2 is more than 59, so keep drops to 58. A character that ends exactly at keep
  // stays.
  if (start > 0 && static_cast<unsigned char>(text[start - 1]) >= 0xC0) {
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (start - 1 + length > keep) keep = start - 1;
  }
  return text.substr(0, keep);
}

// One layout to migrate to. The entries of fields and sources pair up by index, so both lists must
// have the same length.
struct MigrationCase {
  std::string name;
  // The new layout. The time stamp must be second to last and the password last: the expected
  // header and the change request are built from those positions.
  std::vector<SettingsField> fields;
  // Options put after the two settings paths on migrate's command line.
  std::vector<std::string> args;
  // The old field each new field comes from ("" for a new, empty field).
  std::vector<std::string> sources;
};

// The expected file is built from sources and the new widths, not from anything migrate reports.
// In the last case City alone is renamed by an option; the name, time stamp and password fields
// have new names as well and are expected to be matched without one.
std::vector<MigrationCase> Migrations() {
  return {
      {"wider fields",
       {{"Name", 30, true},
        {"E-mail", 40},
        {"Homepage", 40},
        {"City", 20},
        {"Comment", 100},
        {"Time Stamp", 24},
        {"Password", 20}},
       {},
       kOldNames},
      {"narrower fields",
       {{"Name", 12, true},
        {"E-mail", 14},
        {"Homepage", 12},
        {"City", 8},
        {"Comment", 17},
        {"Time Stamp", 18},
        {"Password", 8}},
       {},
       kOldNames},
      {"reordered fields",
       {{"Name", 20, true},
        {"City", 16},
        {"Comment", 60},
        {"E-mail", 30},
        {"Homepage", 30},
        {"Time Stamp", 20},
        {"Password", 10}},
       {},
       {"Name", "City", "Comment", "E-mail", "Homepage", "Time Stamp", "Password"}},
      {"a new field",
       {{"Name", 20, true},
        {"E-mail", 30},
        {"Phone", 16},
        {"Homepage", 30},
        {"City", 16},
        {"Comment", 60},
        {"Time Stamp", 20},
        {"Password", 10}},
       {},
       {"Name", "E-mail", "", "Homepage", "City", "Comment", "Time Stamp", "Password"}},
      {"a dropped field",
       {{"Name", 20, true},
        {"E-mail", 30},
        {"City", 16},
        {"Comment", 60},
        {"Time Stamp", 20},
        {"Password", 10}},
       {"--drop", "Homepage"},
       {"Name", "E-mail", "City", "Comment", "Time Stamp", "Password"}},
      {"a renamed field and renamed roles",
       {{"Full name", 20, true},
        {"E-mail", 30},
        {"Homepage", 30},
        {"Town", 16},
        {"Comment", 60},
        {"Updated", 20},
        {"Secret", 10}},
       {"--rename", "City=Town"},
       kOldNames},
  };
}

// The parameter is an index into Migrations(), not the case itself.
class Migrate : public ::testing::TestWithParam<size_t> {};

// Migrates one file, compares it byte for byte with the file laid down here, then runs the program
// on it. The change request comes last because it rewrites an entry and the earlier checks need
// the migrated bytes.
TEST_P(Migrate, RewritesEveryLineAndTheProgramServesTheFile) {
  const MigrationCase c = Migrations()[GetParam()];
  SCOPED_TRACE(c.name);
  Installation installation(SiteWith({{"Name", 20, true},
                                      {"E-mail", 30},
                                      {"Homepage", 30},
                                      {"City", 16},
                                      {"Comment", 60},
                                      {"Time Stamp", 20},
                                      {"Password", 10}}));
  installation.WriteRecords(OldFile());
  // Set before the migration so that the check further down shows the mode was carried over to the
  // rewritten file.
  ASSERT_EQ(::chmod(installation.RecordsPath().c_str(), 0640), 0);
  const std::string newSettings = installation.Root() + "/new.ini";
  SettingsFile fresh = SiteWith(c.fields);
  // Both settings must name the same record file, or migrate refuses to start.
  fresh.recordFile = installation.RecordsPath();
  WriteFile(newSettings, fresh.Text());

  std::vector<std::string> args = {"migrate", installation.SettingsPath(), newSettings};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const AdminResult result = RunAdmin(args);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("2 entries in lines of"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("1 deleted lines dropped"), std::string::npos) << result.out;

  // The new file, line by line, from the new widths.
  std::vector<int> widths;
  for (const SettingsField& field : c.fields) widths.push_back(field.width);
  // The first header slot is expected as 0 with a \x01 of its own, whatever the old header held
  // there (OldFile writes 1). The other slots are given as a bare 0.
  std::vector<std::string> header = {"0\x01"};
  for (size_t k = 1; k < c.fields.size(); ++k) {
    // The slot before the last is the time stamp in every case, and the creation time in it is cut
    // to its width like an entry's text.
    header.push_back(k == c.fields.size() - 2 ? Cut(kCreated, widths[k]) : "0");
  }
  std::string expected = RecordLine(widths, header);
  bool cut = false;
  for (const Entry& entry : Entries()) {
    std::vector<std::string> fields;
    for (size_t k = 0; k < c.sources.size(); ++k) {
      // A new field has the source "", which is no key of the entry, so it comes out empty in the
      // same way as a field the entry lacks.
      auto found = entry.fields.find(c.sources[k]);
      const std::string text = found == entry.fields.end() ? "" : found->second;
      fields.push_back(Cut(text, widths[k]));
      cut = cut || fields.back().size() < text.size();
    }
    expected += RecordLine(widths, fields);
  }
  EXPECT_EQ(installation.ReadRecords(), expected);
  // Compares both ways: a note must be there when a text was cut, and must be missing when none
  // was.
  EXPECT_EQ(result.out.find(": note: the ") != std::string::npos, cut)
      << "cut texts are reported:\n"
      << result.out;
  struct stat info {};
  ASSERT_EQ(::stat(installation.RecordsPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640U) << "the file keeps its mode";

  // The new settings stand in the old ones' place; the program serves the
  // file under them.
  EXPECT_EQ(ReadFile(installation.SettingsPath()), fresh.Text());
  // The search form's items name fields as the new settings do, so the renamed case must ask for
  // "Full name".
  const std::string& nameField = c.fields[0].name;
  const CgiResult search = installation.Run(CgiRequest::Post(FormBody({{"keyword", "Ann"},
                                                                       {"search field", nameField},
                                                                       {"sort option", nameField},
                                                                       {"act", "search"}})));
  EXPECT_EQ(search.status, 0);
  EXPECT_NE(search.page.find("The following entry contains the info"), std::string::npos)
      << search.page;
  const CgiResult profile = installation.Run(CgiRequest::Get("keyword=Ann&act=profile"));
  EXPECT_EQ(profile.status, 0);
  EXPECT_NE(profile.page.find("value=\"Ann\""), std::string::npos) << profile.page;
  Items change;
  // Stops before the password field. The first item names the entry to change; the other fields
  // get a text of 7 bytes, which just fits the narrowest slot of the cases, City at 8.
  for (size_t k = 0; k + 1 < c.fields.size(); ++k) {
    change.emplace_back(c.fields[k].name, k == 0 ? "Ann" : "changed");
  }
  change.emplace_back("act", "newinfo");
  const CgiResult changed = installation.Run(CgiRequest::Post(FormBody(change)));
  EXPECT_EQ(changed.status, 0) << changed.page;
  const std::vector<std::string> lines = RecordLines(changed.records);
  // The header and two entries: the change replaced Ann's line and did not append one.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[1].substr(0, 4), "Ann\x01");
  EXPECT_NE(lines[1].find("changed\x01"), std::string::npos) << lines[1];
  // The lines come without their two-byte line end, so 2 is added to get the full line size. A
  // line written in another width would leave a remainder.
  EXPECT_EQ(changed.records.size() % (lines[0].size() + 2), 0U);
}

// The range follows the size of the list, so a case added to Migrations() runs without a change
// here.
INSTANTIATE_TEST_SUITE_P(Fields, Migrate, ::testing::Range<size_t>(0, Migrations().size()));

// An installation with the old file, and NEW settings beside it.
struct Migration {
  Installation installation{SiteWith({{"Name", 20, true},
                                      {"E-mail", 30},
                                      {"Homepage", 30},
                                      {"City", 16},
                                      {"Comment", 60},
                                      {"Time Stamp", 20},
                                      {"Password", 10}})};
  // Must stay below installation: members are initialized in the order they are declared, and this
  // path needs the installation's root.
  std::string newSettings = installation.Root() + "/new.ini";

  // The old side has the seven-field layout whatever the caller passes; fields describes the new
  // side. Records passed in must therefore be laid down in the old widths.
  explicit Migration(std::vector<SettingsField> fields, const std::string& records = OldFile()) {
    installation.WriteRecords(records);
    SettingsFile fresh = SiteWith(fields);
    fresh.recordFile = installation.RecordsPath();
    WriteFile(newSettings, fresh.Text());
  }
  // Can be called several times on one Migration, but a run that succeeds without --dry-run leaves
  // changed files for the next.
  AdminResult Run(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"migrate", installation.SettingsPath(), newSettings};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunAdmin(args);
  }
};

// ---- The settings file ------------------------------------------------------

struct FileFacts {
  bool exists = false;
  bool link = false;
  unsigned mode = 0;
  uid_t user = 0;
  gid_t group = 0;
};

// Uses lstat first, so that a link is seen as a link and not as its target. For a missing path the
// result has exists false and zeros elsewhere.
FileFacts FactsOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  FileFacts facts{true, S_ISLNK(info.st_mode), 0, info.st_uid, info.st_gid};
  // The second call refills info from the target, so for a link the mode is the target's while
  // user and group stay the link's own. A link to nothing keeps mode 0.
  if (facts.link && ::stat(path.c_str(), &info) != 0) return facts;
  facts.mode = info.st_mode & 07777;
  return facts;
}

// Dot files left in a folder: a migration leaves none.
std::vector<std::string> HiddenFiles(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator leaves out the entries for the folder itself and its parent, so a name found here
  // is a real file or folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

struct SettingsCase {
  std::string name;
  std::vector<std::string> args;
  bool linked = false;    // OLD is a link to a file in another folder
  bool sameFile = false;  // OLD given as NEW too
  // True when the new text must end up in the settings file and the old text in a .previous file
  // beside it; false means the settings file keeps its text.
  bool installs = false;
  std::string says;  // on standard output
  // The file is rewritten, the settings left to the owner: until NEW is
  // moved in, the program finds the file damaged.
  bool ownerMoves = false;
};

const std::vector<SettingsCase>& SettingsCases() {
  // Static, because the test holds a reference to one case for its whole run.
  static const std::vector<SettingsCase> cases = {
      {"NEW takes OLD's place", {}, false, false, true, "; the old ones are kept as "},
      {"through a link", {}, true, false, true, "; the old ones are kept as "},
      {"--no-install", {"--no-install"}, false, false, false, "now put ", true},
      {"--dry-run", {"--dry-run"}, false, false, false, "(dry run: nothing written)"},
      {"OLD as NEW", {}, false, true, false, "rewrote "},
  };
  return cases;
}

class MigrateSettings : public ::testing::TestWithParam<size_t> {};

// Sets up owner, modes and an optional link, notes them, runs migrate, and compares. The closing
// profile request shows that the settings left standing and the record file still agree.
TEST_P(MigrateSettings, NewTextWithTheOldFilesOwnerAndModeOrNothing) {
  const SettingsCase& c = SettingsCases()[GetParam()];
  SCOPED_TRACE(c.name);
  std::vector<SettingsField> fields = {{"Name", 20, true}, {"E-mail", 30},  {"Homepage", 30},
                                       {"City", 16},       {"Comment", 60}, {"Time Stamp", 20},
                                       {"Password", 10}};
  // A wider name changes the line length, so settings and record file that do not belong together
  // cannot pass unnoticed. With OLD as NEW the layout stays the same, since one settings file
  // describes both sides.
  if (!c.sameFile) fields[0].width = 24;
  Migration migration(fields);
  const Installation& site = migration.installation;
  // The settings file the program reads: OLD itself, or what OLD links to.
  const std::string cgi = site.Root() + "/cgi";
  std::string real = site.SettingsPath();
  if (c.linked) {
    std::filesystem::create_directory(site.Root() + "/conf");
    real = site.Root() + "/conf/site.ini";
    std::filesystem::rename(site.SettingsPath(), real);
    // The target is relative to the folder that holds the link, so from cgi it leads to conf.
    // Migrate must replace the file in conf and leave the link alone.
    std::filesystem::create_symlink("../conf/site.ini", site.SettingsPath());
  }
  const std::string oldText = ReadFile(real);
  const std::string newText = ReadFile(migration.newSettings);
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // Differs from the old file's 0640 on purpose: if the installed settings took their mode from
  // NEW, the comparison with before would fail.
  ASSERT_EQ(::chmod(migration.newSettings.c_str(), 0604), 0);
  // Another owner where the test may give one (as root): the new file must
  // get it from the old one, not from whoever runs migrate.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
  }
  // Taken after the mode and owner are set and before migrate runs, since it is the state the
  // later checks compare with.
  const FileFacts before = FactsOf(real);

  std::vector<std::string> args = {"migrate", site.SettingsPath(),
                                   c.sameFile ? site.SettingsPath() : migration.newSettings};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const AdminResult result = RunAdmin(args);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;

  const FileFacts after = FactsOf(real);
  EXPECT_EQ(ReadFile(real), c.installs ? newText : oldText);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(after.user, before.user);
  EXPECT_EQ(after.group, before.group);
  EXPECT_EQ(FactsOf(site.SettingsPath()).link, c.linked) << "a link stays a link";
  // The kept copy is looked for beside the real file, so in the linked case it belongs in conf and
  // not next to the link.
  const FileFacts previous = FactsOf(real + ".previous");
  EXPECT_EQ(previous.exists, c.installs);
  if (c.installs) {
    EXPECT_EQ(ReadFile(real + ".previous"), oldText);
    EXPECT_EQ(previous.mode, before.mode);
    EXPECT_NE(result.out.find(real + ".previous"), std::string::npos) << result.out;
  }
  // Installing must copy NEW and not move it, so its text and its mode are still there in every
  // case.
  EXPECT_EQ(ReadFile(migration.newSettings), newText) << "NEW stays";
  EXPECT_EQ(FactsOf(migration.newSettings).mode, 0604U);
  EXPECT_EQ(HiddenFiles(cgi), std::vector<std::string>{});
  if (c.linked) {
    EXPECT_EQ(HiddenFiles(site.Root() + "/conf"), std::vector<std::string>{});
  }
  // The program reads the settings that stand and the file written for them.
  const CgiRequest profile = CgiRequest::Get("keyword=Ann&act=profile");
  // The record file already has the new widths while the old settings still stand, so the program
  // must report damage. The rename then plays the owner's part, after which the same request must
  // succeed.
  if (c.ownerMoves) {
    EXPECT_NE(site.Run(profile).page.find(kDamaged), std::string::npos);
    std::filesystem::rename(migration.newSettings, site.SettingsPath());
  }
  const CgiResult shown = site.Run(profile);
  EXPECT_NE(shown.page.find("value=\"Ann\""), std::string::npos) << shown.page;
}

INSTANTIATE_TEST_SUITE_P(Cases, MigrateSettings,
                         ::testing::Range<size_t>(0, SettingsCases().size()));

// Homepage is neither in the new layout nor named in a --drop or --rename. The refusal must come
// before anything is written: the records, the settings and the absence of a .previous file are
// all checked.
TEST(MigrateRefuses, AnOldFieldWithoutAPlace) {
  Migration migration({{"Name", 20, true},
                       {"E-mail", 30},
                       {"City", 16},
                       {"Comment", 60},
                       {"Time Stamp", 20},
                       {"Password", 10}});
  const AdminResult result = migration.Run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("the field \"Homepage\" has no place in " + migration.newSettings),
            std::string::npos)
      << result.err;
  EXPECT_EQ(migration.installation.ReadRecords(), OldFile());
  EXPECT_NE(ReadFile(migration.installation.SettingsPath()), ReadFile(migration.newSettings));
  EXPECT_FALSE(std::filesystem::exists(migration.installation.SettingsPath() + ".previous"));
}

// Four faulty options: an unknown field to drop, Name, which the new layout still has, a rename
// without an equals sign, and a rename of an unknown field. They end with status 2, where a
// refusal over the settings' contents ends with 1. One Migration serves all four, as none may
// change the file.
TEST(MigrateRefuses, UnknownFieldsInItsOptions) {
  Migration migration({{"Name", 20, true}, {"Time Stamp", 20}, {"Password", 10}});
  // The first element spells out its type because the type of the list is deduced from it; the
  // bare braces after it give none.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--drop", "Nothing"},
                                                {"--drop", "Name"},
                                                {"--rename", "x"},
                                                {"--rename", "Nothing=Else"}}) {
    EXPECT_EQ(migration.Run(extra).status, 2) << extra[1];
  }
  EXPECT_EQ(migration.installation.ReadRecords(), OldFile());
}

TEST(MigrateRefuses, SettingsThatNameAnotherRecordFile) {
  Migration migration({{"Name", 20, true}, {"Time Stamp", 20}, {"Password", 10}});
  SettingsFile other = SiteWith({{"Name", 20, true}, {"Time Stamp", 20}, {"Password", 10}});
  other.recordFile = migration.installation.Root() + "/other.dat";
  // Replaces the NEW file that the constructor wrote for the shared record file. These three
  // fields would also leave old fields without a place, yet the message looked for is the one
  // about the record files.
  WriteFile(migration.newSettings, other.Text());
  const AdminResult result = migration.Run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("name different record files"), std::string::npos) << result.err;
  EXPECT_EQ(migration.installation.ReadRecords(), OldFile());
}

TEST(Migrate, DryRunReportsAndWritesNothing) {
  Migration migration({{"Name", 8, true},
                       {"E-mail", 30},
                       {"Homepage", 30},
                       {"City", 16},
                       {"Comment", 60},
                       {"Time Stamp", 20},
                       {"Password", 10}});
  const AdminResult result = migration.Run({"--dry-run"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("would write 2 entries"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(migration.installation.RecordsPath() +
                            ":3: note: the Name is cut from 18 to 7 bytes: \"Barthol\""),
            std::string::npos)
      << result.out;
  EXPECT_EQ(migration.installation.ReadRecords(), OldFile());
}

TEST(Migrate, ForgetsTheNoteOfTheLastExpiryPass) {
  Migration migration({{"Name", 30, true},
                       {"E-mail", 30},
                       {"Homepage", 30},
                       {"City", 16},
                       {"Comment", 60},
                       {"Time Stamp", 20},
                       {"Password", 10}});
  // Spelled out by hand from the record file's folder and name, so it must follow them if the
  // installation's paths change.
  const std::string note = migration.installation.Root() + "/data/.records.dat.note";
  WriteFile(note, "expiry pass\n");
  ASSERT_EQ(migration.Run().status, 0);
  EXPECT_FALSE(std::filesystem::exists(note));
}

// ---- A legacy file in windows-1252 -----------------------------------------

TEST(Migrate, FromLatin1MakesEveryTextUtf8) {
  // The same widths as the old layout, so a difference in an entry's bytes comes from the
  // conversion alone.
  const std::vector<SettingsField> fields = {
      {"Name", 20, true}, {"E-mail", 30},     {"Homepage", 30}, {"City", 16},
      {"Comment", 60},    {"Time Stamp", 20}, {"Password", 10}};
  const std::string header = RecordLine(kMemberWidths, {"0", "0", "0", "0", "0", kCreated, "0"});
  // Each byte above 0x7F is one character in windows-1252 and two or three bytes in UTF-8: the
  // first comment grows from 13 to 20 bytes. The second comment fills its slot with 59 bytes,
  // becomes 60, and so loses its last character whole, leaving 58.
  const std::string legacy =
      header +
      RecordLine(kMemberWidths, {"M\xFCller", "", "", "K\xF6ln", "caf\xE9 \x80 5 \x93ok\x94"}) +
      RecordLine(kMemberWidths, {"\xC5sa", "", "", "", std::string(58, 'x') + "\xE9"});
  Migration migration(fields, legacy);
  const AdminResult result = migration.Run({"--from-latin1"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(
      migration.installation.ReadRecords(),
      RecordLine(kMemberWidths, {"0\x01", "0", "0", "0", "0", kCreated, "0"}) +
          RecordLine(kMemberWidths, {"M\xC3\xBCller", "", "", "K\xC3\xB6ln",
                                     "caf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x80\x9Cok\xE2\x80\x9D"}) +
          RecordLine(kMemberWidths, {"\xC3\x85sa", "", "", "", std::string(58, 'x')}));
  // The e-acute no longer fits: two bytes where one byte was left.
  EXPECT_NE(result.out.find(":2: note: the Comment is cut from 60 to 58 bytes"), std::string::npos)
      << result.out;
}

// Only the texts that are not valid UTF-8 are read as windows-1252: a file
// of old and new entries, and a line with one text of each kind, keep their
// UTF-8 texts byte for byte; a file all UTF-8 comes out as it was.
TEST(Migrate, FromLatin1ConvertsOnlyTheTextsThatAreNotUtf8) {
  const std::vector<SettingsField> fields = {
      {"Name", 20, true}, {"E-mail", 30},     {"Homepage", 30}, {"City", 16},
      {"Comment", 60},    {"Time Stamp", 20}, {"Password", 10}};
  const std::string header = RecordLine(kMemberWidths, {"0", "0", "0", "0", "0", kCreated, "0"});
  const std::string newHeader =
      RecordLine(kMemberWidths, {"0\x01", "0", "0", "0", "0", kCreated, "0"});
  // "\xC3\xA9" is an e-acute in UTF-8, and in windows-1252 the two
  // characters A-tilde and copyright sign: read as windows-1252 it would be
  // garbled.
  const std::string utf8Line =
      RecordLine(kMemberWidths, {"Ren\xC3\xA9", "", "", "K\xC3\xB6ln", "caf\xC3\xA9 \xE2\x82\xAC"});
  const std::string latin1Line = RecordLine(kMemberWidths, {"M\xFCller", "", "", "", "\x93ok\x94"});
  // Only the city is windows-1252 here. The choice must be made for each text and not for the
  // line, or the name and comment would be converted a second time.
  const std::string mixedLine =
      RecordLine(kMemberWidths, {"Jos\xC3\xA9", "", "", "K\xF6ln", "d\xC3\xA9j\xC3\xA0 vu"});

  Migration mixed(fields, header + utf8Line + latin1Line + mixedLine);
  const AdminResult result = mixed.Run({"--from-latin1"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(
      mixed.installation.ReadRecords(),
      newHeader + utf8Line +
          RecordLine(kMemberWidths, {"M\xC3\xBCller", "", "", "", "\xE2\x80\x9Cok\xE2\x80\x9D"}) +
          RecordLine(kMemberWidths,
                     {"Jos\xC3\xA9", "", "", "K\xC3\xB6ln", "d\xC3\xA9j\xC3\xA0 vu"}));
  EXPECT_NE(result.out.find(": note: texts that were not valid UTF-8, read as windows-1252, on "
                            "lines 2 3\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(", 3 texts converted from windows-1252"), std::string::npos)
      << result.out;

  const std::string utf8 = header + utf8Line;
  Migration clean(fields, utf8);
  const AdminResult again = clean.Run({"--from-latin1"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  // The entry line is unchanged; the header differs in its first slot, as after any migration in
  // these tests.
  EXPECT_EQ(clean.installation.ReadRecords(), newHeader + utf8Line);
  EXPECT_NE(again.out.find(", 0 texts converted from windows-1252"), std::string::npos)
      << again.out;
}

}  // namespace
}  // namespace webdir::testing
