// The read-only actions through the built program: search, display and
// profile, with their one-result, many-results and not-found pages, and the
// pages of a site guarded by a search password.
#include <gtest/gtest.h>

#include "actions_fixture.h"

namespace webdir::testing::actions {
namespace {

// Lines 1, 2 and 4 are live and mention paris; line 3 is deleted and would
// match too. By name the order is 1, 4, 2; by comment 4, 1, 2.
const Entry kAnn{"Ann Lee",
                 "ann@example.org",
                 "ann.example.org",
                 "Likes Paris\x02"
                 "and tea",
                 "01/02/2026",
                 "add"};
const Entry kCarl{"Carl Diaz",       "carl@example.org", "carl.example.org",
                  "Paris in spring", "02/03/2026",       "add"};
const Entry kZed{"Zed Paris", "zed@example.org", "zed.example.org", "gone", "02/04/2026", "add"};
const Entry kBob{"bob ray",          "bob@example.org", "bob.example.org",
                 "A paris flat <b>", "02/05/2026",      "add"};

std::string FourLines() {
  return Records({Line(kAnn), Line(kCarl), DeletedLine(kZed), Line(kBob)});
}

class ReadActions : public ::testing::Test {
 protected:
  void SetUp() override { site_.WriteRecords(FourLines()); }
  // Every read-only request leaves the record file as it was.
  void TearDown() override { EXPECT_EQ(site_.ReadRecords(), FourLines()); }

  CgiResult Get(const std::string& query) { return RunAt(site_, CgiRequest::Get(query)); }
  CgiResult Post(const std::string& body) { return PostAt(site_, body); }

  Installation site_{SiteSettings()};
};

TEST_F(ReadActions, SearchWithOneResultShowsItsEntryForm) {
  CgiResult result = Post(SearchBody("spring"));
  EXPECT_EQ(result.status, 0);
  // The delete confirmation under the form holds the entry's name, not the
  // keyword.
  EXPECT_EQ(result.page, Page(kOneFound + EntryForm(kCarl, Posts::Change, kOpenLook, kCarl.name)));
}

TEST_F(ReadActions, SearchWithSeveralResultsShowsTheSortedTable) {
  CgiResult result = Post(SearchBody("paris", "all", "Comment"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(ResultList(ListHeading::Found, {kBob, kAnn, kCarl}, kOpenLook)));
}

TEST_F(ReadActions, SearchSortedByNameFoldsLetterCase) {
  CgiResult result = Post(SearchBody("paris"));
  EXPECT_EQ(result.status, 0);
  std::string rows =
      Row(kAnn, RowLink::Plain) + Row(kBob, RowLink::Plain) + Row(kCarl, RowLink::Plain);
  EXPECT_NE(result.page.find("cellspacing=\"%1\">\n" + rows + "</table>\n"), std::string::npos)
      << result.page;
}

TEST_F(ReadActions, SearchWithoutResultShowsNotFound) {
  CgiResult result = Post(SearchBody("nobody"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(NotFound(kOpenLook)));
}

TEST_F(ReadActions, DisplayListsEveryLiveEntryByNameUnderTheListHeading) {
  CgiResult result = Get("act=display");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(ResultList(ListHeading::Everyone, {kAnn, kBob, kCarl}, kOpenLook)));
}

TEST_F(ReadActions, ProfileFindsTheNameWhateverItsCaseAndSpacing) {
  CgiResult result = Get("keyword=carl++DIAZ&act=profile");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(kProfileFound + EntryForm(kCarl, Posts::Change, kOpenLook, "carl DIAZ")));
}

TEST_F(ReadActions, ProfileOfAnUnknownOrDeletedNameShowsNotFound) {
  for (const char* query :
       {"keyword=Dan&act=profile", "keyword=Zed+Paris&act=profile", "keyword=Ann&act=profile"}) {
    CgiResult result = Get(query);
    EXPECT_EQ(result.status, 0) << query;
    EXPECT_EQ(result.page, Page(NotFound(kOpenLook))) << query;
  }
}

TEST_F(ReadActions, EmptyNameInAProfileEndsWithTheNameRequiredPage) {
  CgiResult result = Get("keyword=&act=profile");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page, FrameStart(kSite) + Required("Name") + SearchForm(kOpenLook));
}

TEST(Display, OneLiveEntryShowsItsFormNotTheList) {
  Installation site(SiteSettings());
  site.WriteRecords(Records({DeletedLine(kAnn), Line(kCarl)}));
  CgiResult result = RunAt(site, CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 0);
  // The delete form holds the entry's name, not the action item.
  EXPECT_EQ(result.page, Page(kOneFound + EntryForm(kCarl, Posts::Change, kOpenLook, kCarl.name)));
}

TEST(Display, NoLiveEntryShowsNotFound) {
  for (const std::string& records : {Records({}), Records({DeletedLine(kAnn)})}) {
    Installation site(SiteSettings());
    site.WriteRecords(records);
    CgiResult result = RunAt(site, CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, Page(NotFound(kOpenLook)));
  }
}

TEST(Profile, NameSharedByTwoLiveEntriesShowsNotFound) {
  Entry twin = kCarl;
  twin.name = "carl  diaz";
  Installation site(SiteSettings());
  site.WriteRecords(Records({Line(kCarl), Line(twin)}));
  CgiResult result = RunAt(site, CgiRequest::Get("keyword=Carl+Diaz&act=profile"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(NotFound(kOpenLook)));
}

// A site with a search password: results carry the password in a small POST
// form in place of a link, and every read action asks for the password.
class GuardedReads : public ReadActions {
 protected:
  GuardedReads() { site_.WriteSettings(SiteSettings(kPasswordsGuarded)); }
};

TEST_F(GuardedReads, SearchRowsCarryThePasswordInAPostForm) {
  const std::string password = "seek";
  CgiResult result = Post(SearchBody("paris", "all", "Name", &password));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(ResultList(ListHeading::Found, {kAnn, kBob, kCarl}, kGuardedLook)));
  EXPECT_EQ(result.page.find("password=seek"), std::string::npos);
}

TEST_F(GuardedReads, DisplayTakesThePasswordFromTheFirstItem) {
  CgiResult result = Get("password=SEEK&act=display");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(ResultList(ListHeading::Everyone, {kAnn, kBob, kCarl}, kGuardedLook)));
}

