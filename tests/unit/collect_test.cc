// The scan behind every lookup: which lines reach the match list, with which
// numbers, how many, and what an empty text does.
#include "lookup/collect.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace webdir {
namespace {

using Lines = std::vector<int32_t>;

// Name 12, City 12, Note 20, time stamp 11, password 8.
Settings MakeSettings(int maxMatches) {
  Settings s;
  s.fieldCount = 5;
  s.fieldWidths = {12, 12, 20, 11, 8};
  s.fieldNames = {"Name", "City", "Note", "Date", "Password"};
  s.maxMatches = maxMatches;
  return s;
}

std::string Line(const RecordLayout& layout, const std::vector<std::string>& values) {
  std::string line;
  for (int i = 0; i < layout.fieldCount; ++i) {
    std::string text = static_cast<size_t>(i) < values.size() ? values[i] : "";
    line +=
        text + '\x01' + std::string(static_cast<size_t>(layout.width[i]) - 1 - text.size(), ' ');
  }
  return line;
}

class CollectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "collect_XXXXXX";
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    path_ = dir_ + "/dir.dat";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A record file of the header line and one line per entry; an entry
  // written as "-Name" is stored and then marked deleted.
  void Write(const std::vector<std::vector<std::string>>& entries) {
    RecordLayout layout = RecordLayout::From(settings_);
    std::ofstream out(path_, std::ios::binary);
    std::tm now{};
    out << BuildHeaderLine(settings_, layout, now) << "\r\n";
    for (std::vector<std::string> entry : entries) {
      bool deleted = !entry.empty() && !entry[0].empty() && entry[0][0] == '-';
      if (deleted) entry[0].erase(0, 1);
      std::string line = Line(layout, entry);
      if (deleted) line[0] = '\x01';
      out << line << "\r\n";
    }
    out.close();
    file_ = std::make_unique<RecordFile>(path_, layout);
    ASSERT_TRUE(file_->File().OpenOrCreate(path_));
    file_->SetLineCount(static_cast<int64_t>(entries.size()) + 1);
  }

  CollectResult Collect(std::string_view text, int field, RequestMode mode = RequestMode::Search) {
    return CollectMatches(*file_, settings_, mode, text, field, list_);
  }

  Settings settings_ = MakeSettings(100);
  std::string dir_;
  std::string path_;
  std::unique_ptr<RecordFile> file_;
  MatchList list_;
};

TEST_F(CollectTest, CollectsMatchingLinesInFileOrderByLineNumber) {
  Write({{"Ann", "Oslo"}, {"Bob", "Rome"}, {"Cy", "Oslo"}, {"Dee", "Paris", "oslo trip"}});
  EXPECT_EQ(Collect("oslo", -1), CollectResult::Done);
  EXPECT_EQ(list_.matches, (Lines{1, 3, 4}));
  EXPECT_FALSE(list_.listAll);
  EXPECT_EQ(list_.keywords[0], "oslo");
}

TEST_F(CollectTest, FieldSelectorLimitsTheSearch) {
  Write({{"Ann", "Oslo"}, {"Oslo Bob", "Rome"}, {"Dee", "Paris", "oslo trip"}});
  Collect("oslo", 1);
  EXPECT_EQ(list_.matches, (Lines{1}));
  list_.matches.clear();
  Collect("oslo", 2);
  EXPECT_EQ(list_.matches, (Lines{3}));
}

TEST_F(CollectTest, MaxMatchesLimitsTheListInAll) {
  Write({{"Ann", "Oslo"},
         {"Bob", "Rome"},
         {"Cy", "Oslo"},
         {"Dee", "Oslo"},
         {"Eve", "Rome"},
         {"Fay", "Oslo"},
         {"Gus", "Oslo"}});
  settings_.maxMatches = 0;
  Collect("oslo", -1);
  EXPECT_EQ(list_.matches, Lines{});

  settings_.maxMatches = 3;
  Collect("oslo", -1);
  EXPECT_EQ(list_.matches, (Lines{1, 3, 4}));

  // With one match already in the list only two more are taken.
  list_.matches = {5};
  Collect("oslo", -1);
  EXPECT_EQ(list_.matches, (Lines{5, 1, 3}));

  // A list already at the limit takes nothing.
  list_.matches = {5, 2, 7};
  Collect("oslo", -1);
  EXPECT_EQ(list_.matches, (Lines{5, 2, 7}));
}

