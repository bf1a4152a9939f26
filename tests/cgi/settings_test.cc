// The positional settings file through the real program: sections known by
// their place only, values by their line, list items taken as written. The
// search form of the "Come on!" page (a GET without QUERY_STRING) and the
// title line show what was read.
#include <gtest/gtest.h>

#include <algorithm>

#include "front_fixture.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

using namespace front;

// Runs once to create the record file for a field layout of its own, then
// asks for the search form.
CgiResult ComeOnPage(const std::string& settings) {
  Installation site(settings);
  CgiResult created = site.Run(CgiRequest::Get(""));
  EXPECT_EQ(created.status, 0);
  return site.Run(NoQueryString());
}

// Settings that say what the fixture's settings say: the search form of the
// "Come on!" page, and an add stored as usual.
void ExpectTheFixtureSite(const std::string& settings) {
  Site site(settings);
  EXPECT_EQ(site.installation.Run(NoQueryString()).page,
            FrameStart(kSite) + kComeOn + SearchForm(kLook));
  CgiResult added = site.Get("Name=Ann&Town=Oslo&Comment=Tea&Date=&act=add");
  EXPECT_EQ(added.page, FrameStart(kSite) + Added("Ann", "Oslo", "Tea") + kFrameEnd);
  EXPECT_EQ(added.records, HeaderLine() + AddedLine("Ann", "Oslo", "Tea"));
}

