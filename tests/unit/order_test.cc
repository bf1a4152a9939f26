// Ordering the matches of a search by one field, and numbering the name of a
// new entry whose name other entries already bear.
#include "lookup/order.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "entry/stored_entry.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

using Lines = std::vector<int32_t>;

// Name 20, City 12, time stamp 11, password 6.
Settings MakeSettings() {
  Settings s;
  s.fieldCount = 4;
  s.fieldWidths = {20, 12, 11, 6};
  return s;
}

using testing::Slot;

class OrderTest : public ::testing::Test {
 protected:
  // Line i (from 1) holds name names[i-1] and city cities[i-1].
  void Write(const std::vector<std::string>& names, const std::vector<std::string>& cities = {},
             const std::vector<std::string>& stamps = {}) {
    std::string bytes = BuildHeaderLine(settings_, layout_, std::tm{}) + "\r\n";
    bytes.reserve(bytes.size() * (names.size() + 1));
    for (size_t i = 0; i < names.size(); ++i) {
      const auto width = [this](int k) { return static_cast<size_t>(layout_.width[k]); };
      bytes += Slot(names[i], width(0)) + Slot(i < cities.size() ? cities[i] : "", width(1)) +
               Slot(i < stamps.size() ? stamps[i] : "01/01/2024", width(2)) + Slot("", width(3)) +
               "\r\n";
    }
    std::ofstream(path_, std::ios::binary) << bytes;
    file_ = std::make_unique<RecordFile>(path_, layout_);
    ASSERT_TRUE(file_->OpenAsItIs(true).ok());
  }

  Lines Sorted(Lines matches, int field) {
    SortMatches(*file_, field, matches);
    return matches;
  }

  Settings settings_ = MakeSettings();
  RecordLayout layout_ = RecordLayout::From(settings_);
  testing::TempFolder dir_{"order"};
  std::string path_ = dir_.File("dir.dat");
  std::unique_ptr<RecordFile> file_;
};

TEST_F(OrderTest, SortsByTheFieldIgnoringLetterCase) {
  Write({"l1", "l2", "l3", "l4", "l5", "l6", "l7"},
        {"zeta", "alpha", "x", "beta", "x", "x", "Alpha"});
  EXPECT_EQ(Sorted({4, 7, 2}, 1), (Lines{2, 7, 4}));
  EXPECT_EQ(Sorted({7, 4, 1, 2}, 1), (Lines{2, 7, 4, 1}));
}

TEST_F(OrderTest, EqualValuesGoByTheirLineNumbersAsText) {
  std::vector<std::string> names(120, "Same");
  Write(names);
  EXPECT_EQ(Sorted({9, 10, 100}, 0), (Lines{10, 100, 9}));
  EXPECT_EQ(Sorted({9, 11, 100, 10, 1}, 0), (Lines{1, 10, 100, 11, 9}));
  // Letter case alone does not part equal values either.
  names[9] = "SAME";
  Write(names);
  EXPECT_EQ(Sorted({9, 10, 100}, 0), (Lines{10, 100, 9}));
}

TEST_F(OrderTest, EmptyFieldOnEveryLineOrdersByNumberAsText) {
  Write(std::vector<std::string>(25, "x"));
  EXPECT_EQ(Sorted({3, 20, 12, 2}, 1), (Lines{12, 2, 20, 3}));
}

TEST_F(OrderTest, ValuesAlikeInTheirFirstSixteenBytesGoByTheRest) {
  // Name slot of 20: texts of up to 19 bytes that share their first sixteen.
  std::vector<std::string> names(12, "other");
  names[0] = "abcdefghijklmnopqz";
  names[1] = "ABCDEFGHIJKLMNOPQA";
  names[2] = "abcdefghijklmnop";
  names[3] = "abcdefghijklmnopq";
  names[4] = "abcdefghijklmnopqz";
  names[5] = "abcdefghijklmnop  x";
  names[6] = "ABCDEFGHIJKLMNOP";
  names[9] = "abcdefghijklmnopqz";
  Write(names);
  // After the sixteen: padding, then "  x", "q", "qa", "qz"; equal texts by
  // their line numbers as text.
  EXPECT_EQ(Sorted({5, 10, 1, 2, 3, 4, 6, 7, 8}, 0), (Lines{3, 7, 6, 4, 2, 1, 10, 5, 8}));
  EXPECT_EQ(Sorted({7, 3}, 0), (Lines{3, 7}));
}

