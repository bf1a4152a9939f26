// fold-case = unicode through the built program: searches, profiles,
// deletes and the add's numbering fold letters by Unicode simple case
// folding with the option, and only A to Z without it.
#include <gtest/gtest.h>

#include "actions_fixture.h"

namespace webdir::testing::actions {
namespace {

const Entry kMueller{"Müller", "mueller@example.de", "", "Grüße aus Köln", "01/02/2026", ""};
const Entry kSofia{"Σοφία", "sofia@example.gr", "", "καλημέρα", "02/03/2026", ""};
const Entry kJose{"José García", "jose@example.es", "", "STRAẞE 5", "02/04/2026", ""};
const Entry kAnn{"Ann", "ann@example.org", "", "tea", "02/05/2026", ""};

std::string FourEntries() {
  return Records({Line(kMueller), Line(kSofia), Line(kJose), Line(kAnn)});
}

std::string Settings(bool unicode) {
  return SiteSettings().Text() + (unicode ? "[Options]\nfold-case = unicode\n" : "");
}

// The page of a search that found `entries` (sorted by name).
std::string SearchPage(const std::vector<Entry>& entries) {
  if (entries.empty()) return Page(NotFound(kOpenLook));
  if (entries.size() == 1) {
    return Page(kOneFound + EntryForm(entries[0], Posts::Change, kOpenLook, entries[0].name));
  }
  return Page(ResultList(ListHeading::Found, entries, kOpenLook));
}

TEST(FoldCase, SearchFoldsByUnicodeOnlyWithTheOption) {
  struct Case {
    std::string keyword;
    std::string field;
    std::vector<Entry> unicode;  // found with the option
    std::vector<Entry> ascii;    // found without it
  };
  const std::vector<Case> cases = {
      {"MÜLLER", "all", {kMueller}, {}},
      {"ΚΑΛΗΜΈΡΑ", "Comment", {kSofia}, {}},
      {"jOSÉ", "Name", {kJose}, {}},
      {"straße grüsse", "all", {}, {}},  // ß is not "ss"
      {"straße", "all", {kJose}, {}},    // ẞ folds to ß, 3 bytes to 2
      {"ann köln", "all", {}, {}},
      {"KÖLN GRÜSSE", "all", {}, {}},
      {"köln GRÜ", "all", {kMueller}, {}},
      {"ANN", "all", {kAnn}, {kAnn}},
      {"a", "Name", {kAnn, kJose}, {kAnn, kJose}},
  };
  for (const bool unicode : {true, false}) {
    Installation site(Settings(unicode));
    site.WriteRecords(FourEntries());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.keyword + (unicode ? " (unicode)" : " (ascii)"));
      CgiResult result = PostAt(site, SearchBody(c.keyword, c.field));
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.page, SearchPage(unicode ? c.unicode : c.ascii));
    }
    EXPECT_EQ(site.ReadRecords(), FourEntries());
  }
}

TEST(FoldCase, ProfileAndDeleteFindTheNameFoldedByUnicodeOnlyWithTheOption) {
  for (const bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "unicode" : "ascii");
    Installation site(Settings(unicode));
    site.WriteRecords(FourEntries());
    CgiResult result = PostAt(site, NameBody("JOSÉ  GARCÍA", "profile"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, unicode ? Page(kProfileFound +
                                          EntryForm(kJose, Posts::Change, kOpenLook, "JOSÉ GARCÍA"))
                                   : Page(NotFound(kOpenLook)));

    result = PostAt(site, NameBody("ΣΟΦΊΑ", "delete"));
    EXPECT_EQ(result.status, 0);
    if (unicode) {
      EXPECT_EQ(result.page, Page(kDeleted + EntryForm(kSofia, Posts::Add, kOpenLook, "ΣΟΦΊΑ")));
      EXPECT_EQ(
          result.records,
          Records({Line(kMueller), DeletedLine(kSofia), Line(kJose), Line(kAnn)}, HeaderLine("1")));
    } else {
      EXPECT_EQ(result.page, Page(NotFound(kOpenLook)));
      EXPECT_EQ(result.records, FourEntries());
    }
  }
}

// With the option a new entry whose name folds to a stored one is numbered
// among its entries; without it the name is another one and is stored as
// it is.
TEST(FoldCase, AddNumbersANameThatFoldsToAStoredOneOnlyWithTheOption) {
  const Entry posted{"MÜLLER", "second@example.de", "", "", "", ""};
  for (const bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "unicode" : "ascii");
    Installation site(Settings(unicode));
    site.WriteRecords(FourEntries());
    CgiResult result = PostAt(site, EntryBody(posted, "add", false));
    EXPECT_EQ(result.status, 0);
    if (unicode) {
      const Entry stored{"MÜLLER-1", "second@example.de", "", "", kStamp, ""};
      EXPECT_EQ(result.page,
                Page(OneSameName("MÜLLER") + kSameNameTable + Row(kMueller, RowLink::Plain) +
                     "</table>\n<hr>" + EntryForm(stored, Posts::Change, kOpenLook, "MÜLLER-1")));
      EXPECT_EQ(result.records, FourEntries() + Line(stored));
      // The next one is numbered after both; a profile of the numbered name
      // finds it in any case.
      const Entry next{"müller-2", "third@example.de", "", "", kStamp, ""};
      result =
          PostAt(site, EntryBody({"müller", "third@example.de", "", "", "", ""}, "add", false));
      EXPECT_EQ(result.records, FourEntries() + Line(stored) + Line(next));
      result = PostAt(site, NameBody("Müller-1", "profile"));
      EXPECT_EQ(result.page,
                Page(kProfileFound + EntryForm(stored, Posts::Change, kOpenLook, "Müller-1")));
    } else {
      const Entry stored{"MÜLLER", "second@example.de", "", "", kStamp, ""};
      EXPECT_EQ(result.page, Page(kAdded + EntryForm(stored, Posts::Change, kOpenLook, "MÜLLER")));
      EXPECT_EQ(result.records, FourEntries() + Line(stored));
    }
  }
}

}  // namespace
}  // namespace webdir::testing::actions
