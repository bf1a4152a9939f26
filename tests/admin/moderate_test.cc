// webdir-admin delete, compact, list and passwd: a delete and a compaction
// leave the bytes the program's delete and compaction leave (each run on a
// copy of the same file); list finds what the program's search finds;
// passwd sets the password the program's delete then asks for.
#include <gtest/gtest.h>

#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

// Lays down one line in the widths of MemberSite; the texts go to the fields in order, starting
// with the name.
std::string Line(const std::vector<std::string>& fields) {
  return RecordLine(kMemberWidths, fields);
}

std::string Deleted(const std::vector<std::string>& fields) {
  std::string line = Line(fields);
  // Only the first byte changes, so the other texts of a deleted line can still be read in the
  // file. The list test relies on this when it searches for "gone" and must find nothing.
  line[0] = '\x01';
  return line;
}

// Five entries after a header line that counts the one deleted line.
std::string FiveEntries() {
  return Line({"1"}) + Line({"Ann", "ann@example.org", "", "Springfield", "likes chess"}) +
         Line({"Bob", "bob@example.org", "", "Shelbyville", "new in town"}) +
         Deleted({"Old", "", "", "", "gone"}) +
         Line({"Cy", "cy@example.org", "", "Springfield", "chess and go"}) +
         Line({"Dee", "", "", "Elsewhere", "New York, then Springfield: good"}) +
         Line({"Joanne", "jo@example.org", "", "Elsewhere", "plays go"});
}

// Two installations of the same site holding the same file: one for the
// program, one for webdir-admin.
struct TwoCopies {
  SettingsFile settings;
  Installation program;
  Installation admin;
  // Both copies start from the same settings and the same bytes, so a difference afterwards can
  // only come from what was run on them.
  explicit TwoCopies(const SettingsFile& s, const std::string& records = FiveEntries())
      : settings(s), program(s), admin(s) {
    program.WriteRecords(records);
    admin.WriteRecords(records);
  }
  CgiResult Delete(const std::string& name) const {
    // The form carries no password field, so this helper suits only a site that deletes without
    // one, as MemberSite does here.
    return program.Run(CgiRequest::Post(FormBody({{"name", name}, {"act", "delete"}})));
  }
};

// The same deletion told twice, once for each side. The form knows entries by name only, so an
// entry that webdir-admin picks with --line appears by its name in programDeletes.
struct DeleteCase {
  std::string name;
  std::vector<std::string> programDeletes;  // names, as the delete form sends them
  std::vector<std::string> adminArgs;       // after "delete SETTINGS"
  // Whether the deletions bring the counter up to the threshold the test sets.
  bool compacts;
};

std::vector<DeleteCase> DeleteCases() {
  return {
      {"one entry by name", {"Bob"}, {"Bob"}, false},
      {"one entry by line", {"Cy"}, {"--line", "4"}, false},
      {"a name in other letter case", {"bob"}, {"bob"}, false},
      {"two entries, reaching the compaction threshold", {"Bob", "Dee"}, {"Bob", "Dee"}, true},
      {"by name and by line at once", {"Ann", "Joanne"}, {"Ann", "--line", "6"}, true},
  };
}

class DeleteLikeTheProgram : public ::testing::TestWithParam<size_t> {};

