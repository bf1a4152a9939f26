// The byte-string helpers: token cutting with a byte budget, the steps of
// form-value decoding, blank squeezing, the line break mark and HTML escaping.
#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "html/escape.h"

namespace webdir {
namespace {

struct CutCase {
  std::string buffer;
  char delimiter;
  std::optional<int> budget;
  std::string token;
  std::string rest;
  int budgetAfter;  // read only when a budget was given
};

TEST(CutToken, TakesTheTokenAndItsDelimiterOffTheFront) {
  const CutCase cases[] = {
      {"", '&', 10, "", "", 10},
      {"&abc", '&', 10, "", "abc", 9},
      {"abc", '&', 10, "abc", "", 7},
      {"a=1&b=2", '&', 7, "a=1", "b=2", 3},
      {"&&x", '&', 3, "", "&x", 2},
      {"key=a=b", '=', std::nullopt, "key", "a=b", 0},
      {"no delimiter", ',', std::nullopt, "no delimiter", "", 0},
      {"a,b\n", '\n', std::nullopt, "a,b", "", 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.buffer);
    std::string buffer = c.buffer;
    int budget = c.budget.value_or(0);
    std::string token = CutToken(buffer, c.delimiter, c.budget ? &budget : nullptr);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(buffer, c.rest);
    if (c.budget) {
      EXPECT_EQ(budget, c.budgetAfter);
    }
  }
}

TEST(CutToken, SeriesOfCutsSpendsTheBudgetExactlyAtTheEnd) {
  std::string buffer = "a=1&&b=2";
  int budget = static_cast<int>(buffer.size());
  EXPECT_EQ(CutToken(buffer, '&', &budget), "a=1");
  EXPECT_EQ(budget, 4);
  EXPECT_EQ(CutToken(buffer, '&', &budget), "");  // two delimiters: an empty token between
  EXPECT_EQ(budget, 3);
  EXPECT_EQ(CutToken(buffer, '&', &budget), "b=2");
  EXPECT_EQ(budget, 0);
  EXPECT_EQ(buffer, "");
}

TEST(DecodeHexPair, FollowsTheFormulaForEveryByte) {
  struct Case {
    char high, low;
    unsigned char expected;
  };
  const Case cases[] = {
      {'4', '1', 'A'},     {'4', 'a', 'J'},  {'4', 'A', 'J'},  {'2', '5', '%'},
      {'0', '0', 0x00},    {'f', 'F', 0xFF}, {'z', 'z', 0x53},  // 35 * 16 + 35 = 595, mod 256
      {'0', 'g', 0x10},                                         // 'g' & 0xDF is 'G': 71 - 55 = 16
      {'0', '\xC1', 0x91},  // 0xC1 counts as below 'A': -63 - 48 = -111, mod 256
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((std::string{c.high, c.low}));
    EXPECT_EQ(static_cast<unsigned char>(DecodeHexPair(c.high, c.low)), c.expected);
  }
}

TEST(DecodePercent, DecodesEscapesInOnePass) {
  const std::pair<std::string, std::string> cases[] = {
      {"%41", "A"},         {"%4a%4A", "JJ"},
      {"%zz", "\x53"},      {"%2541", "%41"},  // a decoded '%' is never decoded again
      {"a+b%2Bc", "a+b+c"}, {"%26%3D%2B", "&=+"},
      {"plain", "plain"},   {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    std::string buffer = input;
    DecodePercent(buffer);
    EXPECT_EQ(buffer, expected);
  }
}

TEST(DecodePercent, StopsAtTheEndOfTheTextInsideATruncatedEscape) {
  for (const std::string input : {"ab%", "ab%4"}) {
    SCOPED_TRACE(input);
    std::string buffer = input;
    DecodePercent(buffer);
    // What the cut escape yields is free; the bytes before it stay and
    // nothing is taken from beyond the end.
    EXPECT_EQ(buffer.substr(0, 2), "ab");
    EXPECT_LE(buffer.size(), input.size());
  }
}

TEST(PlusAndSpace, ReplaceOnlyTheirOwnByte) {
  std::string plus = "a+b c++";
  PlusToSpace(plus);
  EXPECT_EQ(plus, "a b c  ");
  std::string space = "a b+c  ";
  SpaceToPlus(space);
  EXPECT_EQ(space, "a+b+c++");
}

TEST(SqueezeChar, DropsLeadingRunsShrinksInnerRunsAndOneTrailingBlank) {
  struct Case {
    std::string text;
    char c;
    std::string expected;
  };
  const Case cases[] = {
      {"     ", ' ', ""},    {"  a   b  ", ' ', "a b"},
      {"a b", ' ', "a b"},   {"\ta\t b", ' ', "\ta\t b"},  // only the blank is squeezed
      {"", ' ', ""},         {"xxaxxxbx", 'x', "axbx"},
      {"ab  ", 'x', "ab "},  // another c still drops one trailing blank, only one
      {"xxa x", 'x', "a x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SqueezeChar(c.text, c.c), c.expected);
  }
}

TEST(EncodeLineBreaks, CarriageReturnAndTheByteAfterItBecomeOneMark) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb",
       "a\x02"
       "b"},
      {"a\rxb",
       "a\x02"
       "b"},
      {"a\nb", "a\nb"},
      {"a\r", "a\x02"},
      {"\r\n\r\n", "\x02\x02"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    std::string buffer = input;
    EncodeLineBreaks(buffer);
    EXPECT_EQ(buffer, expected);
  }
}

TEST(DecodeLineBreaks, TurnsEveryMarkIntoALineFeed) {
  EXPECT_EQ(DecodeLineBreaks("a\x02"
                             "b\x02\x02"),
            "a\nb\n\n");
  EXPECT_EQ(DecodeLineBreaks("plain\ttext\r\n"), "plain\ttext\r\n");
  EXPECT_EQ(DecodeLineBreaks(""), "");
}

TEST(CharacterSafeLength, NeverSplitsAUtf8Character) {
  const struct {
    std::string text;
    size_t limit;
    size_t kept;
  } cases[] = {
      {"abc", 5, 3},
      {"abc", 2, 2},
      {"Jos\xC3\xA9", 4, 3},  // é would be split: it goes whole
      {"Jos\xC3\xA9", 5, 5},
      {"a\xE2\x80\x94"
       "b",
       2, 1},  // an em dash cut after its lead byte
      {"a\xE2\x80\x94"
       "b",
       3, 1},  // or inside it
      {"a\xE2\x80\x94"
       "b",
       4, 4},
      {"\xF0\x9F\x98\x80x", 3, 0},         // a four-byte character
      {"\xE4\xB8\xAD\xE6\x96\x87", 4, 3},  // CJK: the second character goes
      {"ab\xA9\xA9", 3, 3},                // continuation bytes without a lead
      {"a\xC0\x80", 2, 2},                 // 0xC0 is no lead byte
      {"a\xF5\x80\x80", 2, 2},             // nor is 0xF5
      {"\xC3\xA9\xC3\xA9", 0, 0},
      {"\xC3", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.limit));
    EXPECT_EQ(CharacterSafeLength(c.text, c.limit), c.kept);
  }
}

TEST(EscapeHtml, ReplacesTheFourBytesByTheirReferences) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b", "a&quot;b"},
      {"<a href=\"x\">&</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
      {"&amp;", "&amp;amp;"},
      {"plain 'text'\nnext\x02", "plain 'text'\nnext\x02"},
      {"", ""},
      // Past the sixteen bytes that the quick test looks at in one step.
      {std::string(35, 'a') + "<" + std::string(10, 'b'),
       std::string(35, 'a') + "&lt;" + std::string(10, 'b')},
      {std::string(20, 'x') + "\x02" + std::string(20, '"'), std::string(20, 'x') + "\x02" +
                                                                 [] {
                                                                   std::string quotes;
                                                                   for (int i = 0; i < 20; ++i)
                                                                     quotes += "&quot;";
                                                                   return quotes;
                                                                 }()},
      {std::string(40, 'p') + "\x02", std::string(40, 'p') + "\x02"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(EscapeHtml(input), expected);
    std::string out = "x";
    AppendEscapedHtml(out, input);
    EXPECT_EQ(out, "x" + expected);
  }
}

TEST(ParseInt, ReadsLikeAtoi) {
  const std::pair<std::string, int> cases[] = {
      {"42", 42},
      {"  42abc", 42},
      {"\t\n\v\f\r 3", 3},
      {"-7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"007", 7},
      {"1,2", 1},
      {"65537", 65537},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(ParseInt(input), expected);
  }
}

TEST(EqualsNoCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsNoCase("HomePage", "homepage"));
  EXPECT_TRUE(EqualsNoCase("", ""));
  EXPECT_FALSE(EqualsNoCase("web site", "website"));
  EXPECT_FALSE(EqualsNoCase("[", "{"));  // 0x5B and 0x7B differ by the case bit, not letters
  EXPECT_FALSE(EqualsNoCase("@", "`"));
  EXPECT_FALSE(EqualsNoCase("\xC9", "\xE9"));  // accented letters are not folded
}

}  // namespace
}  // namespace webdir
