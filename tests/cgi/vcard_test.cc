// act=vcard through the built program: the card of one entry in place of
// the page (its exact bytes, folded, escaped), the profile's pages when the
// entry is not found or the password is wrong, and without vcard = on an
// unknown action as before.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

constexpr std::array<size_t, 7> kWidths = {60, 40, 40, 100, 150, 12, 10};
constexpr char kNow[] = "2026-04-02 08:00";
constexpr char kSite[] = "Club";
constexpr char kCardHeader[] = "Content-type: text/vcard; charset=UTF-8\n\n";

struct Entry {
  std::string name, email, homepage, town, comment, stamp, password;
};

std::string Line(const Entry& e) {
  return RecordLine(kWidths, {e.name, e.email, e.homepage, e.town, e.comment, e.stamp, e.password});
}
std::string HeaderLine() { return Line({"0\x01", "0", "0", "0", "0", "04/01/2026", "0"}); }

const Entry kEleni{"Ελένη Μαρία Παπαδοπούλου",
                   "eleni@example.gr",
                   "eleni.example.gr",
                   "北京市朝阳区建国路八十八号现代城三号楼二十一层",
                   "Τσάι, καφές; C:\\θέμα\x02"
                   "δεύτερη γραμμή",
                   "03/31/2026",
                   "hush"};
const Entry kAnn{"Ann Lee", "", "https://ann.example.org", "", "", "", "add"};

// Eleni's card, written out by hand: the NOTE folds once inside a Chinese
// character (so after 74 octets) and once right at 75 octets.
const std::string kEleniCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "FN:Ελένη Μαρία Παπαδοπούλου\r\n"
    "N:Παπαδοπούλου;Ελένη Μαρία;;;\r\n"
    "EMAIL:eleni@example.gr\r\n"
    "URL:http://eleni.example.gr\r\n"
    "NOTE:Town: 北京市朝阳区建国路八十八号现代城三号楼二十\r\n"
    " 一层\\nComment: Τσάι\\, καφές\\; C:\\\\θέμα\\nδεύτερη γρ\r\n"
    " αμμή\r\n"
    "REV:2026-03-31\r\n"
    "END:VCARD\r\n";

SettingsFile CardSettings(const SettingsPasswords& passwords = {}) {
  SettingsFile s;
  s.passwords = passwords;
  s.fields = {{"Name", 60},     {"E-mail", 40}, {"Homepage", 40}, {"Town", 100},
              {"Comment", 150}, {"Date", 12},   {"Password", 10}};
  s.dateFormat = 1;
  s.sort = {"Name"};
  s.table = {"Name"};
  s.spans = {1};
  s.inputs = {InputLine::Box("name", 30),        InputLine::Box("email", 30),
              InputLine::Box("home", 30),        InputLine::Box("town", 30),
              InputLine::Area("comment", 3, 40), InputLine::Box("date", 12),
              InputLine::Box("password", 10)};
  return s;
}

std::string WithOptions(const SettingsFile& settings, const std::string& options) {
  return settings.Text() + "[Options]\n" + options;
}

const Look kLook{.searchFields = {"Name", "E-mail", "Homepage", "Town", "Comment", "Date"},
                 .sorts = {"Name"}};

struct CardSite {
  explicit CardSite(const std::string& settings, const std::vector<Entry>& entries = {kEleni, kAnn})
      : installation(settings) {
    records = HeaderLine();
    for (const Entry& e : entries) records += Line(e);
    installation.WriteRecords(records);
  }
  CgiResult Get(const std::string& query) const {
    return installation.RunFixedClock(kNow, CgiRequest::Get(query));
  }
  CgiResult Post(const std::string& body) const {
    return installation.RunFixedClock(kNow, CgiRequest::Post(body));
  }
  Installation installation;
  std::string records;
};

TEST(Vcard, TheEntryComesAsOneCardAndNothingElse) {
  CardSite site(WithOptions(CardSettings(), "vcard = on\n"));
  // The profile link's items and the name form's.
  for (const std::string& request : {"keyword=" + FormEncode(kEleni.name) + "&act=vcard",
                                     "name=" + FormEncode(kEleni.name) + "&act=vcard"}) {
    SCOPED_TRACE(request);
    CgiResult result = site.Get(request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, kCardHeader + kEleniCard);
    EXPECT_EQ(result.log, "");
    EXPECT_EQ(result.records, site.records);
  }
  // The name is looked up as a profile looks it up (A to Z in any case).
  CgiResult ann = site.Post("name=ann+LEE&act=vcard");
  EXPECT_EQ(ann.page, std::string(kCardHeader) +
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\n"
                          "URL:https://ann.example.org\r\nEND:VCARD\r\n");
}

