// CheckAccess: the required-field test, the password chosen for each mode,
// per-entry passwords, the master password and the letter-case rules.
#include "ops/access.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "store/opening.h"
#include "support/cgi_run.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

constexpr int kN = 5;  // Name, E-mail, Comment, Date, Password
constexpr std::array<uint16_t, kN> kWidths = {20, 30, 40, 20, 10};

std::string Line(const std::vector<std::string>& fields) {
  return testing::RecordLine(kWidths, fields);
}

// The record file of every case: entries with their own passwords ("Ann"),
// without one ("Bob"), two entries of one name ("Cy"), and a name that only
// a deleted line bears ("Dee").
std::string Records() {
  std::string deleted = Line({"Dee", "d@x.org", "", "01/01/2024", "deepw"});
  deleted[0] = '\x01';
  return Line({"0\x01", "0", "0", "01/01/2024", "0"}) +
         Line({"Ann", "a@x.org", "hi", "01/01/2024", "annpw"}) +
         Line({"Bob", "b@x.org", "", "01/01/2024", ""}) +
         Line({"Cy", "c1@x.org", "", "01/01/2024", "cy1"}) + deleted +
         Line({"Cy", "c2@x.org", "", "01/01/2024", "cy2"});
}

struct Config {
  bool on = true;
  std::string search{};
  std::string change{};
  std::string add{};
  std::string master{};
  bool caseSensitive = false;
  bool perEntry = false;
  std::vector<int> required = {1};  // fields marked required
};

Settings MakeSettings(const Config& c) {
  Settings s;
  s.scriptUrl = "/cgi-bin/dir.cgi";
  s.fieldCount = kN;
  const char* names[] = {"Name", "E-mail", "Comment", "Date", "Password"};
  for (int i = 0; i < kN; ++i) {
    s.fieldWidths[static_cast<size_t>(i)] = kWidths[static_cast<size_t>(i)];
    s.fieldNames[static_cast<size_t>(i)] = names[i];
    s.inputKinds[static_cast<size_t>(i)] = InputKind::Text;
  }
  for (int r : c.required) s.requiredFields[static_cast<size_t>(r)] = 1;
  s.maxMatches = 100;
  s.dateFormat = 1;
  // The texts are kept even with passwords off: the flags alone decide.
  s.searchPassword = c.search;
  s.changePassword = c.change;
  s.addPassword = c.add;
  s.masterPassword = c.master;
  if (c.on) {
    s.flags = PasswordsOn;
    if (!c.search.empty()) s.flags |= SearchPasswordSet;
    if (!c.change.empty()) s.flags |= ChangePasswordSet;
    if (!c.add.empty()) s.flags |= AddPasswordSet;
    if (c.caseSensitive) s.flags |= CaseSensitivePasswords;
    if (c.perEntry) s.flags |= PerEntryPasswords;
    if (!c.master.empty()) s.flags |= MasterPasswordSet;
  }
  return s;
}

class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFile(path_, Records()); }

  struct Result {
    Access access;
    bool inputComplete;
    Outcome end;
    std::string page;
  };

  // Runs CheckAccess for `mode` with the form values `items` (item 1 first)
  // and the password taken from item `passwordItem`.
  Result Check(const Config& config, RequestMode mode, int passwordItem,
               const std::vector<std::string>& items) {
    Settings settings = MakeSettings(config);
    settings.recordFilePath = path_;
    RecordLayout layout = RecordLayout::From(settings);
    RecordFile file(path_, layout);
    std::tm now{};
    now.tm_year = 124;
    now.tm_mon = 0;
    now.tm_mday = 5;
    EXPECT_FALSE(OpenRecordFile(file, settings, false, now).endMessage);
    std::ostringstream out;
    Page page{out, settings, layout};
    Request request{page, settings, file, now, {}, mode, 0, passwordItem, true, {}};
    for (size_t i = 0; i < items.size(); ++i) request.pairs[i] = {"item", items[i]};
    request.lastItem = static_cast<int>(items.size()) - 1;
    Outcome end;
    Access access = CheckAccess(request, end);
    return {access, request.inputComplete, end, out.str()};
  }

  testing::TempFolder dir_{"webdir-access"};
  std::string path_ = dir_.File("records.dat");
};

// The form items of each kind of request, with the password where the
// operation looks for it.
std::vector<std::string> EntryForm(const std::string& name, const std::string& email,
                                   const std::string& password) {
  return {name, email, "a comment", "01/05/2024", password, "add"};
}
std::vector<std::string> SearchForm(const std::string& password) {
  return {"smith", "all", "Name", password, "search"};
}
std::vector<std::string> NameForm(const std::string& name, const std::string& password) {
  return {name, password, "delete"};
}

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

const Config kOff{
    .on = false, .search = "seek", .change = "alter", .add = "join", .master = "boss"};
const Config kAll{.search = "seek", .change = "alter", .add = "join", .master = "boss"};
const Config kNoMaster{.search = "seek", .change = "alter", .add = "join"};
const Config kPerEntry{.change = "alter", .master = "boss", .perEntry = true};
const Config kPerEntryNoMaster{.change = "alter", .perEntry = true};
const Config kPerEntryOnly{.perEntry = true};

Config WithRequired(Config c, std::vector<int> required) {
  c.required = std::move(required);
  return c;
}
Config CaseSensitive(Config c) {
  c.caseSensitive = true;
  return c;
}

const std::vector<Case>& DecisionTable() {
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
    SCOPED_TRACE(c.what);
    Result r = Check(c.config, c.mode, c.passwordItem, c.items);
    EXPECT_EQ(r.access == Access::Allowed, c.allowed);
    EXPECT_EQ(r.inputComplete, c.inputComplete);
    EXPECT_FALSE(r.end);
    EXPECT_EQ(r.page, "");  // the caller prints the refusal
  }
}

TEST_F(AccessTest, PerEntryLookupOfAnEmptyNameEndsTheRunWithTheRequiredPage) {
  Result r = Check(kPerEntry, kDelete, 2, NameForm("", "boss"));
  ASSERT_TRUE(r.end);
  EXPECT_EQ(r.end->status, 1);
  EXPECT_EQ(r.page.rfind("<H1><font color=\"#0000ff\"> Name Required!</H1>\n"
                         "<H2>Sorry, but a Name is required for the requested operation.</font>"
                         "</H2>\n<HR>\n<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
                         "Search for <INPUT TYPE=\"text\" NAME=\"keyword\">\n",
                         0),
            0u)
      << r.page;
}

TEST_F(AccessTest, EmptyNameNeedsNoLookupWithoutPerEntryPasswords) {
  Result r = Check(kAll, kDelete, 2, NameForm("", "alter"));
  EXPECT_FALSE(r.end);
  EXPECT_EQ(r.access, Access::Allowed);
}

}  // namespace
}  // namespace webdir