TEST_F(OrderTest, ListOfOneOrNoneIsLeftAlone) {
  Write({"a", "b", "c"});
  EXPECT_EQ(Sorted({3}, 0), (Lines{3}));
  EXPECT_EQ(Sorted({}, 0), Lines{});
}

TEST_F(OrderTest, PaddingPutsAValueBeforeLongerOnesButAfterLowBytes) {
  Write({"1", "2", "3", "4", "5"}, {"abc", "ab", "ab\t", "ab\x02x", "ab x"});
  EXPECT_EQ(Sorted({1, 2, 3, 4, 5}, 1), (Lines{4, 3, 2, 5, 1}));
}

TEST_F(OrderTest, CapitalsCountAsSmallLettersAndBytesAreUnsigned) {
  // Folded to small letters, 'B' sorts after '_' (0x5F); 0xE9 after 'z'.
  Write({"1", "2", "3", "4", "5", "6"}, {"B", "_", "\xE9", "z", "a", "Zed"});
  EXPECT_EQ(Sorted({1, 2, 3, 4, 5, 6}, 1), (Lines{2, 5, 1, 4, 6, 3}));
}

TEST_F(OrderTest, NarrowFieldSortsLikeAWideOne) {
  // The time stamp slot: rows of 11 + 5 bytes.
  std::vector<std::string> names(120, "x");
  std::vector<std::string> stamps(120, "01/01/2024");
  stamps[4] = "12/31/1999";
  stamps[6] = "01/01/2023";
  stamps[7] = "01/01/202";
  Write(names, {}, stamps);
  EXPECT_EQ(Sorted({12, 5, 3, 100, 7, 1, 8}, 2), (Lines{8, 7, 1, 100, 12, 3, 5}));
}

TEST_F(OrderTest, SortsMoreThanAHundredThousandLinesAndMapsThemBack) {
  const int32_t last = 100010;
  std::vector<std::string> names(static_cast<size_t>(last), "x");
  std::vector<std::string> cities(static_cast<size_t>(last));
  char number[16];
  for (int32_t i = 1; i <= last; ++i) {
    std::snprintf(number, sizeof number, "%06d", last - i);  // descending with the line
    cities[static_cast<size_t>(i - 1)] = number;
  }
  const Lines ties = {1, 9, 10000, 99999, 100000, 100001, 100010};
  for (int32_t line : ties) names[static_cast<size_t>(line - 1)] = "tie";
  Write(names, cities);

  Lines all(static_cast<size_t>(last));
  for (int32_t i = 0; i < last; ++i) all[static_cast<size_t>(i)] = i + 1;
  Lines sorted = Sorted(all, 1);
  ASSERT_EQ(sorted.size(), all.size());
  for (int32_t j = 0; j < last; ++j) ASSERT_EQ(sorted[static_cast<size_t>(j)], last - j) << j;

  // Ties beyond five digits still go by the whole number as text.
  EXPECT_EQ(Sorted(ties, 0), (Lines{1, 10000, 100000, 100001, 100010, 9, 99999}));
}

TEST(StripNumberSuffix, WorksOnACopy) {
  struct Case {
    std::string name;
    int number;
    std::string rest;
  };
  const Case cases[] = {
      {"2001", 0, "2001"}, {"Bob-12", 12, "Bob"}, {"Bob--3", 3, "Bob-"},
      {"", 0, ""},         {"-5", 5, ""},         {"Bob-", 0, "Bob-"},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(StripNumberSuffix(c.name, '-', text), c.number) << c.name;
    EXPECT_EQ(text, c.rest) << c.name;
  }
}

