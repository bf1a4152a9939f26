// Keyword parsing, the consuming keyword scan over a record's fields, name
// lookups, and the number suffix of duplicate names.
#include "lookup/keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace webdir {
namespace {

// Runs keyword parsing, record matching and suffix cutting over tables of inputs and expected
// results. A search goes through Keywords, which returns the parsed words, while Matches skips the
// parser and hands MatchRecord a ready keyword list with a record built by Line under Layout's
// widths. NameMatches joins both halves: the count ParseKeywords returns for a mode goes straight
// to MatchRecord, where a negative one selects whole-name comparison instead of the keyword scan.
std::vector<std::string> Keywords(const std::string& text) {
  KeywordList list;
  int count = ParseKeywords(text, false, RequestMode::Search, list);
  return std::vector<std::string>(list.begin(), list.begin() + count);
}

// A quoted empty phrase counts as a keyword, but a stretch of nothing but white space between two
// spaces does not: "a \t\r\n b" gives two words. At most ten words are kept, so "eleven" and
// "twelve" are dropped.
TEST(ParseKeywords, SplitsAtSpacesAndKeepsQuotedPhrases) {
  using Words = std::vector<std::string>;
  const std::pair<std::string, Words> cases[] = {
      {"\"new york\" cafe", {"new york", "cafe"}},
      {"\"unclosed phrase", {"unclosed phrase"}},
      {"a\"b c", {"a\"b", "c"}},  // a quote inside a word belongs to it
      {"\"\"", {""}},
      {"   ", {}},
      {"", {}},
      {" \t alice \t\n", {"alice"}},
      {"a\tb c", {"a\tb", "c"}},  // only the space ends a word
      {"a   b", {"a", "b"}},
      {"a \t\r\n b", {"a", "b"}},
      {"\"x y\"z w", {"x y", "z", "w"}},
      {"\"a\" \"\" b", {"a", "", "b"}},
      {"a \"b c\"", {"a", "b c"}},
      {"one two three four five six seven eight nine ten eleven twelve",
       {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Keywords(text), expected);
  }
}

// In name mode the whole text becomes item 0, quotes included, with runs of blanks made one and
// those at the ends dropped. Only Search returns a real count, 1; the negative values tell
// MatchRecord which lookup is meant.
TEST(ParseKeywords, NameModeTakesTheSqueezedTextAndACountByMode) {
  const std::pair<RequestMode, int> cases[] = {
      {RequestMode::Search, 1},  {RequestMode::Add, -1},     {RequestMode::Change, -3},
      {RequestMode::Delete, -4}, {RequestMode::Profile, -5},
  };
  for (const auto& [mode, count] : cases) {
    KeywordList list;
    EXPECT_EQ(ParseKeywords("  Ann   \"Lee\"  ", true, mode, list), count);
    EXPECT_EQ(list[0], "Ann \"Lee\"");
  }
  KeywordList list;
  ParseKeywords("\tAnn ", true, RequestMode::Profile, list);
  EXPECT_EQ(list[0], "\tAnn");  // only blanks are squeezed
}

TEST(CompareNoCase, FoldsOnlySmallLettersToCapitals) {
  EXPECT_EQ(CompareNoCase('a', 'A'), 0);
  EXPECT_EQ(CompareNoCase('z', 'Z'), 0);
  EXPECT_EQ(CompareNoCase('Q', 'q'), 0);
  // These pairs lie 32 apart, just as 'a' and 'A' do ('{' is 0x7B, '[' is 0x5B), so a fold that
  // merely cleared that bit would wrongly make them equal.
  EXPECT_NE(CompareNoCase('{', '['), 0);
  EXPECT_NE(CompareNoCase('`', '@'), 0);
  EXPECT_NE(CompareNoCase('\xE9', '\xC9'), 0);
  EXPECT_LT(CompareNoCase('a', 'b'), 0);
  EXPECT_GT(CompareNoCase('b', 'A'), 0);
  EXPECT_LT(CompareNoCase('\x80', 'a'), 0);  // bytes are taken as signed
}

// Name 12, City 12, Note 20, time stamp 11, password 8.
RecordLayout Layout() {
  Settings s;
  s.fieldCount = 5;
  s.fieldWidths = {12, 12, 20, 11, 8};
  return RecordLayout::From(s);
}

std::string Line(const std::vector<std::string>& values) {
  RecordLayout layout = Layout();
  return testing::RecordText(layout.width, static_cast<size_t>(layout.fieldCount), values);
}

// Keywords reach the scan unparsed, so an empty one or one with a trailing blank can be tried. A
// field of -1 searches every field but the last; otherwise it is an index from 0.
bool Matches(const std::vector<std::string>& keywords, const std::vector<std::string>& fields,
             int field = -1) {
  KeywordList list;
  for (size_t i = 0; i < keywords.size(); ++i) list[i] = keywords[i];
  return MatchRecord(Line(fields), Layout(), list, static_cast<int>(keywords.size()), field);
}

TEST(MatchRecord, KeywordScanConsumesTheBytesItMatched) {
  struct Case {
    std::vector<std::string> keywords;
    std::vector<std::string> fields;
    int field;
    bool expected;
  };
  // Every keyword must be found, each in bytes of its own. In "abc", "ab" uses up the first two
  // bytes and leaves "c", so "bc" fails; "abc bc" holds a second one. With "a" listed before "ab",
  // "a" wins at the start of "ab a" and "ab" is never found. An empty keyword is never found and
  // so fails the whole record, as does an empty list.
  const Case cases[] = {
      {{"ab", "bc"}, {"", "", "abc"}, -1, false},
      {{"ab", "bc"}, {"", "", "abc bc"}, -1, true},
      {{"x", "x"}, {"", "", "x"}, -1, false},
      {{"x", "x"}, {"", "", "xx"}, -1, true},
      {{"x", "x"}, {"x", "", "x"}, -1, true},  // found flags carry over to the next field
      {{"ab", "a"}, {"", "", "ab a"}, -1, true},
      {{"a", "ab"}, {"", "", "ab a"}, -1, false},  // at one position the earlier keyword wins
      {{"cafe"}, {"", "", "Caf"}, -1, false},
      {{"Lee "}, {"Lee"}, -1, false},  // the padding after the mark is no text
      {{"bc"}, {"ab", "cd"}, -1, false},
      {{""}, {"Ann", "", "anything"}, -1, false},
      {{"ann", ""}, {"Ann"}, -1, false},
      {{}, {"Ann"}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keywords) + " in " +
                 ::testing::PrintToString(c.fields));
    EXPECT_EQ(Matches(c.keywords, c.fields, c.field), c.expected);
  }
}

TEST(MatchRecord, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(Matches({"Smith"}, {"SMITH"}));
  EXPECT_TRUE(Matches({"smith"}, {"", "", "Ms. sMiTh"}));
  EXPECT_FALSE(Matches({"\xE9"}, {"\xC9"}));
  // Only the 't' needs folding here; the bytes around it are equal as they stand.
  EXPECT_TRUE(Matches({"\xE9t\xE9"}, {"\xE9T\xE9"}));
  EXPECT_FALSE(Matches({"["}, {"{"}));
}

TEST(MatchRecord, SearchesTheChosenFieldsAndNeverTheLast) {
  std::vector<std::string> fields = {"Alice", "Oslo", "from Paris", "03/05/2024", "secret"};
  EXPECT_TRUE(Matches({"alice", "paris"}, fields));
  EXPECT_TRUE(Matches({"2024"}, fields));  // the time stamp is searched
  EXPECT_FALSE(Matches({"secret"}, fields));
  // One keyword that occurs only in an unsearched field fails the record, although "alice" is
  // found.
  EXPECT_FALSE(Matches({"alice", "secret"}, fields));
  EXPECT_TRUE(Matches({"paris"}, fields, 2));
  EXPECT_FALSE(Matches({"paris"}, fields, 1));
  EXPECT_FALSE(Matches({"alice", "paris"}, fields, 2));
  EXPECT_TRUE(Matches({"oslo"}, fields, 1));
}

// The second field holds "Oslo" so that a lookup straying beyond field 0 would show up as a false
// match.
bool NameMatches(RequestMode mode, const std::string& name, const std::string& stored) {
  KeywordList list;
  int count = ParseKeywords(name, true, mode, list);
  return MatchRecord(Line({stored, "Oslo"}), Layout(), list, count, 0);
}

TEST(MatchRecord, NameLookupComparesTheWholeSqueezedName) {
  struct Case {
    RequestMode mode;
    std::string name;
    std::string stored;
    bool expected;
  };
  // Blanks are squeezed in the stored name as well, so "Ann  Lee" equals "Ann Lee". Only Add also
  // accepts a stored name with a number suffix, which lets it find entries numbered earlier. The
  // suffix is disregarded on the stored side alone: "ann lee-2" is compared with "Ann Lee" and
  // fails.
  const Case cases[] = {
      {RequestMode::Add, "ann lee", "Ann Lee-2", true},
      {RequestMode::Add, "ann lee", "Ann Lee", true},
      {RequestMode::Add, "ann lee", " Ann Lee-12", true},
      {RequestMode::Add, "ann lee", "Ann Lee-", false},
      {RequestMode::Add, "ann lee", "Ann Lee-x", false},
      {RequestMode::Add, "ann lee", "Ann Leeds", false},
      {RequestMode::Add, "ann lee-2", "Ann Lee-2", false},
      {RequestMode::Profile, "Ann Lee", "Ann  Lee", true},
      {RequestMode::Profile, "ANN LEE", "ann lee ", true},
      {RequestMode::Profile, "Ann Lee", "Ann Lee-2", false},
      {RequestMode::Profile, "Ann", "Ann Lee", false},
      {RequestMode::Change, "ann lee", "Ann  Lee", true},
      {RequestMode::Change, "Ann Lee", "Ann Lee-2", false},
      {RequestMode::Delete, "ann lee", "Ann Lee", true},
      {RequestMode::Delete, "Ann Lee", "Ann Lee-2", false},
      {RequestMode::Profile, "Oslo", "", false},  // an empty name matches no lookup
      {RequestMode::Add, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + c.name + " / " + c.stored);
    EXPECT_EQ(NameMatches(c.mode, c.name, c.stored), c.expected);
  }
}

// Search yields the count 1, so the squeezed name is looked for anywhere in the field, but its
// words must stand in the given order.
TEST(MatchRecord, SearchInTheNameFieldLooksForTheWholeTextAsOneKeyword) {
  EXPECT_TRUE(NameMatches(RequestMode::Search, "ann  lee", "Dr Ann Lees"));
  EXPECT_FALSE(NameMatches(RequestMode::Search, "lee ann", "Ann Lee"));
}

TEST(SplitNumberSuffix, CutsASeparatorAndDigitsWithSomethingBefore) {
  struct Case {
    std::string text;
    int number;
    std::string rest;
  };
  // Only the last separator and its digits go, so "a-1-2" leaves "a-1". Number 0 means that no
  // suffix was found and the text stays whole. Leading zeros do not count: "007" gives 7.
  const Case cases[] = {
      {"Bob-12", 12, "Bob"},         {"Bob--3", 3, "Bob-"},   {"-5", 5, ""}, {"2001", 0, "2001"},
      {"Bob12", 0, "Bob12"},         {"Bob-", 0, "Bob-"},     {"", 0, ""},   {"a-1-2", 2, "a-1"},
      {"Ann Lee-007", 7, "Ann Lee"}, {"Bob 12", 0, "Bob 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // SplitNumberSuffix shortens the string it is given, so it works on a copy and c.text stays
    // whole for the second call.
    std::string text = c.text;
    EXPECT_EQ(SplitNumberSuffix(text, '-'), c.number);
    EXPECT_EQ(text, c.rest);
    // Starting from -1 proves that the number is written even when there is no suffix, where 0 is
    // expected.
    int number = -1;
    // The start is an offset into the unchanged text: 3 for "Bob-12", and the full length, 4, for
    // "2001", which has no suffix.
    EXPECT_EQ(NumberSuffixStart(c.text, '-', &number), c.rest.size());
    EXPECT_EQ(number, c.number);
  }
}

}  // namespace
}  // namespace webdir