// What the run would print before the action (here the header line's
// reset counter) is dropped with the frame: the card stands alone.
TEST(Vcard, MessagesOfTheOpeningLeaveTheCardAlone) {
  CardSite site(WithOptions(CardSettings(), "vcard = on\n"));
  std::string records = site.records;
  records[0] = 'x';
  site.installation.WriteRecords(records);
  CgiResult result = site.Get("keyword=Ann+Lee&act=vcard");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page.rfind(kCardHeader + std::string("BEGIN:VCARD\r\n"), 0), 0U) << result.page;
  EXPECT_EQ(result.page.find("<"), std::string::npos) << result.page;
  EXPECT_NE(result.log.find("counter was reset"), std::string::npos) << result.log;
}

// Under the access rules of a profile: the profile's pages for the same
// items, byte for byte, and a card once the password is right.
TEST(Vcard, RefusedAsAProfileIs) {
  const SettingsPasswords guarded{.on = "1", .search = "seek", .master = "boss"};
  Entry twin = kAnn;
  twin.name = "ann  LEE";
  Entry gone = kAnn;
  gone.name = "Zed Gone";
  std::string deleted = Line(gone);
  deleted[0] = '\x01';
  CardSite site(WithOptions(CardSettings(guarded), "vcard = on\n"), {kEleni, kAnn, twin});
  site.installation.WriteRecords(site.records + deleted);
  site.records += deleted;

  Look look = kLook;
  look.passwordsOn = true;
  look.searchPassword = "seek";
  const std::string notFound = FrameStart(kSite) + NotFound(look) + kFrameEnd;
  struct Case {
    std::string why;
    std::string items;  // before "&act="
    std::string page;   // empty: a card
    int status = 0;
  };
  const std::string eleni = "name=" + FormEncode(kEleni.name);
  const std::vector<Case> cases = {
      {"no such name", "name=Nobody&password=seek", notFound},
      {"a deleted entry", "name=Zed+Gone&password=seek", notFound},
      {"two entries of the name", "name=Ann+Lee&password=seek", notFound},
      {"no name", "name=&password=seek", FrameStart(kSite) + Required("Name") + SearchForm(look),
       1},
      {"a wrong password", eleni + "&password=peek",
       FrameStart(kSite) + Required("Password") + SearchForm(look) + kFrameEnd},
      {"no password", eleni,
       FrameStart(kSite) + Required("Password") + SearchForm(look) + kFrameEnd},
      {"the search password", eleni + "&password=SEEK", ""},
      {"the master password", eleni + "&password=boss", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CgiResult card = site.Post(c.items + "&act=vcard");
    EXPECT_EQ(card.status, c.status);
    EXPECT_EQ(card.records, site.records);
    if (c.page.empty()) {
      EXPECT_EQ(card.page, kCardHeader + kEleniCard);
      continue;
    }
    EXPECT_EQ(card.page, c.page);
    EXPECT_EQ(card.page, site.Post(c.items + "&act=profile").page);
  }
}

// Without vcard = on the word names no action: the frame alone, as for
// any unknown word, and every other page is as it was.
TEST(Vcard, WithoutTheOptionItIsAnUnknownAction) {
  const std::string plain = CardSettings().Text();
  const std::string unknown = FrameStart(kSite) + kFrameEnd;
  CardSite without(plain);
  CardSite on(WithOptions(CardSettings(), "vcard = on\n"));
  for (const std::string& settings : {plain, WithOptions(CardSettings(), "vcard = off\n"),
                                      WithOptions(CardSettings(), "fold-case = ascii\n")}) {
    CardSite site(settings);
    for (const char* query :
         {"keyword=Ann+Lee&act=vcard", "act=vcard", "keyword=Ann+Lee&act=VCARD"}) {
      SCOPED_TRACE(settings.substr(settings.size() - 20) + query);
      CgiResult result = site.Get(query);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.page, unknown);
    }
  }
  EXPECT_EQ(on.Get("keyword=Ann+Lee&act=VCARD").page, unknown);
  for (const char* query :
       {"keyword=Ann+Lee&act=profile", "act=display", "keyword=Nobody&act=profile"}) {
    EXPECT_EQ(on.Get(query).page, without.Get(query).page) << query;
  }
}

}  // namespace
}  // namespace webdir::testing
