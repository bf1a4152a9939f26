// The access decision: the required-field test, the password chosen for each mode,
// per-entry passwords, the master password and the letter-case rules.
#include "ops/access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "support/cgi_run.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

// Also serves as the password's item number in an EntryForm: items count from 1 there, and the
// password is the fifth field.
constexpr int kN = 5;  // Name, E-mail, Comment, Date, Password
// Must agree with the widths line that MakeSettings writes: the records are laid out with these
// numbers, but read with a layout taken from the parsed settings.
constexpr std::array<uint16_t, kN> kWidths = {20, 30, 40, 20, 10};

std::string Line(const std::vector<std::string>& fields) {
  return testing::RecordLine(kWidths, fields);
}

// The record file of every case: entries with their own passwords ("Ann"),
// without one ("Bob"), two entries of one name ("Cy"), and a name that only
// a deleted line bears ("Dee").
std::string Records() {
  std::string deleted = Line({"Dee", "d@x.org", "", "01/01/2024", "deepw"});
  // Overwrites the first byte of the name, which marks the line deleted. The rest, its password
  // included, stays in the file, so a lookup that ignored the mark would still have a line to
  // find.
  deleted[0] = '\x01';
  return Line({"0\x01", "0", "0", "01/01/2024", "0"}) +
         Line({"Ann", "a@x.org", "hi", "01/01/2024", "annpw"}) +
         Line({"Bob", "b@x.org", "", "01/01/2024", ""}) +
         Line({"Cy", "c1@x.org", "", "01/01/2024", "cy1"}) + deleted +
         Line({"Cy", "c2@x.org", "", "01/01/2024", "cy2"});
}

// What a case varies in the settings file. The presets below use designated initializers, which
// must name the members in the order declared here, so reordering members breaks them.
struct Config {
  bool on = true;
  std::string search{};
  std::string change{};
  std::string add{};
  std::string master{};
  bool caseSensitive = false;
  bool perEntry = false;
  // Indexes count from 0, unlike form items: 1 is E-mail. By default, then, an add or a change
  // with an empty E-mail is refused before any password matters.
  std::vector<int> required = {1};  // fields marked required
};

// The settings file of `c`, read as the program reads it, so that the
// password flags come from the file and not from this test.
Settings MakeSettings(const Config& c, const std::string& recordsPath) {
  const char* names[] = {"Name", "E-mail", "Comment", "Date", "Password"};
  std::string nameList;
  for (int i = 0; i < kN; ++i) {
    // With the default {1} the list becomes "Name,*E-mail,Comment,Date,Password". An index outside
    // 0 to 4 marks nothing.
    bool required = std::find(c.required.begin(), c.required.end(), i) != c.required.end();
    nameList += std::string(i > 0 ? "," : "") + (required ? "*" : "") + names[i];
  }
  // Sections and values are found by position, so the key names are free but the order is not. All
  // seven password lines are written even with passwords off, which puts kOff's passwords in the
  // file too. The empty [Notes] section has to stay: without its header, [Search] would be counted
  // as the sixth section.
  std::string text = "[Addresses]\nmain=/\nscript=/cgi-bin/dir.cgi\nrecords=" + recordsPath +
                     "\n[Webmaster]\nmail=web@x.org\n[Passwords]\non=" + (c.on ? "1" : "0") +
                     "\nsearch=" + c.search + "\nchange=" + c.change + "\nadd=" + c.add +
                     "\ncase=" + (c.caseSensitive ? "1" : "0") +
                     "\nown=" + (c.perEntry ? "1" : "0") + "\nmaster=" + c.master +
                     "\n[Fields]\ncount=5\nwidths=20,30,40,20,10\nnames=" + nameList +
                     "\ncompact=100\n[Dates]\nformat=1\nexpire=0\n[Notes]\n[Search]\nmost=100\n"
                     "sort=Name\n[Pages]\nsite=Test\nheading=All\nwidth=80\ntable=Name\n"
                     "spans=1\n";
  // The last section ends with one input line per field, in field order.
  for (int i = 0; i < kN; ++i) text += "input=20\n";
  Settings s;
  ParseSettings(text, s);
  return s;
}

class AccessTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so every test starts from the same records,
  // whatever another test wrote to its own file.
  void SetUp() override { testing::WriteFile(path_, Records()); }

  // What one decision left behind: the decision itself and all the text that was written to the
  // page while it was made.
  struct Result {
    AccessDecision decision;
    std::string page;
  };

  // Decides access for `mode` with the form values `items` (item 1 first)
  // and the password taken from item `passwordItem`.
  Result Check(const Config& config, RequestMode mode, int passwordItem,
               const std::vector<std::string>& items) {
    // Settings, layout and file are built anew on each call, so the cases of a table share nothing
    // but the record file on disk.
    Settings settings = MakeSettings(config, path_);
    RecordLayout layout = RecordLayout::From(settings);
    RecordFile file(path_, layout);
    std::tm day{};
    // Years count from 1900 and months from 0, so this is 5 January 2024.
    day.tm_year = 124;
    day.tm_mon = 0;
    day.tm_mday = 5;
    const RequestTime now(day);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a Result.
    EXPECT_FALSE(file.Open(settings, false, now).endMessage);
    std::ostringstream out;
    Page page{out, settings, layout};
    FormPairs pairs{};
    // Item 1 goes to pairs[0]. Every pair gets the same name, so a decision can tell the items
    // apart only by their position. Pairs past the last item keep their empty initial state.
    for (size_t i = 0; i < items.size(); ++i) pairs[i] = {"item", items[i]};
    // Here lastItem is the index of the last pair, counted from 0, while passwordItem counts from
    // 1. A NameForm has three items: lastItem is 2, and password item 2 is pairs[1].
    const Request request{.page = page,
                          .settings = settings,
                          .file = file,
                          .now = now,
                          .pairs = pairs,
                          .lastItem = static_cast<int>(items.size()) - 1};
    // The mode is passed on its own, so the action word at the end of the items does not choose
    // it.
    AccessDecision decision = DecideAccess(request, mode, passwordItem);
    return {std::move(decision), out.str()};
  }

  // Must stay above path_: members are initialized in the order of declaration, and path_ is made
  // from this folder.
  testing::TempFolder dir_{"webdir-access"};
  std::string path_ = dir_.File("records.dat");
};

// The form items of each kind of request, with the password where the
// operation looks for it.
std::vector<std::string> EntryForm(const std::string& name, const std::string& email,
                                   const std::string& password) {
  // The five field values in field order, then the action word; the password is item 5, kN. Change
  // cases use this form as well, "add" included, since Check gets the mode separately.
  return {name, email, "a comment", "01/05/2024", password, "add"};
}
std::vector<std::string> SearchForm(const std::string& password) {
  // The password is item 4 here.
  return {"smith", "all", "Name", password, "search"};
}
std::vector<std::string> NameForm(const std::string& name, const std::string& password) {
  // The password is item 2 here, for a delete as well as a profile.
  return {name, password, "delete"};
}

// One row of the decision table. inputComplete counts only when `allowed` is false: it then tells
// a missing required field from a wrong password.
struct Case {
  const char* what;
  Config config;
  RequestMode mode;
  int passwordItem;
  std::vector<std::string> items;
  bool allowed;
  bool inputComplete = true;
};

constexpr RequestMode kAdd = RequestMode::Add;
constexpr RequestMode kChange = RequestMode::Change;
constexpr RequestMode kDelete = RequestMode::Delete;
constexpr RequestMode kSearch = RequestMode::Search;
constexpr RequestMode kProfile = RequestMode::Profile;

