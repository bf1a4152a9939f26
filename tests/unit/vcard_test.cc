// The vCard writer: where lines fold (75 octets, never inside a UTF-8
// character), what a value escapes, how a name splits into N, and which
// fields a card holds.
#include "html/vcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "text/text.h"

namespace webdir {
namespace {

// AppendFoldedLine appends to its target, so starting from an empty string returns just the folded
// line with its closing CRLF.
std::string Folded(const std::string& line) {
  std::string out;
  AppendFoldedLine(out, line);
  return out;
}

// Counts pieces, not bytes: Repeat("λ", 40) is 80 octets. A count of zero or less gives an empty
// string.
std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += piece;
  return text;
}

TEST(VcardFolding, LinesFoldAtSeventyFiveOctetsBetweenCharacters) {
  const std::string a73 = Repeat("a", 73);
  const std::string a74 = Repeat("a", 74);
  const std::string a75 = Repeat("a", 75);
  struct Case {
    std::string why;
    std::string line;
    std::string folded;
  };
  // The limit counts octets without the CRLF, and the leading space of a continuation uses one of
  // its 75. Thirty-seven lambdas fill 74 octets; the 38th would need octets 75 and 76, so it moves
  // on whole and three lambdas follow the space. Bytes of 0x80 alone offer no character start to
  // back up to, so the cut falls at 75.
  const std::vector<Case> cases = {
      {"75 octets stay one line", a75, a75 + "\r\n"},
      {"the 76th octet goes on", a75 + "b", a75 + "\r\n b\r\n"},
      {"a continuation holds a space and 74", a75 + a74 + "c", a75 + "\r\n " + a74 + "\r\n c\r\n"},
      {"a two-byte letter across the edge moves on whole", a74 + "é", a74 + "\r\n é\r\n"},
      {"a three-byte character across the edge", a73 + "中", a73 + "\r\n 中\r\n"},
      {"a three-byte character that ends at the edge stays", Repeat("a", 72) + "中b",
       Repeat("a", 72) + "中\r\n b\r\n"},
      {"a four-byte character across the edge", Repeat("a", 72) + "😀",
       Repeat("a", 72) + "\r\n 😀\r\n"},
      {"Greek letters fold in pairs of bytes", Repeat("λ", 40),
       Repeat("λ", 37) + "\r\n " + Repeat("λ", 3) + "\r\n"},
      {"stray continuation bytes are cut where they stand", Repeat("\x80", 76),
       Repeat("\x80", 75) + "\r\n \x80\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Folded(c.line), c.folded) << c.why;
  }
}

TEST(VcardText, EscapesBackslashCommaSemicolonAndLineBreaks) {
  // The literal is split after \x02 because a hex escape takes every hex digit that follows, and
  // the f would become part of it. The byte 0x02 is expected to come out as \n just like a real
  // line break, while the colon stays bare.
  EXPECT_EQ(EscapeVcardText("a\\b,c;d\ne\x02"
                            "f:g"),
            "a\\\\b\\,c\\;d\\ne\\nf:g");
  EXPECT_EQ(EscapeVcardText("Κρήτη, 中国"), "Κρήτη\\, 中国");
}

// Name, E-mail, Web site, Town, Comment, Date, Password.
class Card : public ::testing::Test {
 protected:
  Card() {
    settings_.fieldCount = 7;
    const char* names[] = {"Name", "E-mail", "Web site", "Town", "Comment", "Date", "Password"};
    const int widths[] = {40, 30, 30, 20, 40, 20, 10};
    for (size_t i = 0; i < 7; ++i) {
      settings_.fieldNames[i] = names[i];
      settings_.fieldWidths[i] = static_cast<uint16_t>(widths[i]);
    }
    // The layout is derived from the settings, so the field count, names and widths must be filled
    // in first.
    layout_ = RecordLayout::From(settings_);
  }

  // Builds a record slot by slot in field order, then returns the whole card. The index also picks
  // the slot width, so the list must not be longer than the layout; the tests pass all seven
  // fields.
  std::string CardOf(const std::vector<std::string>& fields) const {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      AppendSlot(line, fields[i], layout_.width[i]);
    }
    std::string out;
    // The fixed date stands for the present, which keeps the reading of two-digit years
    // independent of the day the test runs.
    AppendVcard(out, EntryRecord(line), settings_, layout_, testing::CalendarTime(2024, 6, 1));
    return out;
  }

  Settings settings_;
  RecordLayout layout_;
};

TEST_F(Card, NameSplitsIntoFamilyAndGivenNames) {
  struct Case {
    std::string name;
    std::string nLine;
  };
  // The last word becomes the family name and the words before it the given names. A comma does
  // not swap them: "Lee, Ann" gives family Ann and given "Lee,", with the comma escaped. A
  // trailing space must not yield an empty family name.
  const std::vector<Case> cases = {
      {"Ann Lee", "N:Lee;Ann;;;\r\n"},
      {"Madonna", "N:Madonna;;;;\r\n"},
      {"Jean Paul Sartre", "N:Sartre;Jean Paul;;;\r\n"},
      {"Lee, Ann", "N:Ann;Lee\\,;;;\r\n"},
      {"Ann Lee ", "N:Lee;Ann;;;\r\n"},
  };
  for (const Case& c : cases) {
    const std::string card = CardOf({c.name, "", "", "", "", "", ""});
    // The leading CRLF ties the match to the start of a line, so the N: inside FN: cannot satisfy
    // it.
    EXPECT_NE(card.find("\r\n" + c.nLine), std::string::npos) << c.name << "\n" << card;
  }
}

// Only what the entry holds: no empty EMAIL, URL or NOTE, no REV without a
// readable stamp, never the password.
TEST_F(Card, EmptyFieldsAndThePasswordLeaveNoLine) {
  // Comparing the whole card makes any extra line fail, which a search for single fields would
  // miss.
  EXPECT_EQ(CardOf({"Ann Lee", "", "", "", "", "", "hush"}),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n");
  EXPECT_EQ(CardOf({"Ann Lee", "", "", "", "Tea", "not a date", "hush"}),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nNOTE:Comment: "
            "Tea\r\nEND:VCARD\r\n");
}

TEST_F(Card, UrlIsLinkedAsTheResultTableLinksIt) {
  struct Case {
    std::string stored;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"ann.example.org/~ann", "URL:http://ann.example.org/~ann\r\n"},
      {"https://ann.example.org", "URL:https://ann.example.org\r\n"},
      {"HTTP://Ann.example.org", "URL:HTTP://Ann.example.org\r\n"},
      {"ann.example.org/a,b;c", "URL:http://ann.example.org/a\\,b\\;c\r\n"},
  };
  for (const Case& c : cases) {
    const std::string card = CardOf({"Ann", "", c.stored, "", "", "", ""});
    EXPECT_NE(card.find("\r\n" + c.url), std::string::npos) << c.stored << "\n" << card;
  }
}

TEST_F(Card, RevIsTheDateOfEveryStampForm) {
  struct Case {
    std::string stamp;
    std::string rev;  // empty: no REV line
  };
  // Weekday and time are dropped. With the card made in 2024, year 23 reads as 2023 but 99 as
  // 1999. Month 13 is no date, so no line appears.
  const std::vector<Case> cases = {
      {"12/31/2023", "REV:2023-12-31\r\n"},
      {"Sun, 12/31/23", "REV:2023-12-31\r\n"},
      {"12/31/2023, 09:30", "REV:2023-12-31\r\n"},
      {"12/31/23, 09:30 PM", "REV:2023-12-31\r\n"},
      {"Fri, 12/31/99", "REV:1999-12-31\r\n"},  // 2099 lies after 2024
      {"13/31/2023", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string card = CardOf({"Ann", "", "", "", "", c.stamp, ""});
    const size_t rev = card.find("REV:");
    if (c.rev.empty()) {
      EXPECT_EQ(rev, std::string::npos) << c.stamp << "\n" << card;
    } else {
      // Stops the test here, since substr would throw if given npos.
      ASSERT_NE(rev, std::string::npos) << c.stamp << "\n" << card;
      // Taking the rest of the card also checks that REV is the last line before END.
      EXPECT_EQ(card.substr(rev), c.rev + "END:VCARD\r\n") << c.stamp;
    }
  }
}

}  // namespace
}  // namespace webdir
