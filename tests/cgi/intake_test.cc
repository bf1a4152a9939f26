// Reading and decoding the request, and choosing the operation, through the
// real program: what arrives shows in the line an add stores and in the
// entry form it prints, in the pages of an ended run, and in the order of a
// search's results.
#include <gtest/gtest.h>

#include "front_fixture.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

using namespace front;

std::string Repeat(const std::string& item, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += item + "&";
  return text;
}

// An add posted as a query string: the five items of the entry form (name,
// town, comment, time stamp, act) by position. The stored line and the page
// show each value as the intake left it.
TEST(Intake, ItemsArriveByPositionDecodedAndCut) {
  struct Case {
    std::string query;
    std::string name, town, comment;  // as stored
    std::string warnings;             // printed before the operation
  };
  const std::vector<Case> cases = {
      {"Name=Ann&Town=Oslo&Comment=Tea&Date=&act=add", "Ann", "Oslo", "Tea", ""},
      // An encoded '&' stays in its item, an encoded '=' in a value stays,
      // an encoded '+' stays a '+' while a bare '+' is a blank.
      {"Name=A%26B&Town=x%3Dy&Comment=1%2B1+is+2&Date=&act=add", "A&B", "x=y", "1+1 is 2", ""},
      // A value's blanks are squeezed: leading ones go, runs shrink to one,
      // one trailing blank goes.
      {"Name=++Ann+++Lee+&Town=Oslo&Comment=+a++b++&Date=&act=add", "Ann Lee", "Oslo", "a b", ""},
      // Two '&' in a row give an empty item that takes the town's place.
      {"Name=Ann&&Comment=Tea&Date=&act=add", "Ann", "", "Tea", ""},
      // An item without '=' is all name: the town is empty.
      {"Name=Ann&Oslo&Comment=Tea&Date=&act=add", "Ann", "", "Tea", ""},
      // The value is everything after the first '='.
      {"Name=Ann&Town=a=b&Comment=c=d=e&Date=&act=add", "Ann", "a=b", "c=d=e", ""},
      // An encoded '=' in the name ends the name: the item is named
      // homepage, so the stored value loses its http:// prefix.
      {"Name=Ann&homepage%3Dhttp://oslo.no&Comment=Tea&Date=&act=add", "Ann", "oslo.no", "Tea", ""},
      // CR LF (and a CR before any byte) becomes one line break mark.
      {"Name=Ann&Town=Oslo&Comment=one%0D%0Atwo%0D%0A&Date=&act=add", "Ann", "Oslo",
       "one\x02two\x02", ""},
      {"Name=Ann&Town=Oslo&Comment=a%0Dxb&Date=&act=add", "Ann", "Oslo",
       "a\x02"
       "b",
       ""},
      // A single trailing '&' adds no item: the action is still last.
      {"Name=Ann&Town=Oslo&Comment=Tea&Date=&act=add&", "Ann", "Oslo", "Tea", ""},
      // Field 0 is 10 wide: 9 bytes pass whole, 12 are cut to 9 with a
      // warning; the limit applies after squeezing.
      {"Name=Annabelle&Town=Oslo&Comment=Tea&Date=&act=add", "Annabelle", "Oslo", "Tea", ""},
      {"Name=Christophers&Town=Oslo&Comment=Tea&Date=&act=add", "Christoph", "Oslo", "Tea",
       TruncationWarning("Christoph", 9)},
      {"Name=Ann+++++++++++Lee&Town=Oslo&Comment=Tea&Date=&act=add", "Ann Lee", "Oslo", "Tea", ""},
      // An item's name is cut and warned about like its value.
      {"Identifier=Ann&Town=Oslo&Comment=Tea&Date=&act=add", "Ann", "Oslo", "Tea",
       TruncationWarning("Identifie", 9)},
      // A name keeps its blanks.
      {"++Ide++ntifier=Ann&Town=Oslo&Comment=Tea&Date=&act=add", "Ann", "Oslo", "Tea",
       TruncationWarning("  Ide  nt", 9)},
      // Field 1 is 20 wide: its item keeps 19 bytes; name and value both
      // warn, in that order; the warning escapes the cut text.
      {"Name=Ann&Town+of+birth+%3Cregion%3E=Trondheim+og+Bergen+og+Oslo&Comment=Tea&Date=&act=add",
       "Ann", "Trondheim og Bergen", "Tea",
       TruncationWarning("Town of birth <regi", 19) + TruncationWarning("Trondheim og Bergen", 19)},
      {"Name=%3Cb%3ETom%26Jerry&Town=Oslo&Comment=Tea&Date=&act=add", "<b>Tom&Je", "Oslo", "Tea",
       TruncationWarning("<b>Tom&Je", 9)},
      // Items from the 5th slot on (at or past fieldCount) have no limit.
      {"Name=Ann&Town=Oslo&Comment=Tea&Date=&x=add&Extra=" + std::string(300, 'z') + "&act=add",
       "Ann", "Oslo", "Tea", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Site site;
    CgiResult result = site.Get(c.query);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page,
              FrameStart(kSite) + c.warnings + Added(c.name, c.town, c.comment) + kFrameEnd);
    EXPECT_EQ(result.records, HeaderLine() + AddedLine(c.name, c.town, c.comment));
  }
}

