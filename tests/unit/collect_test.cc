// The scan behind every lookup: which lines reach the match list, with which
// numbers, how many, and what an empty text does.
#include "lookup/collect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lookup/fold_case.h"
#include "support/fixtures.h"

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
  return testing::RecordText(layout.width, static_cast<size_t>(layout.fieldCount), values);
}

// A stored name, with a blank or two around it or in another case, as a
// user might type it.
std::string ReadFirstField(const RecordFile& file, int line) {
  EntryRecord record;
  EXPECT_TRUE(file.ReadRecord(line, &record).ok());
  std::string name(record.GetField(file.Layout(), 0));
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  return " " + name + "  ";
}

class CollectTest : public ::testing::Test {
 protected:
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
    ASSERT_TRUE(file_->OpenAsItIs(true).ok());
  }

  CollectResult Collect(std::string_view text, int field, RequestMode mode = RequestMode::Search) {
    return CollectMatches(*file_, settings_, mode, text, field, list_);
  }

  Settings settings_ = MakeSettings(100);
  testing::TempFolder dir_{"collect"};
  std::string path_ = dir_.File("dir.dat");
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

// maxMatches limits a keyword search, never a name lookup: an action on a
// name must see every entry that bears it.
TEST_F(CollectTest, NameLookupsSeeEveryEntryWhateverMaxMatches) {
  Write({{"Ann", "Oslo"}, {"Bob", "Rome"}, {"ann", "Oslo"}, {"Ann-1", "Oslo"}, {" Ann ", "x"}});
  const struct {
    RequestMode mode;
    Lines expected;
  } cases[] = {
      {RequestMode::Profile, {1, 3, 5}},
      {RequestMode::Change, {1, 3, 5}},
      {RequestMode::Delete, {1, 3, 5}},
      {RequestMode::Add, {1, 3, 4, 5}},  // numbered names count for an add
  };
  for (int most : {0, 1, 2}) {
    settings_.maxMatches = most;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(most) + " " + std::to_string(static_cast<int>(c.mode)));
      list_ = MatchList();
      EXPECT_EQ(Collect("Ann", 0, c.mode), CollectResult::Done);
      EXPECT_EQ(list_.matches, c.expected);
    }
    // A search in the name field is a keyword search, and limited.
    list_ = MatchList();
    Collect("Ann", 0, RequestMode::Search);
    EXPECT_EQ(list_.matches.size(), static_cast<size_t>(most));
  }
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

