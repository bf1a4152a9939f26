// Names through the built program: an add whose name, as stored, is one a
// live entry bears is numbered, however the name was sent (a %01 the line
// drops, a lone LF stored as the line break mark, an http:// dropped from
// an item named homepage); numbering a long name never lands on a name a
// live entry bears; and on a site with a search password the same-name
// warning of an add shows the entries of the name only to the master
// password.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cgi_run.h"
#include "support/member_site.h"

namespace webdir::testing {
namespace {

using namespace members;

// The name slot of every live line, as stored (up to its end mark).
std::vector<std::string> LiveNames(const std::string& records) {
  std::vector<std::string> names;
  for (const std::string& line : LinesOf(records).entries) {
    if (line[0] == '\x01') continue;
    const std::string_view slot = SlotOf(line, 0);
    names.emplace_back(slot.substr(0, slot.find('\x01')));
  }
  return names;
}

std::string Duplicates(const std::vector<std::string>& names) {
  std::map<std::string, int> seen;
  for (const std::string& name : names) ++seen[name];
  std::string twice;
  for (const auto& [name, count] : seen) {
    if (count > 1) twice += "\"" + name + "\" x" + std::to_string(count) + " ";
  }
  return twice;
}

std::string EntryLine(const std::string& name, const std::string& mail) {
  return Line({name, mail, "already here", StampNow(), ""});
}

TEST(Names, AddStoredUnderALiveNameIsNumberedHoweverTheNameWasSent) {
  struct Case {
    const char* what;
    std::string existing;  // the live entry's name as stored
    std::string sent;      // the first item of the add, name and value, form-encoded
  };
  const Case cases[] = {
      {"%01 after the name", "Bob", "Name=Bob%01"},
      {"%01 before the name", "Bob", "Name=%01Bob"},
      {"%01 inside the name", "Bob", "Name=B%01o%01b"},
      {"an encoded LF", "Ann\x02Lee", "Name=Ann%0ALee"},
      {"a raw LF", "Ann\x02Lee", "Name=Ann\nLee"},
      {"an encoded CR LF", "Ann\x02Lee", "Name=Ann%0D%0ALee"},
      {"http:// in an item named homepage", "Cat", "Homepage=http%3A%2F%2FCat"},
      {"HTTP:// in an item named Homepage", "Cat", "Homepage=HTTP://Cat"},
      {"http:// in an item named homepage, raw", "Cat", "homepage=http://Cat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(Settings());
    const std::string records = Header() + EntryLine(c.existing, "first@example.org");
    site.WriteRecords(records);
    const std::string body =
        c.sent + "&E-mail=second%40example.org&Comment=again&Time+stamp=&act=add";
    for (int k = 1; k <= 2; ++k) {
      CgiResult result = site.Run(CgiRequest::Post(body));
      EXPECT_EQ(result.status, 0) << result.page;
      // Told about the entries of the name, and added.
      EXPECT_TRUE(Contains(result.page, k == 1 ? "Your entry is added, however, an entry with "
                                               : "Your entry was added, however, multiple"))
          << "add " << k << ":\n"
          << result.page;
      EXPECT_TRUE(EndsWith(result.page, kFrameEnd));
      const std::vector<std::string> names = LiveNames(result.records);
      ASSERT_EQ(names.size(), static_cast<size_t>(1 + k)) << "add " << k;
      EXPECT_EQ(Duplicates(names), "") << "add " << k;
      EXPECT_EQ(names.back(), c.existing + "-" + std::to_string(k));
    }
  }
}

TEST(Names, NumberedLongNamesNeverMeetALiveName) {
  // The name slot holds 19 bytes: a number suffix takes the place of the
  // name's last bytes.
  const std::string full = "Abcdefghijklmnopqrs";  // 19 bytes
  const std::string umlauts =
      "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc";
  struct Case {
    const char* what;
    std::vector<std::string> existing;  // live names already there
    std::string sent;                   // the name sent, form-encoded
    int adds;
  };
  const Case cases[] = {
      {"a name that fills the slot", {full}, full, 6},
      {"a name longer than the slot, cut to the one there", {full}, full + "tuvwxyz", 4},
      {"the numbered names taken by other entries",
       {full, "Abcdefghijklmno-1", "Abcdefghijklmn-1", "Abcdefghijklm-1"},
       full,
       4},
      {"the numbered names of every length taken",
       {"Abcdef", "Abcdef-1", "Abcde-1", "Abcd-1", "Abc-1", "Ab-1", "A-1", "-1"},
       "Abcdef",
       3},
      {"two-byte characters filling the slot", {umlauts.substr(0, 18)}, umlauts, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(Settings());
    std::string records = Header();
    for (size_t i = 0; i < c.existing.size(); ++i) {
      records += EntryLine(c.existing[i], "e" + std::to_string(i) + "@example.org");
    }
    site.WriteRecords(records);
    const std::string body =
        "Name=" + c.sent + "&E-mail=new%40example.org&Comment=again&Time+stamp=&act=add";
    for (int k = 1; k <= c.adds; ++k) {
      CgiResult result = site.Run(CgiRequest::Post(body));
      EXPECT_EQ(result.status, 0) << result.page;
      EXPECT_TRUE(Contains(result.page, "was found") || Contains(result.page, "were found"))
          << "add " << k << ":\n"
          << result.page;
      const std::vector<std::string> names = LiveNames(result.records);
      ASSERT_EQ(names.size(), c.existing.size() + static_cast<size_t>(k)) << "add " << k;
      EXPECT_EQ(Duplicates(names), "") << "add " << k;
      const std::string& added = names.back();
      EXPECT_LE(added.size(), 19u) << added;
      // A number after a dash, the part before it a beginning of the name
      // cut between characters.
      const size_t dash = added.rfind('-');
      ASSERT_NE(dash, std::string::npos) << added;
      EXPECT_EQ(c.sent.substr(0, dash), added.substr(0, dash)) << added;
      EXPECT_NE(added.find_first_not_of("0123456789", dash + 1), dash + 1) << added;
      const unsigned char before = dash > 0 ? static_cast<unsigned char>(added[dash - 1]) : 0;
      EXPECT_FALSE(before >= 0xc0) << "a character cut in two: " << added;
    }
  }
}

TEST(Names, SameNameRowsOfAnAddShowOnlyToTheMasterPassword) {
  SettingsFile settings = Settings();
  settings.passwords = {.on = "1", .search = "look", .master = "boss"};
  const std::string records = Header() + EntryLine("Bob", "first-bob@example.org");
  struct Case {
    const char* what;
    std::string typed;  // the entry form's password box
    bool rows;
  };
  const Case cases[] = {
      {"no password", "", false},
      {"the search password", "look", false},
      {"a wrong password", "guess", false},
      {"the master password", "boss", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(settings);
    site.WriteRecords(records);
    CgiResult result = site.Run(CgiRequest::Post(
        "Name=Bob&E-mail=second-bob%40example.org&Comment=again&Time+stamp=&password=" + c.typed +
        "&act=add"));
    EXPECT_EQ(result.status, 0) << result.page;
    EXPECT_TRUE(Contains(result.page, OneSameName("Bob"))) << result.page;
    // The entry is added and numbered either way.
    EXPECT_EQ(LiveNames(result.records), (std::vector<std::string>{"Bob", "Bob-1"}));
    EXPECT_EQ(Contains(result.page, std::string(kSameNameTable) + "</table>\n<hr>"), !c.rows)
        << result.page;
    EXPECT_EQ(Contains(result.page, "first-bob@example.org"), c.rows) << result.page;
  }
}

}  // namespace
}  // namespace webdir::testing