TEST_F(OrderTest, NumberDuplicateNameTakesTheSmallestFreeNumber) {
  struct Case {
    std::vector<std::string> stored;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {{"Ann"}, "Ann", "Ann-1"},
      {{"Ann", "Ann-1"}, "Ann", "Ann-2"},
      {{"Ann", "Ann-2"}, "Ann", "Ann-1"},
      {{"Ann-1"}, "Ann", "Ann"},
      {{"Ann-1", "Ann-2"}, "Ann", "Ann"},
      {{"Ann", "ann", "Ann-1"}, "Ann", "Ann-3"},  // two plain names pass over 2
      {{"Ann-2", "Ann-1", "Ann"}, "Ann", "Ann-3"},
      {{"Ann", "Ann-1", "Ann-2", "Ann-5"}, "Ann", "Ann-3"},
      {{"Ann", "Ann-01"}, "Ann", "Ann-2"},
      {{"ann"}, "ANN", "ANN-1"},  // the submitted name is what gets the number
      {{"Ann  Lee", "Ann Lee-1"}, "Ann Lee", "Ann Lee-2"},
      {{"Ann"}, "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO-1"},  // 19 bytes cut to 15
      {{"Ann"}, "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO-1"},
      {{"Ann"}, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.stored) + " + " + c.name);
    Write(c.stored);
    Lines matches;
    for (size_t i = 0; i < c.stored.size(); ++i) matches.push_back(static_cast<int32_t>(i + 1));
    EXPECT_EQ(NumberDuplicateName(*file_, settings_, matches, c.name), c.expected);
  }
}

// The number never gives a name that a live entry bears: a long name that
// an earlier add numbered is cut further, and where nothing of the name is
// left to cut, the number grows.
TEST_F(OrderTest, NumberedNameIsNeverOneAnEntryBears) {
  Write({"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO-1"});
  EXPECT_EQ(NumberDuplicateName(*file_, settings_, {1}, "ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMN-1");
  Write({"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO-1", "abcdefghijklmn-1"});
  EXPECT_EQ(NumberDuplicateName(*file_, settings_, {1}, "ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLM-1");
  // A cut never splits a character.
  Write({"ABCDEFGHIJKLMN\xC3\xA9XYZ"});
  EXPECT_EQ(NumberDuplicateName(*file_, settings_, {1}, "ABCDEFGHIJKLMN\xC3\xA9XYZ"),
            "ABCDEFGHIJKLMN-1");

  // A name slot of three bytes holds "-1" and no name beside it.
  settings_.fieldWidths = {3, 12, 11, 6};
  layout_ = RecordLayout::From(settings_);
  Write({"ab", "-1"});
  EXPECT_EQ(NumberDuplicateName(*file_, settings_, {1}, "ab"), "-2");
}

TEST_F(OrderTest, NumberedNameAlwaysFitsTheNameSlot) {
  // "Ann" and "Ann-1" to "Ann-999": the next number has four digits.
  std::vector<std::string> names = {"Ann"};
  for (int k = 1; k < 1000; ++k) names.push_back("Ann-" + std::to_string(k));
  Write(names);
  Lines matches;
  for (size_t i = 0; i < names.size(); ++i) matches.push_back(static_cast<int32_t>(i + 1));
  EXPECT_EQ(NumberDuplicateName(*file_, settings_, matches, "Ann"), "Ann-1000");
  std::string longName = NumberDuplicateName(*file_, settings_, matches, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(longName, "ABCDEFGHIJKLMN-1000");

  // Stored, the name reads back whole.
  FormPairs pairs;
  pairs[0].value = longName;
  EntryRecord record = BuildRecord(pairs, settings_, layout_, std::tm{});
  EXPECT_EQ(record.GetField(layout_, 0), longName);

  // Three digits still fit beside fieldWidths[0]-5 bytes of the name.
  matches.resize(100);
  EXPECT_EQ(NumberDuplicateName(*file_, settings_, matches, "ABCDEFGHIJKLMNOPQRS"),
            "ABCDEFGHIJKLMNO-100");
}

}  // namespace
}  // namespace webdir