TEST_P(DeleteLikeTheProgram, LeavesTheSameBytes) {
  const DeleteCase c = DeleteCases()[GetParam()];
  SCOPED_TRACE(c.name);
  SettingsFile s = MemberSite();
  // With the counter starting at 1, this value puts the boundary between the cases with one
  // deletion and those with two.
  s.compact = 3;
  TwoCopies copies(s);
  for (const std::string& name : c.programDeletes) {
    const CgiResult deleted = copies.Delete(name);
    ASSERT_EQ(deleted.status, 0);
    // The page is checked for each deletion, since a name that was not found would leave the
    // program's copy, which serves as the model, unchanged.
    ASSERT_NE(deleted.page.find("The following entry was deleted!"), std::string::npos)
        << deleted.page;
  }
  // The program applies the threshold rule at the start of the next request.
  ASSERT_EQ(copies.program.Run(CgiRequest::Get("act=display")).status, 0);

  std::vector<std::string> args = {"delete", copies.admin.SettingsPath()};
  args.insert(args.end(), c.adminArgs.begin(), c.adminArgs.end());
  // Without this option the command would only list what it would delete.
  args.emplace_back("--yes");
  const AdminResult result = RunAdmin(args);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // The whole files are compared, so the marks, the counter and the compaction must agree byte for
  // byte.
  EXPECT_EQ(copies.admin.ReadRecords(), copies.program.ReadRecords());
  // Without compaction there are still 7 lines: the header, five entries and the old deleted line,
  // with new marks made in place. With it the header and the remaining entries are left, so 6 - 2
  // = 4 after two deletions.
  EXPECT_EQ(RecordLines(copies.admin.ReadRecords()).size(),
            c.compacts ? 6U - c.programDeletes.size() : 7U);
  EXPECT_EQ(result.out.find("was compacted") != std::string::npos, c.compacts) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Deletes, DeleteLikeTheProgram,
                         ::testing::Range<size_t>(0, DeleteCases().size()));