// The passwords are set although the switch is off, so a case that passes with "wrong" shows that
// the switch alone opens the operation.
const Config kOff{
    .on = false, .search = "seek", .change = "alter", .add = "join", .master = "boss"};
const Config kAll{.search = "seek", .change = "alter", .add = "join", .master = "boss"};
// For cases where a refusal must not depend on a master password being there, or where an empty
// password could be taken for an unset master.
const Config kNoMaster{.search = "seek", .change = "alter", .add = "join"};
// "alter" is set so that the cases can show it does not open an entry: with per-entry passwords,
// Ann's line takes "annpw" or the master "boss", not "alter".
const Config kPerEntry{.change = "alter", .master = "boss", .perEntry = true};
const Config kPerEntryNoMaster{.change = "alter", .perEntry = true};
const Config kPerEntryOnly{.perEntry = true};

// Works on a copy, so the shared presets stay as they are for the other cases.
Config WithRequired(Config c, std::vector<int> required) {
  c.required = std::move(required);
  return c;
}
Config CaseSensitive(Config c) {
  c.caseSensitive = true;
  return c;
}

// Each row gives the case's name, configuration, mode, password item, form items and whether
// access is allowed; a final false marks a missing required field. Some rows need a second look.
// Item 4 of a NameForm lies past its three items and reads empty, and empty is what the two live
// Cy entries accept. The accented pair \xE9 and \xC9 differ by 0x20, just like 'a' and 'A', so
// folding by that bit alone would wrongly let the capital through.
const std::vector<Case>& DecisionTable() {
  // Built on the first call, which comes from a running test, so the presets above, themselves set
  // up at program start, are ready to be copied.
  static const std::vector<Case> cases = {
      // Row 1: an empty required field refuses an add or a change, whatever
      // the password, and says so through inputComplete.
      {"add, required field empty, passwords off", kOff, kAdd, kN, EntryForm("Zed", "", ""), false,
       false},
      {"change, required field empty, right password", kAll, kChange, kN,
       EntryForm("Ann", "", "alter"), false, false},
      {"add, two required fields empty", WithRequired(kOff, {0, 1}), kAdd, kN,
       EntryForm("", "", ""), false, false},
      {"the password field is never required", WithRequired(kOff, {4}), kAdd, kN,
       EntryForm("Zed", "", ""), true},
      {"the time-stamp field is required like the others",
       WithRequired(kOff, {3}),
       kAdd,
       kN,
       {"Zed", "z@x.org", "", "", "", "add"},
       false,
       false},
      {"no required test in a search", kOff, kSearch, 4, {"smith", "", "Name", "", "search"}, true},
      {"no required test in a delete", kOff, kDelete, 2, NameForm("Ann", ""), true},
      // Row 2: passwords off lets every operation through.
      {"passwords off: search", kOff, kSearch, 4, SearchForm("wrong"), true},
      {"passwords off: profile", kOff, kProfile, 2, NameForm("Ann", "wrong"), true},
      {"passwords off: add", kOff, kAdd, kN, EntryForm("Zed", "z@x.org", "wrong"), true},
      {"passwords off: change", kOff, kChange, kN, EntryForm("Ann", "a@x.org", "wrong"), true},
      {"passwords off: delete", kOff, kDelete, 2, NameForm("Ann", "wrong"), true},
      // Row 3: no add password, adds are open; searches still guarded.
      {"no add password: add", Config{.search = "seek"}, kAdd, kN,
       EntryForm("Zed", "z@x.org", "wrong"), true},
      {"no add password: search still guarded", Config{.search = "seek"}, kSearch, 4,
       SearchForm("wrong"), false},
      // Row 4: no search password, searches and profiles are open.
      {"no search password: search", Config{.change = "alter"}, kSearch, 4, SearchForm("wrong"),
       true},
      {"no search password: profile", Config{.change = "alter"}, kProfile, 2,
       NameForm("Ann", "wrong"), true},
      {"no search password: delete still guarded", Config{.change = "alter"}, kDelete, 2,
       NameForm("Ann", "wrong"), false},
      // Row 5: no change password and no per-entry passwords.
      {"no change password: change", Config{.search = "seek"}, kChange, kN,
       EntryForm("Ann", "a@x.org", "wrong"), true},
      {"no change password: delete", Config{.search = "seek"}, kDelete, 2, NameForm("Ann", "wrong"),
       true},
      // Per-entry passwords are checked even without a change password.
      {"per-entry, no change password: own password", kPerEntryOnly, kDelete, 2,
       NameForm("Ann", "annpw"), true},
      {"per-entry, no change password: wrong password", kPerEntryOnly, kDelete, 2,
       NameForm("Ann", "wrong"), false},
      {"per-entry, no change password: change with wrong password", kPerEntryOnly, kChange, kN,
       EntryForm("Ann", "a@x.org", "wrong"), false},
      // Row 6: no live entry of that name.
      {"per-entry, no such entry", kPerEntry, kDelete, 2, NameForm("Zed", "anything"), true},
      {"per-entry, only a deleted entry of that name", kPerEntry, kDelete, 2,
       NameForm("Dee", "wrong"), true},
      // Row 7: the expected password of each mode.
      {"add password", kAll, kAdd, kN, EntryForm("Zed", "z@x.org", "join"), true},
      {"add with the search password", kNoMaster, kAdd, kN, EntryForm("Zed", "z@x.org", "seek"),
       false},
      {"search password", kAll, kSearch, 4, SearchForm("seek"), true},
      {"profile with the search password", kAll, kProfile, 2, NameForm("Ann", "seek"), true},
      {"change password", kAll, kChange, kN, EntryForm("Ann", "a@x.org", "alter"), true},
      {"delete with the change password", kAll, kDelete, 2, NameForm("Ann", "alter"), true},
      {"delete with the add password", kNoMaster, kDelete, 2, NameForm("Ann", "join"), false},
      {"per-entry: own password for a delete", kPerEntry, kDelete, 2, NameForm("Ann", "annpw"),
       true},
      {"per-entry: own password for a change", kPerEntry, kChange, kN,
       EntryForm("Ann", "a@x.org", "annpw"), true},
      {"per-entry: name found in other letter case", kPerEntry, kDelete, 2,
       NameForm("aNN", "annpw"), true},
      {"per-entry: the change password is not the entry's", kPerEntry, kDelete, 2,
       NameForm("Ann", "alter"), false},
      {"per-entry: another entry's password", kPerEntry, kDelete, 2, NameForm("Ann", "cy1"), false},
      {"per-entry, no own password: master", kPerEntry, kDelete, 2, NameForm("Bob", "boss"), true},
      {"per-entry, no own password: empty refused when a master is set", kPerEntry, kDelete, 2,
       NameForm("Bob", ""), false},
      {"per-entry, no own password, no master: empty", kPerEntryNoMaster, kDelete, 2,
       NameForm("Bob", ""), true},
      {"per-entry, no own password, no master: change password refused", kPerEntryNoMaster, kDelete,
       2, NameForm("Bob", "alter"), false},
      {"per-entry, two entries: empty", kPerEntry, kDelete, 2, NameForm("Cy", ""), true},
      {"per-entry, two entries: one of their passwords", kPerEntry, kDelete, 2,
       NameForm("Cy", "cy1"), false},
      {"per-entry, two entries: change with empty", kPerEntryNoMaster, kChange, kN,
       EntryForm("Cy", "c@x.org", ""), true},
      // Row 8: the master password opens every guarded operation.
      {"master: add", kAll, kAdd, kN, EntryForm("Zed", "z@x.org", "boss"), true},
      {"master: search", kAll, kSearch, 4, SearchForm("boss"), true},
      {"master: profile", kAll, kProfile, 2, NameForm("Ann", "boss"), true},
      {"master: change", kAll, kChange, kN, EntryForm("Ann", "a@x.org", "boss"), true},
      {"master: delete", kAll, kDelete, 2, NameForm("Ann", "boss"), true},
      {"master: per-entry, own password set", kPerEntry, kDelete, 2, NameForm("Ann", "boss"), true},
      {"master: per-entry, two entries", kPerEntry, kDelete, 2, NameForm("Cy", "boss"), true},
      {"no master set: an empty password is no master", kNoMaster, kSearch, 4, SearchForm(""),
       false},
      // Row 9: everything else is a wrong password; inputComplete stays.
      {"wrong search password", kAll, kSearch, 4, SearchForm("seeker"), false},
      {"wrong change password", kAll, kChange, kN, EntryForm("Ann", "a@x.org", "alte"), false},
      {"wrong add password", kAll, kAdd, kN, EntryForm("Zed", "z@x.org", ""), false},
      // The item that carries the password.
      {"display: item 1 is the password whatever its name", kAll, kSearch, 1, {"seek"}, true},
      {"display: only the action item, compared as the password",
       Config{.search = "display"},
       kSearch,
       1,
       {"display"},
       true},
      {"display: only the action item", kAll, kSearch, 1, {"display"}, false},
      {"password item beyond the items reads empty", kPerEntry, kDelete, 4, NameForm("Cy", "x"),
       true},
      // Letter case: every comparison folds A-Z/a-z unless case-sensitive.
      {"case-insensitive add", kAll, kAdd, kN, EntryForm("Zed", "z@x.org", "JoIn"), true},
      {"case-insensitive search", kAll, kSearch, 4, SearchForm("SEEK"), true},
      {"case-insensitive change", kAll, kChange, kN, EntryForm("Ann", "a@x.org", "Alter"), true},
      {"case-insensitive own password", kPerEntry, kDelete, 2, NameForm("Ann", "ANNPW"), true},
      {"case-insensitive master", kAll, kDelete, 2, NameForm("Ann", "BOSS"), true},
      {"case-sensitive add", CaseSensitive(kAll), kAdd, kN, EntryForm("Zed", "z@x.org", "JoIn"),
       false},
      {"case-sensitive search", CaseSensitive(kAll), kSearch, 4, SearchForm("SEEK"), false},
      {"case-sensitive change", CaseSensitive(kAll), kChange, kN,
       EntryForm("Ann", "a@x.org", "Alter"), false},
      {"case-sensitive own password", CaseSensitive(kPerEntry), kDelete, 2,
       NameForm("Ann", "ANNPW"), false},
      {"case-sensitive master", CaseSensitive(kAll), kDelete, 2, NameForm("Ann", "BOSS"), false},
      {"case-sensitive, exact password", CaseSensitive(kAll), kSearch, 4, SearchForm("seek"), true},
      {"only A-Z folds: accented capital", Config{.search = "\xE9t\xE9"}, kSearch, 4,
       SearchForm("\xC9T\xE9"), false},
      {"only A-Z folds: same accented bytes", Config{.search = "\xE9t\xE9"}, kSearch, 4,
       SearchForm("\xE9T\xE9"), true},
  };
  return cases;
}