TEST_F(CollectTest, SecondCallAppendsAfterTheFirst) {
  Write({{"Ann", "Oslo"}, {"Bob", "Rome"}, {"Cy", "Oslo"}});
  Collect("rome", -1);
  Collect("oslo", -1);
  EXPECT_EQ(list_.matches, (Lines{2, 1, 3}));
  EXPECT_EQ(list_.keywords[0], "oslo");
}

TEST_F(CollectTest, DeletedLinesAreSkippedAndKeepTheirNumbers) {
  // Line 2 is deleted; its rest still holds the keyword.
  Write({{"Ann", "Oslo"}, {"-Bob", "Oslo"}, {"Cy", "Oslo"}, {"-Dee", "Oslo"}, {"Eve", "Oslo"}});
  Collect("oslo", -1);
  EXPECT_EQ(list_.matches, (Lines{1, 3, 5}));
}

TEST_F(CollectTest, EntryWithAnEmptyNameIsNeverMatched) {
  // Its slot starts with the field end mark, the same byte as the deleted mark.
  Write({{"", "Oslo"}, {"Ann", "Oslo"}});
  Collect("oslo", -1);
  EXPECT_EQ(list_.matches, (Lines{2}));
  list_.matches.clear();
  Collect("oslo", 1);
  EXPECT_EQ(list_.matches, (Lines{2}));
}

TEST_F(CollectTest, HeaderLineIsNeverAnEntry) {
  // Every slot of the header line holds "0".
  Write({{"Ann", "0"}});
  Collect("0", -1);
  EXPECT_EQ(list_.matches, (Lines{1}));
}

TEST_F(CollectTest, FileWithoutEntriesGivesNoMatches) {
  Write({});
  list_.matches = {3};
  Collect("ann", -1);
  EXPECT_EQ(list_.matches, (Lines{3}));
}

TEST_F(CollectTest, EmptyTextListsAllExceptInTheNameField) {
  Write({{"Ann", "Oslo"}});
  list_.matches = {1};
  EXPECT_EQ(Collect("", -1), CollectResult::Done);
  EXPECT_TRUE(list_.listAll);
  EXPECT_EQ(list_.matches, (Lines{1}));

  list_.listAll = false;
  EXPECT_EQ(Collect("", 2), CollectResult::Done);
  EXPECT_TRUE(list_.listAll);

  list_.listAll = false;
  for (RequestMode mode : {RequestMode::Search, RequestMode::Profile, RequestMode::Add}) {
    EXPECT_EQ(Collect("", 0, mode), CollectResult::NameRequired);
    EXPECT_FALSE(list_.listAll);
    EXPECT_EQ(list_.matches, (Lines{1}));
  }
}

TEST_F(CollectTest, BlanksAndTabsAloneMatchNothingAndDoNotListAll) {
  Write({{"Ann", "Oslo"}, {"Bob", "Rome"}});
  EXPECT_EQ(Collect(" \t  \t", -1), CollectResult::Done);
  EXPECT_EQ(list_.matches, Lines{});
  EXPECT_FALSE(list_.listAll);
  // In the name field the squeezed text is one empty keyword, which never
  // compares equal.
  EXPECT_EQ(Collect("   ", 0), CollectResult::Done);
  EXPECT_EQ(list_.matches, Lines{});
  EXPECT_FALSE(list_.listAll);
}

TEST_F(CollectTest, NameFieldGivesANameLookupOrOneKeyword) {
  Write({{"Ann Lee", "Oslo"},
         {"Ann  Lee-2", "Rome"},
         {"Ann Leeds", "Paris"},
         {"ann lee", "Bonn"},
         {"Bob", "Ann Lee"}});
  Collect("ann  lee", 0, RequestMode::Profile);
  EXPECT_EQ(list_.matches, (Lines{1, 4}));

  list_.matches.clear();
  Collect("Ann Lee", 0, RequestMode::Add);
  EXPECT_EQ(list_.matches, (Lines{1, 2, 4}));

  // A search in the name field looks for the whole squeezed text in it, as
  // it is stored (the doubled blank of line 2 stays).
  list_.matches.clear();
  Collect(" ann   lee ", 0, RequestMode::Search);
  EXPECT_EQ(list_.matches, (Lines{1, 3, 4}));
}

}  // namespace
}  // namespace webdir
