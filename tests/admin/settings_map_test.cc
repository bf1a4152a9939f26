// The line-numbered view of a settings file agrees with the parser: for the
// two examples and for files that the parser reads in odd ways, every value
// of the map is the value that ParseSettings took for its place, the map
// has a value exactly where the parser reads one, and each value carries
// the line it stands on.
#include "config/settings_map.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "tests/admin/admin_run.h"
#include "text/text.h"

namespace webdir {
namespace {

using testing::ExampleSettings;
using testing::LineOf;
using testing::MemberSite;

// Splits a comma list, stopping at the first empty item or after kMaxFields items. "40,60,,20"
// gives only 40 and 60, so what follows a gap is not compared.
std::vector<std::string> Items(std::string value) {
  std::vector<std::string> items;
  for (int k = 0; k < kMaxFields; ++k) {
    std::string item = CutToken(value, ',');
    if (item.empty()) break;
    items.push_back(item);
  }
  return items;
}

// Every place the parser reads, against what it made of it.
void ExpectAgreement(const std::string& text) {
  Settings s;
  ParseSettings(text, s);
  const SettingsMap map = MapSettings(text);
  auto value = [&](int section, int place) -> std::string {
    const SettingValue* found = map.Find(section, place);
    return found == nullptr ? "<none>" : found->value;
  };
  // Each section is compared only if the map found its header. For the first section the other
  // case is checked too: without a header, neither the parser nor the map may have a value.
  const bool read1 = map.Header(1) != nullptr;
  if (read1) {
    EXPECT_EQ(value(1, 0), s.mainPageUrl);
    EXPECT_EQ(value(1, 1), s.scriptUrl);
    EXPECT_EQ(value(1, 2), s.recordFilePath);
  } else {
    EXPECT_EQ(s.recordFilePath, "");
    EXPECT_EQ(map.Find(1, 0), nullptr);
  }
  if (map.Header(2) != nullptr) {
    EXPECT_EQ(value(2, 0), s.webmasterEmail);
  }
  if (map.Header(3) != nullptr) {
    // Only the first character decides: "1x" counts as on, "01" as off.
    const bool on = !value(3, 0).empty() && value(3, 0)[0] == '1';
    EXPECT_EQ(on, s.Has(PasswordsOn));
    if (on) {
      EXPECT_EQ(value(3, 1), s.searchPassword);
      EXPECT_EQ(value(3, 2), s.changePassword);
      EXPECT_EQ(value(3, 3), s.addPassword);
      EXPECT_EQ(!value(3, 4).empty() && value(3, 4)[0] == '1', s.Has(CaseSensitivePasswords));
      EXPECT_EQ(!value(3, 5).empty() && value(3, 5)[0] == '1', s.Has(PerEntryPasswords));
      EXPECT_EQ(value(3, 6), s.masterPassword);
    } else {
      EXPECT_EQ(map.Find(3, 1), nullptr) << "passwords off: the parser reads one line";
    }
  }
  if (map.Header(4) != nullptr) {
    EXPECT_EQ(ParseInt(value(4, 0)), s.fieldCount);
    const std::vector<std::string> widths = Items(value(4, 1));
    for (size_t k = 0; k < widths.size(); ++k) EXPECT_EQ(ParseInt(widths[k]), s.fieldWidths[k]);
    const std::vector<std::string> names = Items(value(4, 2));
    for (size_t k = 0; k < names.size(); ++k) {
      // A leading '*' marks a required field and is not part of its name: "*City" must match the
      // name "City" with the required mark 1. Reading the first character is in bounds, as Items
      // keeps no empty item.
      const bool required = names[k][0] == '*';
      EXPECT_EQ(required ? names[k].substr(1) : names[k], s.fieldNames[k]);
      EXPECT_EQ(required ? 1 : 0, s.requiredFields[k]);
    }
    EXPECT_EQ(ParseInt(value(4, 3)), s.compactThreshold);
  }
  if (map.Header(5) != nullptr) {
    EXPECT_EQ(ParseInt(value(5, 0)), s.dateFormat);
    EXPECT_EQ(ParseInt(value(5, 1)), s.expiryDays);
  }
  EXPECT_EQ(map.Find(6, 0), nullptr) << "the sixth section is not read";
  if (map.Header(7) != nullptr) {
    EXPECT_EQ(ParseInt(value(7, 0)), s.maxMatches);
  }
  if (map.Header(8) != nullptr) {
    EXPECT_EQ(value(8, 0), s.siteName);
    EXPECT_EQ(value(8, 1), s.listHeading);
    EXPECT_EQ(ParseInt(value(8, 2)), s.formLineWidth);
    const std::vector<std::string> spans = Items(value(8, 4));
    for (size_t k = 0; k < spans.size(); ++k) EXPECT_EQ(ParseInt(spans[k]), s.tableColspans[k]);
    // Input lines begin at place 5, so field i stands at place 5 + i. Seven fields fill places 5
    // to 11, and place 12 must be empty. The bound is FieldsInRange, not fieldCount, because one
    // of the files asks for 25 fields.
    const int inputs = s.FieldsInRange();
    for (int i = 0; i < inputs; ++i) {
      EXPECT_EQ(ParseInt(value(8, 5 + i)), s.inputSizes[static_cast<size_t>(i)]) << "input " << i;
    }
    EXPECT_EQ(map.Find(8, 5 + inputs), nullptr) << "one input line per field, no more";
  }
  // Each value's line holds its text (a value read at the end of the file
  // has no line).
  size_t lines = 1;
  // Counting starts at 1 for a last line without a newline. A text that ends in a newline
  // therefore counts one more, which is harmless for an upper bound.
  for (char c : text) lines += c == '\n' ? 1 : 0;
  for (const SettingValue& v : map.values) {
    if (v.line.number == 0) continue;
    EXPECT_LE(static_cast<size_t>(v.line.number), lines);
    EXPECT_NE(v.line.text.find(v.value), std::string::npos);
  }
}

// Puts a CR before every LF, so the text passed in must have plain LF ends; a CR already there
// would be doubled.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Changes the first occurrence only. If `from` is not found, the test is marked failed and the
// text comes back unchanged, so a case cannot quietly run on an unaltered file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `name` labels a failure. `whole` stays false where the header count is not to be checked, as
// when a header is swallowed as a value or is absent.
struct OddFile {
  const char* name;
  std::string text;
  bool whole = false;  // every section header stands where it belongs
};

// The position in this list is the test parameter, so reordering it renumbers the tests. The value
// with a NUL is built with its length, 10, because a plain literal would end at the NUL after 7
// characters.
std::vector<OddFile> OddFiles() {
  const std::string members = ExampleSettings("examples/members/members.ini", "/tmp/m.dat");
  const std::string staff = ExampleSettings("examples/guarded/staff.ini", "/tmp/s.dat");
  const std::string built = MemberSite().Text();
  return {
      {"members example", members, true},
      {"staff example", staff, true},
      {"members with CR LF", WithCrLf(members), true},
      {"staff with CR LF", WithCrLf(staff), true},
      {"built site", built, true},
      {"a value line missing (a header read as a value)",
       Replaced(built, "email=admin@example.org\n", "")},
      {"the last input line missing (the end of the file)", built.substr(0, built.rfind("p=10"))},
      {"a line longer than a piece",
       Replaced(built, "site=Club", "site=" + std::string(6000, 'x'))},
      {"a NUL inside a value", Replaced(built, "site=Club", std::string("site=Cl\0ub", 10))},
      {"a byte-order mark", "\xEF\xBB\xBF" + built},
      {"no header line", "main=x\ncount=5\n"},
      {"more fields than 20", Replaced(built, "count=7", "count=25")},
      {"passwords on", Replaced(built, "[Passwords]\non=0\n",
                                "[Passwords]\non=1\nsearch=s\nchange=c\nadd=a\ncase=1\nper=1\n"
                                "master=m\n")},
      {"passwords off with lines below",
       Replaced(built, "[Passwords]\non=0\n",
                "[Passwords]\non=0\nsearch=s\nchange=c\nadd=a\ncase=1\nper=1\nmaster=m\n")},
      {"a ninth section", built + "[More]\nx=1\n"},
      {"a lone CR in a value", Replaced(built, "site=Club", "site=Cl\rub")},
  };
}

class MapAgrees : public ::testing::TestWithParam<size_t> {};

// ExpectAgreement skips a section whose header the map lacks, so a map that found nothing would
// pass much of it. The header count for whole files closes that gap.
TEST_P(MapAgrees, WithTheParser) {
  const OddFile file = OddFiles()[GetParam()];
  SCOPED_TRACE(file.name);
  // Agreement is checked section by section where the map found a header:
  // in a whole file it must find all eight, and the [Options] header after
  // them where the file has one.
  if (file.whole) {
    // The newline in the search makes the header count only at the start of a line. It also
    // matches in the CR LF files, where the LF still comes directly before the bracket.
    const bool options = file.text.find("\n[Options]") != std::string::npos;
    EXPECT_EQ(MapSettings(file.text).headers.size(), options ? 9U : 8U);
  }
  ExpectAgreement(file.text);
}

// The range is taken from the list's size, so a file added to OddFiles gets its test without a
// change here.
INSTANTIATE_TEST_SUITE_P(Files, MapAgrees, ::testing::Range<size_t>(0, OddFiles().size()));

// Sections count from 1 and places from 0: {3, 0} is the first value of the third section, and {8,
// 11} is the seventh input line, 5 + 6.
TEST(SettingsMap, NumbersEachValueByItsLine) {
  const std::string text = ExampleSettings("examples/members/members.ini", "/tmp/m.dat");
  const SettingsMap map = MapSettings(text);
  struct Case {
    int section, place;
    std::string line;
  };
  const Case cases[] = {
      {1, 0, "Main page=/members/"},    {1, 2, "Record file=/tmp/m.dat"},
      {3, 0, "Passwords on=0"},         {4, 1, "Widths=40,60,60,20,400,20,10"},
      {7, 1, "Sort choices=Name,City"}, {8, 5, "Name input=30"},
      {8, 11, "Password input=10"},
  };
  for (const Case& c : cases) {
    const SettingValue* value = map.Find(c.section, c.place);
    ASSERT_NE(value, nullptr) << c.line;
    EXPECT_EQ(value->line.number, LineOf(text, c.line)) << c.line;
    // Only the start of the line is compared, so text may follow the part given in the case.
    EXPECT_EQ(value->line.text.substr(0, c.line.size()), c.line);
  }
  // The sixth section gives no values, but its header is still recorded, which keeps the numbers
  // of the sections after it right.
  ASSERT_NE(map.Header(6), nullptr);
  EXPECT_EQ(map.Header(6)->line.number, LineOf(text, "[Notes]"));
  // The eight, then the [Options] section of the example.
  ASSERT_EQ(map.headers.size(), 9U);
  // `headers` is indexed from 0, unlike Header(), so [8] is the ninth header.
  EXPECT_EQ(map.headers[8].line.number, LineOf(text, "[Options]"));
}

// Looks values up by setting instead of by section and place. The field number, from 0, matters
// for InputLine, which has one line per field: field 3 is the fourth input line.
TEST(SettingsMap, FindsEachValueByItsSetting) {
  const std::string text = ExampleSettings("examples/guarded/staff.ini", "/tmp/s.dat");
  const SettingsMap map = MapSettings(text);
  struct Case {
    SettingId id;
    int field;
    std::string line;
  };
  const Case cases[] = {
      {SettingId::RecordFile, 0, "Record file=/tmp/s.dat"},
      {SettingId::MasterPassword, 0, "Master password=hillside"},
      {SettingId::ExpiryDays, 0, "Expire after days=365"},
      {SettingId::InputLine, 0, "Name input=30"},
      {SettingId::InputLine, 3, "Group input=16,(Optics,Chemistry,Workshop,Office)"},
  };
  for (const Case& c : cases) {
    const SettingValue* value = map.Find(c.id, c.field);
    ASSERT_NE(value, nullptr) << c.line;
    EXPECT_EQ(value->line.text, c.line);
    // Compares addresses: the value must point at the very row that PlaceOf returns, so an equal
    // copy would fail.
    EXPECT_EQ(value->row, &PlaceOf(c.id)) << c.line;
    EXPECT_EQ(value->field, c.field) << c.line;
  }
  EXPECT_EQ(map.Find(SettingId::InputLine, 7), nullptr) << "seven fields, seven input lines";
}

// With the email line gone, the second section takes the next line, "[Passwords]", as its value.
// That line then no longer opens a section, so "[Fields]" becomes the third header instead of the
// fourth.
TEST(SettingsMap, AHeaderReadAsAValueShiftsTheSections) {
  const std::string text = Replaced(MemberSite().Text(), "email=admin@example.org\n", "");
  const SettingsMap map = MapSettings(text);
  const SettingValue* webmaster = map.Find(2, 0);
  ASSERT_NE(webmaster, nullptr);
  EXPECT_EQ(webmaster->line.text, "[Passwords]");
  EXPECT_EQ(webmaster->line.number, LineOf(text, "[Passwords]"));
  // The fields' header opens the third section now.
  ASSERT_NE(map.Header(3), nullptr);
  EXPECT_EQ(map.Header(3)->line.text, "[Fields]");
}

// The line has 6005 characters and the first piece holds 4999. Less the 5 of "site=", that leaves
// 4994 for the site name, and the other 1006 characters are read as the next value.
TEST(SettingsMap, ALongLineIsReadInPieces) {
  const std::string text =
      Replaced(MemberSite().Text(), "site=Club", "site=" + std::string(6000, 'x'));
  const SettingsMap map = MapSettings(text);
  const SettingValue* site = map.Find(8, 0);
  const SettingValue* heading = map.Find(8, 1);
  ASSERT_NE(site, nullptr);
  ASSERT_NE(heading, nullptr);
  EXPECT_TRUE(site->line.cut);
  EXPECT_EQ(site->value.size(), 4999U - 5);
  // The rest of the same line is the next value, and has no '='.
  EXPECT_TRUE(heading->line.continuation);
  EXPECT_EQ(heading->line.number, site->line.number);
  EXPECT_FALSE(heading->hasEquals);
  // Without an '=' the value is empty, so the rest of the long line is not taken as the list
  // heading.
  EXPECT_EQ(heading->value, "");
}

// Places count from 0 but the words count from 1: place 7 is "value 8", and place 9 of section 8
// is field 5, since 9 - 5 + 1 = 5. Place -1 must also give words, "value 0".
TEST(SettingsMap, DescribesEachPlace) {
  struct Case {
    int section, place;
    const char* words;
  };
  const Case cases[] = {
      {1, 2, "record file"},
      {3, 6, "master password"},
      {4, 1, "field widths"},
      {8, 5, "input line of field 1"},
      {8, 9, "input line of field 5"},
      // Places no line fills: past a section's last line, the unread sixth
      // section, a ninth.
      {3, 7, "value 8 of section 3"},
      {6, 0, "value 1 of section 6"},
      {9, 0, "value 1 of section 9"},
      {1, -1, "value 0 of section 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeSettingPlace(c.section, c.place), c.words) << c.section << "," << c.place;
  }
}

}  // namespace
}  // namespace webdir