TEST_F(AccessTest, DecisionTable) {
  for (const Case& c : DecisionTable()) {
    // Adds the case's name to a failure message; without it, a failure in the loop would not show
    // which row it came from.
    SCOPED_TRACE(c.what);
    Result r = Check(c.config, c.mode, c.passwordItem, c.items);
    // A refused row with inputComplete left at true, such as "wrong search password", expects
    // WrongPassword; "add, two required fields empty" sets it to false and expects FieldRequired.
    // NameRequired has no row and is tested on its own below.
    const Verdict expected = c.allowed          ? Verdict::Allowed
                             : !c.inputComplete ? Verdict::FieldRequired
                                                : Verdict::WrongPassword;
    // EXPECT lets the loop go on, so one run reports every row that fails.
    EXPECT_EQ(r.decision.verdict, expected);
    EXPECT_EQ(r.page, "");  // the caller prints the refusal
  }
}

// An action word that a form without a password box left in the password
// slot is no password: such an entry opens with the master password only.
TEST_F(AccessTest, StoredActionWordIsNoPassword) {
  testing::WriteFile(path_, Records() + Line({"Eli", "e@x.org", "", "01/01/2024", "add"}) +
                                Line({"Flo", "f@x.org", "", "01/01/2024", "newinfo"}));
  for (const char* name : {"Eli", "Flo"}) {
    SCOPED_TRACE(name);
    // Eli's field holds exactly "add", yet typing it is refused. Both words are tried on both
    // names, so neither the stored word nor the other one gets in.
    EXPECT_EQ(Check(kPerEntry, kDelete, 2, NameForm(name, "add")).decision.verdict,
              Verdict::WrongPassword);
    EXPECT_EQ(Check(kPerEntry, kDelete, 2, NameForm(name, "newinfo")).decision.verdict,
              Verdict::WrongPassword);
    // The master password still opens the entry, so the refusals above come from the password and
    // not from the entry being unreachable.
    EXPECT_EQ(Check(kPerEntry, kDelete, 2, NameForm(name, "boss")).decision.verdict,
              Verdict::Allowed);
  }
  // Empty means that the entry has no password of its own, as with Bob.
  EXPECT_FALSE(IsOwnPassword(""));
  // Letter case counts in this test even though passwords are compared without it by default:
  // "add" is an action word, "Add" a password.
  EXPECT_TRUE(IsOwnPassword("Add"));  // only the exact words
}