// The same add as a POST body, as the entry form sends it.
TEST(Intake, PostBodyIsDecodedLikeAQueryString) {
  Site site;
  CgiResult result =
      site.Post("Name=Ann+Lee&Town=Oslo&Comment=line+one%0D%0Aline+two&Date=&act=add");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            FrameStart(kSite) + Added("Ann Lee", "Oslo", "line one\x02line two") + kFrameEnd);
  EXPECT_EQ(result.records, HeaderLine() + AddedLine("Ann Lee", "Oslo", "line one\x02line two"));
}

// A leading '&' gives an empty first item, so every value moves one place
// on: the name is empty, which ends the add with the required page and the
// add form showing the items where they arrived.
TEST(Intake, LeadingAmpersandGivesAnEmptyFirstItem) {
  Site site;
  CgiResult result = site.Get("&Name=Ann&Town=Oslo&Comment=Tea&act=add");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page,
            FrameStart(kSite) + Required("Name") + EntryForm("", "Ann", "Oslo", Posts::Add, ""));
  EXPECT_EQ(result.records, HeaderLine());
}

// Twenty items are served; a 21st ends the run on its name with status 1
// and no closing tags, after what was already printed.
TEST(Intake, TwentyItemsAreServedATwentyFirstEndsTheRun) {
  Site site;
  struct Case {
    std::string query;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {Repeat("x=1", 19) + "act=display", 0, NotFound(kLook) + kFrameEnd},
      {Repeat("x=1", 19) + "act=display&", 0, NotFound(kLook) + kFrameEnd},
      {Repeat("x=1", 20) + "act=display", 1, kTooManyItems},
      {Repeat("x=1", 20) + "=", 1, kTooManyItems},
      {"Christophers=1&" + Repeat("x=1", 19) + "act=display", 1,
       TruncationWarning("Christoph", 9) + kTooManyItems},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    CgiResult result = site.Get(c.query);
    EXPECT_EQ(result.status, c.status);
    // A 21st item is a bad request.
    EXPECT_EQ(
        result.page,
        (c.status == 0 ? FrameStart(kSite) : FailureFrameStart(kSite, kBadRequestLine)) + c.body);
    EXPECT_EQ(result.records, HeaderLine());
  }
}

// GET without QUERY_STRING, and any method but GET and POST (compared with
// case, an unset one included), end with their line and the search form.
TEST(Intake, EmptyAndUnsupportedRequestsGetTheSearchForm) {
  Site site;
  struct Case {
    std::optional<std::string> method;
    std::optional<std::string> query;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"GET", std::nullopt, kComeOn},
      {"PUT", "act=display", kUnsupportedMethod},
      {"get", "act=display", kUnsupportedMethod},
      {"HEAD", std::nullopt, kUnsupportedMethod},
      {std::nullopt, "act=display", kUnsupportedMethod},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.value_or("(unset)"));
    CgiRequest request;
    request.method = c.method;
    request.queryString = c.query;
    CgiResult result = site.installation.Run(request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + c.line + SearchForm(kLook));
  }
  CgiRequest post;
  post.method = "post";
  post.contentLength = "11";
  post.body = "act=display";
  EXPECT_EQ(site.installation.Run(post).page,
            FrameStart(kSite) + kUnsupportedMethod + SearchForm(kLook));
}