// An empty keyword lists every entry like the display action, but the
// password is still the search form's fourth item.
TEST_F(GuardedReads, EmptyKeywordListsEverythingUnderTheSearchPassword) {
  const std::string password = "seek";
  CgiResult result = Post(SearchBody("", "Comment", "Comment", &password));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(ResultList(ListHeading::Everyone, {kBob, kAnn, kCarl}, kGuardedLook)));
}

TEST_F(GuardedReads, EmptyKeywordInTheNameFieldEndsWithTheNameRequiredPage) {
  const std::string password = "seek";
  CgiResult result = Post(SearchBody("", "Name", "Name", &password));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page, FrameStart(kSite) + Required("Name") + SearchForm(kGuardedLook));
}

TEST_F(GuardedReads, ProfileOpensFromTheRowForm) {
  // The row form posts keyword, password and act, as the link would.
  CgiResult result = Post("keyword=Ann+Lee&password=seek&act=profile");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(kProfileFound + EntryForm(kAnn, Posts::Change, kGuardedLook, "Ann Lee")));
}

TEST_F(GuardedReads, MasterPasswordOpensASearch) {
  const std::string password = "boss";
  CgiResult result = Post(SearchBody("spring", "all", "Name", &password));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(kOneFound + EntryForm(kCarl, Posts::Change, kGuardedLook, kCarl.name)));
}

TEST_F(GuardedReads, WrongPasswordOfEveryReadActionShowsThePasswordRequiredPage) {
  const std::string wrong = "peek";
  const struct {
    const char* what;
    CgiRequest request;
  } cases[] = {
      {"search", CgiRequest::Post(SearchBody("paris", "all", "Name", &wrong))},
      {"search without password", CgiRequest::Post(SearchBody("paris"))},
      {"display", CgiRequest::Get("act=display")},
      {"profile", CgiRequest::Post("keyword=Ann+Lee&password=peek&act=profile")},
      {"profile by name form", CgiRequest::Post(NameBody("Ann Lee", "profile", &wrong))},
  };
  for (const auto& c : cases) {
    CgiResult result = RunAt(site_, c.request);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.page, Page(Required("Password") + SearchForm(kGuardedLook))) << c.what;
  }
}

}  // namespace
}  // namespace webdir::testing::actions
