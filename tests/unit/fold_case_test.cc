// Unicode simple case folding (fold-case = unicode): the folding of byte
// strings, and the keyword scan and name lookup that match on folded text.
#include "lookup/fold_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup/keywords.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

// The UTF-8 encoding of one code point.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(CaseFolded, FoldsEachCodePointToOneAndKeepsBytesThatAreNoCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"MÜLLER Straße", "müller straße"},
      {"JOSÉ", "josé"},
      {"ΚΑΛΗΜΈΡΑ", "καλημέρα"},                    // tonos kept: Έ to έ
      {"ΟΔΥΣΣΕΥΣ Οδυσσευς", "οδυσσευσ οδυσσευσ"},  // the final sigma folds to σ
      {"ПЁТР Љиљана", "пётр љиљана"},
      {"ẞ", "ß"},                        // 3 bytes to 2
      {"ß", "ß"},                        // simple folding: never "ss"
      {"ΐ", "ΐ"},                        // no one-to-one folding: kept, not split into ι and marks
      {"İ", "İ"},                        // the small letter is a Turkic mapping only
      {"\u212A\u017F", "ks"},            // the Kelvin sign and the long s, 5 bytes to 2
      {"\u1F88", "\u1F80"},              // ᾈ to ᾀ, not to ἀι
      {"\uAB70\u13A0", "\u13A0\u13A0"},  // Cherokee folds to its capitals
      {"\xC3(A", "\xC3(a"},              // a cut sequence: its byte as it is
      {"\x80\xBF", "\x80\xBF"},          // stray continuation bytes
      {"\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80"},  // overlong form, surrogate
      {"\xC9t\xC9", "\xC9t\xC9"},                        // Latin-1 bytes are no letters
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},          // beyond U+10FFFF
      {"", ""},
  };
  for (const auto& [text, folded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CaseFolded(text), folded);
  }
}

// Over every code point: folding is one code point to one and folds nothing
// further; no code point folds into ASCII but A to Z, the Kelvin sign and
// the long s (which the scan's plain runs rely on); some change their
// length in UTF-8.
TEST(CaseFolded, EveryCodePointFoldsOnceAndOnlyThreeKindsFoldIntoAscii) {
  int folding = 0;
  int lengthChanges = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char32_t folded = CaseFoldedCodePoint(c);
    ASSERT_EQ(CaseFoldedCodePoint(folded), folded) << std::hex << static_cast<uint32_t>(c);
    if (folded == c) continue;
    ++folding;
    const std::string original = Utf8(c);
    ASSERT_EQ(CaseFolded(original), Utf8(folded));
    if (Utf8(folded).size() != original.size()) ++lengthChanges;
    if (folded < 0x80 && (c < 'A' || c > 'Z')) {
      EXPECT_TRUE(c == 0x212A || c == 0x17F) << std::hex << static_cast<uint32_t>(c);
      EXPECT_TRUE(FoldedByteHasOtherSources(static_cast<unsigned char>(folded)))
          << static_cast<char>(folded);
    }
  }
  // Unicode 14 and later fold some 1,400 code points.
  EXPECT_GT(folding, 1400);
  EXPECT_GT(lengthChanges, 5);
}

// Name 24, City 12, Note 20, time stamp 11, password 8.
RecordLayout Layout() {
  Settings s;
  s.fieldCount = 5;
  s.fieldWidths = {24, 12, 20, 11, 8};
  return RecordLayout::From(s);
}

std::string Line(const std::vector<std::string>& values) {
  RecordLayout layout = Layout();
  return testing::RecordText(layout.width, static_cast<size_t>(layout.fieldCount), values);
}

// Whether the keywords match the fields, by the folding matcher, or by
// the ASCII one.
bool Matches(bool unicode, const std::vector<std::string>& keywords,
             const std::vector<std::string>& fields, int field = -1) {
  KeywordList list;
  for (size_t i = 0; i < keywords.size(); ++i) list[i] = keywords[i];
  const int count = static_cast<int>(keywords.size());
  if (!unicode) return MatchRecord(Line(fields), Layout(), list, count, field);
  FoldKeywords(list, count);
  std::string scratch;
  std::string folded;
  return MatchRecordFolded(Line(fields), Layout(), list, count, field, scratch, folded);
}