// A POST reads CONTENT_LENGTH bytes at most, up to the end of the input
// and up to a NUL. "act=display" against the empty directory shows the
// not-found page; any cut of it names no action.
TEST(Intake, PostReadsTheClaimedLengthAtMost) {
  Site site;
  const std::string notFound = FrameStart(kSite) + NotFound(kLook) + kFrameEnd;
  const std::string frameAlone = FrameStart(kSite) + kFrameEnd;
  struct Case {
    std::string body;
    std::optional<std::string> contentLength;
    std::string page;
  };
  const std::vector<Case> cases = {
      {"act=display", "11", notFound},
      {"act=display", "100", notFound},
      {"act=displayXYZ", "11", notFound},
      {"act=display", "7", frameAlone},
      {"act=display", std::nullopt, frameAlone},
      {"act=display", "-3", frameAlone},
      {"act=display", "abc", frameAlone},
      {"act=display", "", frameAlone},
      {"act=display", "  11", notFound},
      {"act=display", "+11", notFound},
      {"act=display", "11abc", notFound},
      {"act=display", "99999999999999999999", notFound},
      {std::string("act=display\0&act=add", 20), "20", notFound},
      {"act=%64isplay", "13", notFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body + " / " + c.contentLength.value_or("(unset)"));
    CgiRequest request = CgiRequest::Post(c.body);
    request.contentLength = c.contentLength;
    CgiResult result = site.installation.Run(request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, c.page);
  }
}

// ---- Dispatch ------------------------------------------------------------

// Four entries; "n" is in the names of Ann and Dan, in the towns of lines
// 2 to 4 and somewhere in every line.
std::string FourEntries() {
  return HeaderLine() + Line({"Ann", "Oslo", "tea", "", "add"}) +
         Line({"Bob", "Narvik", "coffee", "", "add"}) + Line({"Cat", "Bergen", "tea", "", "add"}) +
         Line({"Dan", "Anvik", "none", "", "add"});
}

// The search form's two lists are found by position before the last item,
// compared exactly with the field names of fields 0 to N-2; the last item's
// value alone names the action.
TEST(Dispatch, SearchFieldAndSortFieldComeFromTheFormsLists) {
  Site site;
  site.installation.WriteRecords(FourEntries());
  struct Case {
    std::string body;
    std::vector<std::string> rows;
    bool listAll = false;
  };
  const std::vector<Case> cases = {
      {"keyword=n&search+field=Name&sort+option=Town&act=search", {"Dan", "Ann"}},
      {"keyword=n&search+field=Town&sort+option=Name&act=search", {"Bob", "Cat", "Dan"}},
      {"keyword=n&search+field=Town&sort+option=Town&act=search", {"Dan", "Cat", "Bob"}},
      {"keyword=n&search+field=Town&sort+option=Comment&act=search", {"Bob", "Dan", "Cat"}},
      {"keyword=n&search+field=all&sort+option=Comment&act=search", {"Bob", "Dan", "Ann", "Cat"}},
      // Other letter case names no field: all fields, sorted by field 0.
      {"keyword=n&search+field=town&sort+option=TOWN&act=search", {"Ann", "Bob", "Cat", "Dan"}},
      // The last field is never a search or sort field.
      {"keyword=n&search+field=Password&sort+option=Password&act=search",
       {"Ann", "Bob", "Cat", "Dan"}},
      // Two items: no list is read.
      {"keyword=n&act=search", {"Ann", "Bob", "Cat", "Dan"}},
      // Three items: the sort list is item 2, there is no search-field item.
      {"keyword=n&sort+option=Town&act=search", {"Dan", "Cat", "Bob", "Ann"}},
      // Any item that comes last names the action, whatever its name.
      {"keyword=n&search+field=Town&sort+option=Town&go=search", {"Dan", "Cat", "Bob"}},
      {"keyword=n&search+field=Town&sort+option=Town&act=search&then=display",
       {"Ann", "Bob", "Cat", "Dan"},
       true},
      // The display ignores both lists.
      {"keyword=n&search+field=Town&sort+option=Town&act=display",
       {"Ann", "Bob", "Cat", "Dan"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CgiResult result = site.Post(c.body);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page,
              FrameStart(kSite) +
                  MatchList(c.rows, c.listAll ? ListHeading::Everyone : ListHeading::Found) +
                  kFrameEnd);
    EXPECT_EQ(result.records, FourEntries());
  }
}

// With a search password the password item stands between the sort list
// and the action, so the lists are one place further from the end.
TEST(Dispatch, SearchPasswordMovesTheListsOnePlaceBack) {
  SettingsFile settings = SiteSettings();
  settings.passwords = kSearchPasswordOnly;
  Site site(settings);
  site.installation.WriteRecords(FourEntries());
  CgiResult result =
      site.Post("keyword=n&search+field=Town&sort+option=Comment&password=seek&act=search");
  Look look = kLook;
  look.passwordsOn = true;
  look.searchPassword = "seek";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.page,
      FrameStart(kSite) + MatchList({"Bob", "Dan", "Cat"}, ListHeading::Found, look) + kFrameEnd);
}

}  // namespace
}  // namespace webdir::testing