// "boss" is the right master password, so the verdict shows that the missing name is reported
// before the master password can open anything. CollectMatches likewise answers NameRequired to an
// empty text in the name field.
TEST_F(AccessTest, PerEntryLookupOfAnEmptyNameAsksForTheName) {
  Result r = Check(kPerEntry, kDelete, 2, NameForm("", "boss"));
  EXPECT_EQ(r.decision.verdict, Verdict::NameRequired);
  EXPECT_EQ(r.page, "");
}

// With one shared change password the decision does not depend on the entry, so an empty name
// passes here and `named` stays unset. Asking for the name is then left to whatever runs after the
// decision.
TEST_F(AccessTest, EmptyNameNeedsNoLookupWithoutPerEntryPasswords) {
  Result r = Check(kAll, kDelete, 2, NameForm("", "alter"));
  EXPECT_EQ(r.decision.verdict, Verdict::Allowed);
  EXPECT_FALSE(r.decision.named);
}

// The entries the per-entry check looked up are handed on, so that the
// action does not look the name up again.
TEST_F(AccessTest, PerEntryCheckHandsOnTheEntriesOfTheName) {
  const struct {
    const char* name;
    size_t count;
  } cases[] = {{"Ann", 1}, {"Cy", 2}, {"Dee", 0}, {"Zed", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "boss" is allowed for all four names, so the cases differ only in the entries handed on.
    Result r = Check(kPerEntry, kDelete, 2, NameForm(c.name, "boss"));
    EXPECT_EQ(r.decision.verdict, Verdict::Allowed);
    // An ASSERT, since the next line reads through `named`. It must be set even when nothing
    // matched: an empty list says that the name was looked up and not found, an unset one that no
    // lookup was made.
    ASSERT_TRUE(r.decision.named);
    EXPECT_EQ(r.decision.named->matches.size(), c.count);
  }
  // Ann does exist, so `named` is unset here because nothing was looked up, not because nothing
  // was found.
  Result change = Check(kAll, kChange, kN, EntryForm("Ann", "a@x.org", "alter"));
  EXPECT_FALSE(change.decision.named);  // a shared change password needs no lookup
}

}  // namespace
}  // namespace webdir