// The scan may turn lines away early, but never other lines than the ones
// the match itself refuses: over random lines and keywords made of the
// pieces of `alphabet`, the matches are exactly the live lines that the
// matcher of `foldCase` accepts. Returns how many matched lines the ASCII
// matcher would have refused.
int ExpectScanAgreesWithMatcher(FoldCase foldCase, const std::vector<std::string>& alphabet,
                                size_t keywordBytes, uint32_t seed) {
  Settings s;
  s.fieldCount = 5;
  s.fieldWidths = {24, 12, 60, 11, 8};
  s.maxMatches = 1 << 30;
  s.options.foldCase = foldCase;
  RecordLayout layout = RecordLayout::From(s);
  std::mt19937 random(seed);
  auto pick = [&](size_t most) {
    const size_t pieces = std::uniform_int_distribution<size_t>(0, most)(random);
    std::string text;
    for (size_t k = 0; k < pieces; ++k) {
      const std::string& piece = alphabet[random() % alphabet.size()];
      if (text.size() + piece.size() <= most) text += piece;
    }
    return text;
  };

  const testing::TempFolder dir("collect_random");
  const std::string path = dir.File("dir.dat");
  const int entries = 400;
  {
    std::ofstream out(path, std::ios::binary);
    out << BuildHeaderLine(s, layout, std::tm{}) << "\r\n";
    for (int i = 0; i < entries; ++i) {
      std::string line;
      for (int f = 0; f < layout.fieldCount; ++f) {
        std::string text = pick(static_cast<size_t>(layout.width[f]) - 1);
        for (char& c : text) {
          if (c == '\x01') c = '\x02';  // a field's text holds no mark
        }
        if (f == 0 && random() % 4 == 0) text = text.substr(0, 5) + "-" + std::to_string(i % 7);
        if (f == 0 && random() % 4 == 0) text = "  " + text.substr(0, 20);
        line += testing::Slot(text, static_cast<size_t>(layout.width[f]));
      }
      if (random() % 10 == 0) line[0] = '\x01';
      out << line << "\r\n";
    }
  }
  RecordFile file(path, layout);
  EXPECT_TRUE(file.OpenAsItIs(true).ok());

  const bool unicode = foldCase == FoldCase::Unicode;
  int totalMatches = 0;
  int nameMatches = 0;
  int foldedOnly = 0;
  const RequestMode modes[] = {RequestMode::Search, RequestMode::Add, RequestMode::Profile,
                               RequestMode::Change, RequestMode::Delete};
  for (int round = 0; round < 600; ++round) {
    // Keyword texts of one to three short words, sometimes quoted; every
    // field selector from -1 to the last field.
    std::string text;
    int words = 1 + static_cast<int>(random() % 3);
    for (int w = 0; w < words; ++w) {
      std::string word = pick(keywordBytes);
      if (word.empty()) word = "a";
      text += (random() % 5 == 0 ? "\"" + word + "\"" : word) + " ";
    }
    int field = static_cast<int>(random() % 6) - 1;
    RequestMode mode = modes[random() % std::size(modes)];
    if (round % 3 == 0) {
      // A name lookup of a stored name (under Unicode folding, every other
      // one folded: other bytes, often another length).
      text = ReadFirstField(file, 1 + static_cast<int>(random() % entries));
      if (unicode && round % 2 == 0) text = CaseFolded(text);
      field = 0;
    }
    SCOPED_TRACE(::testing::PrintToString(text) + " field " + std::to_string(field));

    MatchList list;
    if (CollectMatches(file, s, mode, text, field, list) != CollectResult::Done) continue;
    std::vector<int32_t> expected;
    KeywordList keywords;
    const int count = ParseKeywords(text, field == 0, mode, keywords);
    KeywordList folded = keywords;
    FoldKeywords(folded, count);
    std::string scratch;
    std::string foldScratch;
    for (int32_t n = 1; n <= entries; ++n) {
      EntryRecord record;
      const Status read = file.ReadRecord(n, &record);
      EXPECT_TRUE(read.ok()) << read.Describe();
      if (!record.IsLive()) continue;
      const bool asciiMatch = MatchRecord(record.Text(), layout, keywords, count, field);
      const bool match = unicode ? MatchRecordFolded(record.Text(), layout, folded, count, field,
                                                     scratch, foldScratch)
                                 : asciiMatch;
      if (match) expected.push_back(n);
      if (match && !asciiMatch) ++foldedOnly;
    }
    EXPECT_EQ(list.matches, expected);
    if (list.matches != expected) break;
    totalMatches += static_cast<int>(expected.size());
    if (field == 0 && mode != RequestMode::Search) nameMatches += static_cast<int>(expected.size());
  }
  // The cases must not be vacuous.
  EXPECT_GT(totalMatches, 1000);
  EXPECT_GT(nameMatches, 100);
  return foldedOnly;
}

TEST(CollectMatchesAgreesWithMatchRecord, OverRandomLinesAndKeywords) {
  // Letters in both cases, bytes one case bit apart from letters or marks,
  // and bytes from 0x80 up.
  std::vector<std::string> alphabet;
  for (char c : std::string("aAbBzZ -@`[{!\x01\x02\xC1\xE1")) alphabet.emplace_back(1, c);
  EXPECT_EQ(ExpectScanAgreesWithMatcher(FoldCase::Ascii, alphabet, 3, 20240305), 0);
}

// Under Unicode folding the scan looks for the plain runs of the folded
// keywords in the unfolded lines, and lets a name's first byte from 0x80 up
// stand for a code point beyond ASCII: letters whose folding changes their
// bytes or their length, the ASCII letters that the Kelvin sign and the
// long s fold to, and bytes that are no character.
TEST(CollectMatchesAgreesWithMatchRecord, OverRandomLinesAndKeywordsFoldedByUnicode) {
  const std::vector<std::string> alphabet = {
      "a", "A", "k", "K", "s",      "S",      "z", " ", "-",    "é",    "É",   "σ",
      "Σ", "ς", "ß", "ẞ", "\u212A", "\u017F", "ж", "Ж", "\xC3", "\xA9", "\x02"};
  EXPECT_GT(ExpectScanAgreesWithMatcher(FoldCase::Unicode, alphabet, 6, 20240306), 200);
}

}  // namespace
}  // namespace webdir