// Showing the plan counts as success, so the status is 0, but the file must keep its bytes. An
// entry given by name and one given by line both appear with their line and name.
TEST(Delete, WithoutYesOnlyShowsWhatItWouldDelete) {
  Installation installation(MemberSite());
  installation.WriteRecords(FiveEntries());
  const AdminResult result =
      RunAdmin({"delete", installation.SettingsPath(), "Bob", "--line", "4"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("would delete line 2: Bob"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("would delete line 4: Cy"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("add --yes to delete 2 entries"), std::string::npos) << result.out;
  EXPECT_EQ(installation.ReadRecords(), FiveEntries());
}

TEST(Delete, RefusesWhatNamesNoOneEntryAndDeletesNothing) {
  const std::string twoAnns = FiveEntries() + Line({"ann", "second"});
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Bob together with Nobody shows that the whole request is checked before anything is deleted,
  // as Bob must survive. The line numbers stand for the three ways to miss an entry: 3 is a
  // deleted line, 0 is the header and 99 lies past the end.
  const Case cases[] = {
      {{"Nobody"}, "error: no entry is named \"Nobody\""},
      {{"Bob", "Nobody"}, "error: no entry is named \"Nobody\""},
      {{"Ann"},
       "error: 2 entries are named \"Ann\" (lines 1 7): name the one to delete with --line"},
      {{"--line", "3"}, ":3: error: no entry on this line"},
      {{"--line", "0"}, ":0: error: no entry on this line"},
      {{"--line", "99"}, ":99: error: no entry on this line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Installation installation(MemberSite());
    installation.WriteRecords(twoAnns);
    std::vector<std::string> args = {"delete", installation.SettingsPath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The confirmation is given, so it is the refusal itself that keeps the file unchanged, not a
    // missing --yes.
    args.emplace_back("--yes");
    const AdminResult result = RunAdmin(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(installation.ReadRecords(), twoAnns);
  }
  Installation installation(MemberSite());
  // A command that names no entry at all is a usage error and gives 2, while a request that does
  // not fit the file gives 1.
  EXPECT_EQ(RunAdmin({"delete", installation.SettingsPath()}).status, 2) << "nothing named";
}

TEST(Compact, LeavesWhatTheProgramsCompactionLeaves) {
  const std::string records = Line({"2"}) + Line({"Ann"}) + Deleted({"Old"}) + Line({"Bob"}) +
                              Deleted({"Older", "x"}) + Line({"Cy"});
  // The program compacts once the counter reaches the threshold.
  SettingsFile s = MemberSite();
  // Equal to the counter in the header, so the next request of any kind makes the program compact
  // its copy.
  s.compact = 2;
  TwoCopies copies(s, records);
  ASSERT_EQ(copies.program.Run(CgiRequest::Get("act=display")).status, 0);
  // Makes sure the model really was compacted: two untouched copies would otherwise pass as equal
  // in the comparison that follows.
  ASSERT_EQ(copies.program.ReadRecords(),
            Line({"0"}) + Line({"Ann"}) + Line({"Bob"}) + Line({"Cy"}))
      << "the program compacted";
  // webdir-admin compacts whatever the threshold.
  SettingsFile high = s;
  // Far above the counter of 2, so the copy for webdir-admin would stay as it is if the command
  // kept to the threshold.
  high.compact = 100;
  copies.admin.WriteSettings(high);
  const AdminResult result = RunAdmin({"compact", copies.admin.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(copies.admin.ReadRecords(), copies.program.ReadRecords());
  EXPECT_NE(result.out.find("2 deleted lines removed, 3 entries kept"), std::string::npos)
      << result.out;
}

TEST(Compact, WithoutDeletedLinesSetsTheCounterOnly) {
  Installation installation(MemberSite());
  installation.WriteRecords(Line({"4"}) + Line({"Ann"}));
  ASSERT_EQ(RunAdmin({"compact", installation.SettingsPath()}).status, 0);
  std::string expected = Line({"4"}) + Line({"Ann"});
  // Overwrites the old counter and the byte after it, leaving the rest of the line and the entry
  // as they were. The header claimed 4 deleted lines where the file has none, and compact has to
  // correct that.
  expected.replace(0, 2, "0\x01");
  EXPECT_EQ(installation.ReadRecords(), expected);
  Installation none(MemberSite());
  // No record file has been written for this installation, so compact must fail and must not leave
  // an empty one behind.
  EXPECT_EQ(RunAdmin({"compact", none.SettingsPath()}).status, 1);
  EXPECT_FALSE(none.RecordsExist()) << "compact never creates the record file";
}

// ---- list ------------------------------------------------------------------

// The names in list's table, in its order (the count below it ends it).
std::vector<std::string> ListedNames(const std::string& out) {
  std::vector<std::string> names;
  // If the output has no line feed at all, npos + 1 wraps to 0 and reading starts at the
  // beginning.
  size_t start = out.find('\n') + 1;  // after the head row
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    const std::string row = out.substr(start, end - start);
    start = end + 1;
    // An entry's row starts with its line number, so blank rows and rows that start otherwise are
    // passed over.
    if (row.empty() || row[0] < '0' || row[0] > '9') continue;
    // The count, such as "5 entries", also starts with a digit, but it has no double blank as the
    // table rows do. A name that contains " entr" is therefore not taken for the end.
    if (row.find(" entr") != std::string::npos && row.find("  ") == std::string::npos) break;
    const size_t name = row.find_first_not_of(' ', row.find(' '));
    // The name ends at the next double blank, so single blanks inside it are kept. In "4     Cy
    // ..." the first blank is at 1, the name starts at 6 and the double blank follows at 8, which
    // gives two bytes. Without a double blank the rest of the row is taken.
    names.push_back(row.substr(name, row.find("  ", name) - name));
  }
  return names;
}

TEST(List, MatchesAsTheProgramsSearchFinds) {
  struct Case {
    std::string words;
    std::string field;  // "" for all fields
    std::vector<std::string> names;
  };
  // Words match inside longer ones and in either letter case: "ANN" finds Joanne. Quotes keep
  // words together, so Bob's "new in town" does not match. Separate words must all occur but may
  // be in different fields: "go springfield" finds Cy by comment and city, and Dee through "good".
  // Limited to City, "Spring" leaves out Dee. The word "gone" stands only on the deleted line.
  const Case cases[] = {
      {"chess", "", {"Ann", "Cy"}},
      {"ANN", "", {"Ann", "Joanne"}},
      {"\"new york\"", "", {"Dee"}},
      {"go springfield", "", {"Cy", "Dee"}},
      {"Spring", "City", {"Ann", "Cy"}},
      {"nothing like this", "", {}},
      {"gone", "", {}},
  };
  Installation installation(MemberSite());
  installation.WriteRecords(FiveEntries());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> args = {"list", installation.SettingsPath(), "--match", c.words};
    if (!c.field.empty()) {
      args.emplace_back("--field");
      args.push_back(c.field);
    }
    const AdminResult result = RunAdmin(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ListedNames(result.out), c.names) << result.out;
    // The program's search finds as many.
    const CgiResult page = installation.Run(
        CgiRequest::Post(FormBody({{"keyword", c.words},
                                   {"search field", c.field.empty() ? "all" : c.field},
                                   {"sort option", "Name"},
                                   {"act", "search"}})));
    // The program words its result by number: a count for several entries, a sentence without a
    // count for one, and neither of them for none. Each form needs its own check.
    if (c.names.size() > 1) {
      EXPECT_NE(page.page.find(std::to_string(c.names.size()) + " Entries were Found!"),
                std::string::npos)
          << page.page;
    } else if (c.names.size() == 1) {
      EXPECT_NE(page.page.find("The following entry contains"), std::string::npos) << page.page;
    } else {
      EXPECT_EQ(page.page.find("The following entry contains"), std::string::npos);
      EXPECT_EQ(page.page.find("Entries were Found!"), std::string::npos);
    }
  }
}

TEST(List, ShowsLineNameStampAndFirstFields) {
  Installation installation(MemberSite());
  installation.WriteRecords(FiveEntries());
  const AdminResult result = RunAdmin({"list", installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
            "line  Name    Time Stamp  E-mail           Homepage  City");
  const auto blanks = [](size_t count) { return std::string(count, ' '); };
  // Columns are as wide as their longest text or heading, with two blanks between them. Name is 6
  // wide for Joanne, and no entry has a time stamp, so that column keeps the 10 of its heading:
  // after Cy come 4 + 2 + 10 + 2 = 18 blanks. The 13 after the address are 1 + 2 + 8 + 2, past the
  // empty Homepage column. Nothing follows the last text.
  EXPECT_NE(result.out.find("\n4" + blanks(5) + "Cy" + blanks(18) + "cy@example.org" + blanks(13) +
                            "Springfield\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(ListedNames(result.out),
            (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee", "Joanne"}));
  // Neither the header line nor the deleted line is counted.
  EXPECT_NE(result.out.find("\n5 entries\n"), std::string::npos);
}

TEST(List, NewestFirstByTimeStamp) {
  Installation installation(MemberSite());
  // The entries are out of date order on purpose. Mar2 has the earlier time on the same day as Mar
  // but the later line, so the expected order shows that only the day is compared and that the
  // later line wins a tie.
  installation.WriteRecords(Line({"0"}) + Line({"Jan", "", "", "", "", "01/15/2024, 10:00"}) +
                            Line({"Mar", "", "", "", "", "03/15/2024, 10:00"}) + Line({"None"}) +
                            Line({"Feb", "", "", "", "", "02/15/2024, 10:00"}) +
                            Line({"Mar2", "", "", "", "", "03/15/2024, 09:00"}));
  const AdminResult two = RunAdmin({"list", installation.SettingsPath(), "--newest", "2"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(ListedNames(two.out), (std::vector<std::string>{"Mar2", "Mar"}))
      << "the same day: the later line first";
  const AdminResult all = RunAdmin({"list", installation.SettingsPath(), "--newest", "10"});
  // Asking for more entries than there are lists them all, and the entry without a stamp comes
  // last.
  EXPECT_EQ(ListedNames(all.out), (std::vector<std::string>{"Mar2", "Mar", "Feb", "Jan", "None"}));
  EXPECT_EQ(
      RunAdmin({"list", installation.SettingsPath(), "--field", "Nothing", "--match", "x"}).status,
      2);
}

// ---- passwd ----------------------------------------------------------------

TEST(Passwd, SetsThePasswordTheProgramsDeleteAsksFor) {
  // This site asks for a password when an entry is deleted, which MemberSite does not, so the new
  // password can be tried out through the program itself.
  Installation installation(ExampleSettings("examples/guarded/staff.ini", "@RECORDS@"));
  ASSERT_EQ(installation.Run(CgiRequest::Get("act=display")).status, 0);  // makes the file
  const auto add = [&](const std::string& name) {
    return installation.Run(CgiRequest::Post(FormBody({{"Name", name},
                                                       {"E-mail", name + "@example.org"},
                                                       {"Phone", ""},
                                                       {"Group", "Optics"},
                                                       {"Notes", ""},
                                                       {"Time Stamp", ""},
                                                       {"password", "joinus"},
                                                       {"act", "add"}})));
  };
  ASSERT_EQ(add("Ann").status, 0);
  ASSERT_EQ(add("Bob").status, 0);
  // The second argument is the standard input of the command: the password is read from there and
  // is not part of the arguments.
  const AdminResult set = RunAdmin({"passwd", installation.SettingsPath(), "Ann"}, "tulip7\n");
  ASSERT_EQ(set.status, 0) << set.out << set.err;
  EXPECT_NE(set.out.find("the password of \"Ann\" (line 1) is set"), std::string::npos) << set.out;
  const std::vector<std::string> lines = RecordLines(installation.ReadRecords());
  ASSERT_EQ(lines.size(), 3U);
  // The password is the last field, in a slot of 20 bytes, so the end of the line shows exactly
  // what was stored.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 20), Slot("tulip7", 20));

  const auto remove = [&](const std::string& name, const std::string& password) {
    return installation.Run(
        CgiRequest::Post(FormBody({{"name", name}, {"password", password}, {"act", "delete"}})));
  };
  const std::string before = installation.ReadRecords();
  // The refused attempt has to come before the good one, as the entry would be gone afterwards and
  // any password would then fail.
  EXPECT_EQ(remove("Ann", "joinus").records, before) << "the old password opens it no more";
  const CgiResult deleted = remove("Ann", "tulip7");
  EXPECT_NE(deleted.page.find("The following entry was deleted!"), std::string::npos)
      << deleted.page;
  // The line is still in its place with the deleted mark, so this deletion did not set off a
  // compaction.
  EXPECT_EQ(RecordLines(deleted.records)[1][0], '\x01');
}

TEST(Passwd, RefusesWhatCannotBeAPassword) {
  Installation installation(ExampleSettings("examples/guarded/staff.ini", "@RECORDS@"));
  // These must agree with the fields of staff.ini, since the records are written straight to the
  // file without the program. The last width gives a password at most 19 bytes.
  constexpr int kStaffWidths[] = {40, 60, 30, 20, 300, 12, 20};
  const std::string records = RecordLine(kStaffWidths, {"0"}) +
                              RecordLine(kStaffWidths, {"Ann", "", "", "", "", "", "old"});
  installation.WriteRecords(records);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string says;
  };
  // An empty line and an input that ends at once are told apart by their messages. "newinfo" is a
  // value the program's forms send as act, so it cannot serve as a password. Twenty letters are
  // one more than the slot holds. The last case has a good password but no entry to give it to.
  const Case cases[] = {
      {{"Ann"}, "\n", "the password is empty"},
      {{"Ann"}, "", "no password given"},
      {{"Ann"}, "two words\n", "holds a space"},
      {{"Ann"}, "newinfo\n", "is an action word"},
      {{"Ann"}, std::string(20, 'p') + "\n", "longer than the 19 bytes"},
      {{"Nobody"}, "secret\n", "no entry is named \"Nobody\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {"passwd", installation.SettingsPath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const AdminResult result = RunAdmin(args, c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    // After each refusal the whole file is compared, so the old password must still be in its
    // slot.
    EXPECT_EQ(installation.ReadRecords(), records);
  }
}

}  // namespace
}  // namespace webdir::testing
