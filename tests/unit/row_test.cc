// Result table rows: the name cell and its way to the profile, the cells of
// the further table fields by kind, and the row breaks of the span list.
#include "html/row.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace webdir {
namespace {

// Name, E-mail, Homepage, Comment, the time stamp, Password.
Settings BaseSettings() {
  Settings s;
  s.scriptUrl = "/cgi-bin/dir.cgi";
  s.fieldCount = 6;
  const char* names[] = {"Name", "E-mail", "Homepage", "Comment", "Time Stamp", "Password"};
  const uint16_t widths[] = {30, 30, 30, 40, 20, 10};
  for (size_t i = 0; i < 6; ++i) {
    s.fieldNames[i] = names[i];
    s.fieldWidths[i] = widths[i];
  }
  return s;
}

void SetLayout(Settings& s, const std::vector<uint16_t>& fields,
               const std::vector<uint16_t>& spans) {
  s.tableFields = {};
  s.tableColspans = {};
  for (size_t i = 0; i < fields.size(); ++i) s.tableFields[i] = fields[i];
  for (size_t i = 0; i < spans.size(); ++i) s.tableColspans[i] = spans[i];
}

void SetSearchPassword(Settings& s, const std::string& password) {
  s.flags = PasswordsOn | SearchPasswordSet;
  s.searchPassword = password;
}

// A record line with these field texts.
EntryRecord Record(const Settings& s, const std::vector<std::string>& fields) {
  return EntryRecord(testing::RecordText(s.fieldWidths, static_cast<size_t>(s.fieldCount), fields));
}

const std::vector<std::string> kAnn = {"Ann Lee", "ann@x.org",  "www.x.org/~ann",
                                       "hi",      "01/05/2024", "pw"};

std::string Show(const Settings& s, const EntryRecord& record,
                 RequestMode mode = RequestMode::Search) {
  RecordLayout layout = RecordLayout::From(s);
  std::ostringstream out;
  Page page{out, s, layout};
  ShowAsRow(page, record, mode);
  return out.str();
}

std::string NameCell(int rowspan) {
  return "<tr>\n<td rowspan=\"" + std::to_string(rowspan) + "\"><p align=\"center\">";
}
std::string Link(const std::string& href, const std::string& text) {
  return "<a href=\"/cgi-bin/dir.cgi?keyword=" + href + "&act=profile\">" + text + "</a>\n";
}
const std::string kAnnLink = Link("Ann+Lee", "Ann Lee");

TEST(Row, NameFieldAlone) {
  Settings s = BaseSettings();
  SetLayout(s, {1}, {1, 1, 0, 1});  // the spans after the name's are not read
  EXPECT_EQ(Show(s, Record(s, kAnn)), NameCell(1) + kAnnLink);
}

TEST(Row, NoTableFieldsPrintNothing) {
  Settings s = BaseSettings();
  SetLayout(s, {}, {1});
  EXPECT_EQ(Show(s, Record(s, kAnn)), "");
}

TEST(Row, SpansLayCellsInRows) {
  Settings s = BaseSettings();
  // Name, e-mail, homepage with spans 2, 1, 0, 1: the homepage cell stands
  // in the second row, and nothing closes that row.
  SetLayout(s, {1, 2, 3}, {2, 1, 0, 1, 0});
  EXPECT_EQ(Show(s, Record(s, kAnn)),
            NameCell(2) + kAnnLink +
                "<td colspan=\"1\"><a href=\"mailto:ann@x.org\">ann@x.org</a></td>\n</tr>\n"
                "<td colspan=\"1\"><a href=\"http://www.x.org/~ann\">http://www.x.org/~ann</a>"
                "</td>\n");

  // Several 0 entries in a row each end a row; spans print in decimal.
  SetLayout(s, {1, 4, 5}, {3, 0, 12, 0, 0, 40000});
  EXPECT_EQ(Show(s, Record(s, kAnn)), NameCell(3) + kAnnLink +
                                          "</tr>\n<td colspan=\"12\"><b>Comment:</b>hi</td>\n"
                                          "</tr>\n</tr>\n<td colspan=\"40000\">Last Modified on: "
                                          "01/05/2024</td>\n");
}

TEST(Row, NameCellTakesTheFirstTableField) {
  Settings s = BaseSettings();
  SetLayout(s, {4, 1}, {1, 1});
  EXPECT_EQ(Show(s, Record(s, kAnn)),
            NameCell(1) + Link("hi", "hi") + "<td colspan=\"1\"><b>Name:</b>Ann Lee</td>\n");
}

TEST(Row, CellKindsFollowTheFieldName) {
  struct Case {
    const char* name;
    std::string value;
    std::string cell;
  };
  const Case cases[] = {
      {"E-mail", "a@x.org", "<a href=\"mailto:a@x.org\">a@x.org</a></td>\n"},
      {"E-MAIL", "a@x.org", "<a href=\"mailto:a@x.org\">a@x.org</a></td>\n"},
      {"eMail", "a@x.org", "<a href=\"mailto:a@x.org\">a@x.org</a></td>\n"},
      {"email address", "a@x.org", "<b>email address:</b>a@x.org</td>\n"},
      {"Homepage", "x.org/a", "<a href=\"http://x.org/a\">http://x.org/a</a></td>\n"},
      // An address with its scheme is linked as it stands; an empty one is
      // no link at all.
      {"Homepage", "https://x.de", "<a href=\"https://x.de\">https://x.de</a></td>\n"},
      {"Homepage", "HTTP://x.de", "<a href=\"HTTP://x.de\">HTTP://x.de</a></td>\n"},
      {"Homepage", "httpx.de", "<a href=\"http://httpx.de\">http://httpx.de</a></td>\n"},
      {"Homepage", "", "</td>\n"},
      {"E-mail", "", "</td>\n"},
      {"Web Site", "x.org/a", "<a href=\"http://x.org/a\">http://x.org/a</a></td>\n"},
      {"website", "x.org/a", "<b>website:</b>x.org/a</td>\n"},
      {"TIME STAMP", "01/05/2024", "Last Modified on: 01/05/2024</td>\n"},
      {"Comment", "", "<b>Comment:</b></td>\n"},
      {"Comment", "one\x02two <b>&", "<b>Comment:</b>one\ntwo &lt;b&gt;&amp;</td>\n"},
      {"E-mail", "a\"b<c", "<a href=\"mailto:a&quot;b&lt;c\">a&quot;b&lt;c</a></td>\n"},
      // Settings texts are printed as they stand.
      {"<i>Notes</i>", "x", "<b><i>Notes</i>:</b>x</td>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    Settings s = BaseSettings();
    s.fieldNames[3] = c.name;
    SetLayout(s, {1, 4}, {1, 1});
    std::vector<std::string> fields = kAnn;
    fields[3] = c.value;
    EXPECT_EQ(Show(s, Record(s, fields)), NameCell(1) + kAnnLink + "<td colspan=\"1\">" + c.cell);
  }
}

TEST(Row, ProfileLinkEncodesTheName) {
  struct Case {
    std::string name;
    std::string href;
    std::string text;
  };
  const Case cases[] = {
      {"Ann  Lee", "Ann++Lee", "Ann  Lee"},
      // Other printable ASCII stands as it is (then escaped for HTML).
      {"O'Neil/b?c=d;e~f", "O'Neil/b?c=d;e~f", "O'Neil/b?c=d;e~f"},
      {"Bo \"B\" <x>", "Bo+&quot;B&quot;+&lt;x&gt;", "Bo &quot;B&quot; &lt;x&gt;"},
      // '%', '&', '+', '#' and bytes outside 0x20..0x7E as %XX.
      {"50% & 1+1 #2", "50%25+%26+1%2B1+%232", "50% &amp; 1+1 #2"},
      {"Jos\xE9\x02\x7F", "Jos%E9%02%7F", "Jos\xE9\x02\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = BaseSettings();
    SetLayout(s, {1}, {1});
    std::vector<std::string> fields = kAnn;
    fields[0] = c.name;
    EXPECT_EQ(Show(s, Record(s, fields)), NameCell(1) + Link(c.href, c.text));
  }
}

TEST(Row, SearchPasswordTravelsInAFormNeverInTheLink) {
  Settings s = BaseSettings();
  SetLayout(s, {1, 2}, {1, 1});
  const std::string mailCell =
      "<td colspan=\"1\"><a href=\"mailto:ann@x.org\">ann@x.org</a></td>\n";
  SetSearchPassword(s, "open \"se&same\"");
  std::vector<std::string> fields = kAnn;
  fields[0] = "Ann \"A&B\" Lee";
  EXPECT_EQ(Show(s, Record(s, fields), RequestMode::Search),
            NameCell(1) +
                "<form method=\"POST\" action=\"/cgi-bin/dir.cgi\" style=\"display:inline\">"
                "<input type=\"hidden\" name=\"keyword\" value=\"Ann &quot;A&amp;B&quot; Lee\">"
                "<input type=\"hidden\" name=\"password\" value=\"open &quot;se&amp;same&quot;\">"
                "<input type=\"hidden\" name=\"act\" value=\"profile\">"
                "<input type=\"submit\" value=\"Ann &quot;A&amp;B&quot; Lee\"></form>\n" +
                mailCell);

  // Rows of same-name entries shown after an add carry no password at all.
  EXPECT_EQ(Show(s, Record(s, kAnn), RequestMode::Add), NameCell(1) + kAnnLink + mailCell);

  // Without a search password every row has the plain link.
  s.flags = PasswordsOn;
  EXPECT_EQ(Show(s, Record(s, kAnn), RequestMode::Search), NameCell(1) + kAnnLink + mailCell);
}

}  // namespace
}  // namespace webdir