// The search form offers fields 0 to N-2 and, as sort options, the first
// sort choice (preselected) and then the choices that follow while they
// are 1 or more.
TEST(Settings, SortListAndFieldNamesShapeTheSearchForm) {
  const std::vector<SettingsField> fiveFields = SiteSettings().fields;
  auto fiveWith = [&](size_t at, SettingsField field) {
    std::vector<SettingsField> fields = fiveFields;
    fields[at] = std::move(field);
    return fields;
  };
  struct Offer {
    std::vector<std::string> fields;  // the search form's fields
    std::vector<std::string> sorts;   // its sort options
  };
  struct Case {
    std::string why;
    std::vector<SettingsField> fields;
    std::vector<std::string> sort;
    Offer offer;
  };
  const std::vector<Case> cases = {
      {"three fields offer fields 0 and 1",
       {{"Name", 10}, {"Date", 12}, {"Password", 8}},
       {"Name"},
       {{"Name", "Date"}, {"Name"}}},
      {"choices 2,0,1,-1: the 0 ends the list",
       fiveFields,
       {"Comment", "Name", "Town"},
       {{"Name", "Town", "Comment", "Date"}, {"Comment"}}},
      {"choices 0,2,1,-1",
       fiveFields,
       {"Name", "Comment", "Town"},
       {{"Name", "Town", "Comment", "Date"}, {"Name", "Comment", "Town"}}},
      {"no choice at all offers field 0",
       fiveFields,
       {},
       {{"Name", "Town", "Comment", "Date"}, {"Name"}}},
      {"an unknown name keeps slot 0, which ends the list",
       fiveFields,
       {"Town", "Nosuchfield", "Comment"},
       {{"Name", "Town", "Comment", "Date"}, {"Town"}}},
      {"the last field is never a choice",
       fiveFields,
       {"Password", "Comment"},
       {{"Name", "Town", "Comment", "Date"}, {"Name", "Comment"}}},
      {"choices ignore letter case",
       fiveFields,
       {"town", "COMMENT"},
       {{"Name", "Town", "Comment", "Date"}, {"Town", "Comment"}}},
      {"a required mark is not part of the name",
       {{"Name", 10}, {"Town", 20, true}, {"Comment", 30}, {"Date", 12, true}, {"Password", 8}},
       {"Town", "Date"},
       {{"Name", "Town", "Comment", "Date"}, {"Town", "Date"}}},
      // Items keep their spaces, in the name list and in the sort list alike;
      // a blank before the star makes it part of the name.
      {"list items keep their spaces",
       {{"Name", 10}, {" Town", 20}, {" *Comment", 30}, {"Date", 12}, {"Password", 8}},
       {"Name", " Town", "Comment", " *Comment"},
       {{"Name", " Town", " *Comment", "Date"}, {"Name", " Town"}}},
      {"two fields of one name: the higher index wins",
       fiveWith(2, {"Town", 30}),
       {"Town", "Name"},
       {{"Name", "Town", "Town", "Date"}, {"Town"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SettingsFile settings = SiteSettings();
    settings.fields = c.fields;
    settings.sort = c.sort;
    CgiResult result = ComeOnPage(settings.Text());
    Look look = kLook;
    look.searchFields = c.offer.fields;
    look.sorts = c.offer.sorts;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + kComeOn + SearchForm(look));
  }
}

// Two fields of one name: the higher index is the one a search resolves.
TEST(Settings, SameNamedFieldsResolveToTheHigherIndex) {
  SettingsFile settings = SiteSettings();
  settings.fields[2].name = "Town";
  Site site(settings);
  site.installation.WriteRecords(HeaderLine() + Line({"Ann", "Oslo", "Bergen", "", "add"}) +
                                 Line({"Bob", "Bergen", "Oslo", "", "add"}));
  // Sorting by field 2 (not field 1) puts Bob (Oslo) after Ann (Bergen).
  CgiResult result = site.Post("keyword=o&search+field=all&sort+option=Town&act=search");
  // The sort list Name, Town, Comment finds Name and field 2; Comment names
  // no field and ends the offer.
  Look look = kLook;
  look.searchFields = {"Name", "Town", "Town", "Date"};
  look.sorts = {"Name", "Town"};
  EXPECT_EQ(result.page,
            FrameStart(kSite) + MatchList({"Ann", "Bob"}, ListHeading::Found, look) + kFrameEnd);
}

// The 3rd section reads its password lines only when its first value
// starts with "1"; otherwise they are skipped as ordinary lines.
TEST(Settings, PasswordLinesAreReadOnlyWhenPasswordsAreOn) {
  struct Case {
    std::string on;  // the first value
    bool searchBox;
  };
  const std::vector<Case> cases = {
      {"0", false}, {"yes", false}, {" 1", false}, {"1", true}, {"10", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("on=" + c.on);
    SettingsFile settings = SiteSettings();
    settings.passwords = {.on = c.on, .search = "seek", .change = "alter", .add = "join"};
    Site site(settings);
    Look look = kLook;
    look.searchPassword = c.searchBox ? "seek" : "";
    EXPECT_EQ(site.installation.Run(NoQueryString()).page,
              FrameStart(kSite) + kComeOn + SearchForm(look));
  }
}

// A 4th section without its compactThreshold line takes the 5th header as
// that value; the 5th section's lines are skipped, the 6th is read as the
// 5th, the 7th is skipped as the 6th, the 8th read as the 7th (its site
// line as maxMatches, its heading line as the sort list), and there is no
// 8th: no site name.
TEST(Settings, ShortSectionSwallowsTheNextHeader) {
  const std::string settings =
      "[Addresses]\nmain=http://example.org/\nscript=/cgi-bin/dir.cgi\nfile=@RECORDS@\n"
      "[Webmaster]\nemail=admin@example.org\n"
      "[Passwords]\non=0\n"
      "[Fields]\ncount=4\nwidths=10,20,12,8\nnames=Name,Town,Date,Password\n"
      "[Dates]\nformat=0\nexpiry=0\n"
      "[Unused]\nformat=0\nexpiry=0\n"
      "[Search]\nmax=100\nsort=Name\n"
      "[Pages]\nsite=Club\nheading=Town\nlinewidth=70\n";
  CgiResult result = ComeOnPage(settings);
  EXPECT_EQ(result.status, 0);
  Look look = kLook;
  look.site = "";
  look.searchFields = {"Name", "Town", "Date"};
  look.sorts = {"Town"};
  EXPECT_EQ(result.page, FrameStart("") + kComeOn + SearchForm(look));
}

// A value is everything after the first '=' of its line, blanks included;
// a line without '=' gives the empty text; a line longer than 4999 bytes
// is read in pieces, each counting as a line.
TEST(Settings, ValueIsTheRestOfItsLineAfterTheFirstEquals) {
  struct Case {
    std::string line;
    std::string site;
  };
  const std::vector<Case> cases = {
      {"site=A=B", "A=B"},
      {"site", ""},
      {"site= Club ", " Club "},
      {"=Club", "Club"},
      {"site=" + std::string(5000, 'x'), std::string(4994, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    Site site(SiteSettings().Text(7) + "[Pages]\n" + c.line + "\nheading=Everyone\n");
    CgiResult result = site.Get("act=none");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(c.site) + kFrameEnd);
  }
}

// An option list of more than 20 options keeps the first 20. The town is
// a drop-down here: a stored town that is one of them is selected; "o21",
// no longer an option, leaves the last kept option selected.
TEST(Settings, OptionListKeepsItsFirstTwentyOptions) {
  std::vector<std::string> options;
  for (int m = 1; m <= 21; ++m) options.push_back(std::string("o") + std::to_string(m));
  SettingsFile settings = SiteSettings();
  settings.inputs[1] = InputLine::Menu("town", 10, options);
  for (const std::string town : {"o3", "o21"}) {
    SCOPED_TRACE(town);
    Site site(settings);
    CgiResult result = site.Get("Name=Ann&Town=" + town + "&Comment=Tea&Date=&act=add");
    std::string select = "Town: <select name=\"Town\" size=\"1\">\n";
    for (int m = 1; m <= 20; ++m) {
      std::string option = std::string("o") + std::to_string(m);
      bool chosen = town == option || (town == "o21" && m == 20);
      select += chosen ? "<option selected value=\"" : "<option value=\"";
      select += option + "\">" + option + "</option>\n";
    }
    select += "</select>\n";
    std::string expected = FrameStart(kSite) + Added("Ann", town, "Tea") + kFrameEnd;
    const std::string textBox =
        "Town: <INPUT TYPE=\"text\" NAME=\"Town\" SIZE=10 value=\"" + town + "\">  ";
    ASSERT_NE(expected.find(textBox), std::string::npos);
    expected.replace(expected.find(textBox), textBox.size(), select);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, expected);
    EXPECT_EQ(result.records, HeaderLine() + AddedLine("Ann", town, "Tea"));
  }
}

// Only positions count: header names are never compared, lines before the
// first header are skipped, numbers are read like atoi and 16-bit slots
// keep the low 16 bits (a width, though, must be written without a sign and
// at most 65535). This file says what the fixture's settings say.
TEST(Settings, OtherSpellingsOfTheSameSettingsReadAlike) {
  const std::string settings =
      "; a remark before the first section\nfile=/nowhere\n"
      "[\nmain=http://example.org/\nscript=/cgi-bin/dir.cgi\nfile=@RECORDS@\n"
      "[Passwords]\nemail=admin@example.org\n"
      "[[\nswitch=0\n"
      "[Fields\ncount= 5 fields\nwidths=10,20,30abc,12,8\n"
      "names=Name,Town,Comment,Date,Password\ncompact=5\n"
      "[Dates]\nformat=0\nexpiry=0\n"
      "[Dates]\nmax=7\n"
      "[Search] x\nmax=100\nsort=Name,Town,Comment\n"
      "[]\nsite=Club\nheading=Everyone\nlinewidth=70\ntable=Name\nspans=1\n"
      "name=65546\ntown=10\ncomment=0,\"3,30\"\ndate=12\npassword=8\n";
  ExpectTheFixtureSite(settings);
}

// CR LF line ends read like LF: no value keeps the CR (the record path
// included, or the run would create a fresh file elsewhere).
TEST(Settings, CrLfLineEndsReadLikeLf) {
  const std::string settings = SiteSettings().Text();
  std::string crlf;
  for (char c : settings) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  ExpectTheFixtureSite(crlf);
}

}  // namespace
// An [Options] section after the eight: its keys are read, comments and
// blank lines skipped, and a page is as without it while the options keep
// their defaults. A key the program does not know, a value it cannot take,
// a line without '=' or the header among the eight sections refuse the
// settings with status 1 and a 500, naming the line.
TEST(Options, SectionAfterTheEightIsReadAndItsMistakesRefuseTheSettings) {
  const std::string site = SiteSettings().Text();
  const int first = 1 + static_cast<int>(std::count(site.begin(), site.end(), '\n'));
  {
    Site plain(site);
    Site with(site +
              "[Options]\n\n# the defaults, written out\n; also a comment\n"
              "  vcard   =   off  \nfold-case=ascii\nspam-guard = off\n"
              "spam-min-seconds = 3\nspam-max-hours = 24\nrate-limit = off\n");
    for (const char* query : {"act=display", "keyword=Ann&act=search"}) {
      EXPECT_EQ(with.Get(query).page, plain.Get(query).page) << query;
    }
  }
  struct Case {
    std::string options;  // the section's lines after its header
    int line;             // the line named, counted from the header
    std::string reason;
  };
  const std::vector<Case> refused = {
      {"thme = modern\n", 1, "\"thme\" is not an option this program knows"},
      {"vcard = on\nvcard = maybe\n", 2, "the option vcard takes on|off, not \"maybe\""},
      {"# ok\nfold-case\n", 2, "\"fold-case\" is no option: an option is written key = value"},
      {"Vcard = on\n", 1, "\"Vcard\" is not an option this program knows"},
      {"spam-guard = yes\n", 1, "the option spam-guard takes on|off, not \"yes\""},
      {"spam-min-seconds = -1\n", 1, "the option spam-min-seconds takes 0 to 86400, not \"-1\""},
      {"spam-max-hours = 0\n", 1, "the option spam-max-hours takes 1 to 8760, not \"0\""},
      {"rate-limit = 5/week\n", 1, "the option rate-limit takes N/hour|N/day|off, not \"5/week\""},
      {"rate-limit = 0/hour\n", 1, "the option rate-limit takes N/hour|N/day|off, not \"0/hour\""},
  };
  // The reasons hold quotes, and no other byte that a page escapes.
  const auto EscapedText = [](std::string text) {
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 6)) {
      text.replace(at, 1, "&quot;");
    }
    return text;
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.options);
    Site bad(site + "[Options]\n" + c.options);
    CgiResult result = bad.Get("act=display");
    const std::string reason = "line " + std::to_string(first + c.line) + ": " + c.reason;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.page,
              FailureFrameStart(kSite) +
                  "<H1><font color=\"#ff0000\">The settings file has an option the "
                  "program cannot take: " +
                  EscapedText(reason) +
                  "</font></H1>\nPlease contact the <a "
                  "href=\"mailto:admin@example.org\">webmaster</a>.\n<HR>\n<CENTER>\n" +
                  MainPageLink(kLook) + "</CENTER>\n");
    EXPECT_EQ(result.log, "dir.cgi: the settings file " + bad.installation.SettingsPath() +
                              " is refused: " + reason + "\n");
    EXPECT_EQ(result.records, HeaderLine());
  }
  // The header among the eight sections: here the 8th.
  std::string early = site;
  early.replace(early.find("[Pages]"), 7, "[Options]");
  CgiResult result = Site(early).Get("act=display");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.page.find("[Options] heads section 8, but the options come after the eight "
                             "sections"),
            std::string::npos)
      << result.page;
}

}  // namespace webdir::testing