TEST(MatchRecordFolded, KeywordScanMatchesFoldedKeywordsInFoldedFields) {
  struct Case {
    std::vector<std::string> keywords;
    std::vector<std::string> fields;
    bool unicode;  // what the folding matcher says
    bool ascii;    // what the ASCII one says
  };
  const Case cases[] = {
      {{"MÜLLER"}, {"Müller"}, true, false},
      {{"müller", "bonn"}, {"MÜLLER", "BONN"}, true, false},
      {{"JOSÉ"}, {"José"}, true, false},
      {{"ΚΑΛΗΜΈΡΑ"}, {"", "", "καλημέρα!"}, true, false},
      {{"καλημερα"}, {"", "", "καλημέρα"}, false, false},  // no tonos: another letter
      {{"ΟΔΥΣΣΕΥΣ"}, {"Οδυσσευς"}, true, false},           // final sigma
      {{"ς"}, {"Σ"}, true, false},
      {{"ПЁТР"}, {"", "", "пётр"}, true, false},
      {{"пётр"}, {"", "", "петр"}, false, false},
      {{"straße"}, {"STRAẞE"}, true, false},  // ẞ is 3 bytes, ß 2
      {{"STRASSE"}, {"Straße"}, false, false},
      {{"ẞ", "ß"}, {"ßẞ"}, true, true},  // each consumes its folded bytes
      {{"ẞ", "ß"}, {"ẞ"}, false, false},
      {{"ßx"}, {"ẞX"}, true, false},           // the match goes on past a shorter fold
      {{"k"}, {"", "5 \u212A"}, true, false},  // a 1-byte keyword, a 3-byte letter
      {{"\u212A"}, {"", "5 k"}, true, false},
      {{"a"}, {"Ä"}, false, false},  // no accents stripped
      {{"é"}, {"É"}, true, false},
      {{"x", "x"}, {"X"}, false, false},
      {{"x", "X"}, {"xX"}, true, true},
      {{"\xFF"},
       {"a\xFF"
        "b"},
       true,
       true},  // invalid bytes compare as bytes
      {{"\xC3"}, {"\xC3("}, true, true},
      {{"\xE9"}, {"\xC9"}, false, false},
      {{"ΐ"}, {"ΐ"}, true, true},
      {{"ab"}, {"A", "B"}, false, false},            // no keyword spans two fields
      {{"é"}, {"", "", "", "", "É"}, false, false},  // the password is never searched
      {{""}, {"É"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keywords) + " in " +
                 ::testing::PrintToString(c.fields));
    EXPECT_EQ(Matches(true, c.keywords, c.fields), c.unicode);
    EXPECT_EQ(Matches(false, c.keywords, c.fields), c.ascii);
  }
}

bool NameMatches(RequestMode mode, const std::string& name, const std::string& stored) {
  KeywordList list;
  const int count = ParseKeywords(name, true, mode, list);
  FoldKeywords(list, count);
  std::string scratch;
  std::string folded;
  return MatchRecordFolded(Line({stored, "Oslo"}), Layout(), list, count, 0, scratch, folded);
}

TEST(MatchRecordFolded, NameLookupComparesTheFoldedSqueezedName) {
  struct Case {
    RequestMode mode;
    std::string name;
    std::string stored;
    bool expected;
  };
  const Case cases[] = {
      {RequestMode::Profile, "JOSÉ  GARCÍA", "José García", true},
      {RequestMode::Profile, "müller", " MÜLLER ", true},
      {RequestMode::Profile, "ΣΟΦΊΑ", "Σοφία", true},
      {RequestMode::Profile, "STRAẞE", "straße", true},
      {RequestMode::Profile, "Müller", "Müller-1", false},
      {RequestMode::Profile, "Müll", "Müller", false},
      {RequestMode::Add, "MÜLLER", "Müller-2", true},
      {RequestMode::Add, "ẞ", "ß-10", true},
      {RequestMode::Change, "ЁЛКА", "ёлка", true},
      {RequestMode::Delete, "ÉVA", "éva", true},
      {RequestMode::Delete, "EVA", "éva", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + c.name + " / " + c.stored);
    EXPECT_EQ(NameMatches(c.mode, c.name, c.stored), c.expected);
  }
}

}  // namespace
}  // namespace webdir
