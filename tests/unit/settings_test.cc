// The positional settings file: sections counted by their header lines, values
// by their line after the header, and every value form.
#include "config/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace webdir {
namespace {

// Starts from a default-constructed Settings, so a value the text doesn't reach shows up in a test
// as its default.
Settings Parse(const std::string& text) {
  Settings settings;
  ParseSettings(text, settings);
  return settings;
}

// A complete file; sections 3, 4, 7 and 8 can be swapped for a case.
struct FileParts {
  // A first value of 0 makes the parser skip the rest of this section, so a single line is enough
  // here.
  std::string passwords = "[Passwords]\non=0\n";
  // Four values in fixed order: field count, widths, names and compaction threshold. The star
  // before E-mail marks a required field and is not part of the stored name.
  std::string fields =
      "[Fields]\ncount=5\nwidths=20,30,40,20,10\nnames=Name,*E-mail,Homepage,Date,Password\n"
      "compact=6\n";
  // The sort list names fields by their text. The parser turns it into zero-based field indexes,
  // so Homepage,Name becomes 2, 0.
  std::string search = "[Search]\nmax=50\nsort=Homepage,Name\n";
  // Five values for the whole page come first, then one input line for each field in field order.
  // The keys n, e, h, d and p carry no meaning; only the position of a line assigns it to a field.
  std::string pages =
      "[Pages]\nsite=Club\nheading=All of us\nlinewidth=70\ntable=Name,Homepage\nspans=2,1,0\n"
      "n=30\ne=25,x\nh=0,\"5,40\"\nd=12\np=0,(Yes,No,Maybe)\n";

  // Joins the eight sections in the order the parser counts them: addresses, webmaster, passwords,
  // fields, dates, one unused, search, pages. A swapped part must bring its own header line and
  // end with a line end, or the sections after it move to other positions.
  std::string Text() const {
    return "[Addresses]\nmain=http://example.org/\nscript=/cgi-bin/dir.cgi\nfile=/var/dir.dat\n"
           "[Webmaster]\nemail=admin@example.org\n" +
           passwords + fields + "[Dates]\nformat=3\nexpiry=90\n[Unused]\nignored=1\n" + search +
           pages;
  }
};

TEST(ParseSettings, ReadsEveryValueOfACompleteFile) {
  Settings s = Parse(FileParts().Text());
  EXPECT_EQ(s.mainPageUrl, "http://example.org/");
  EXPECT_EQ(s.scriptUrl, "/cgi-bin/dir.cgi");
  EXPECT_EQ(s.recordFilePath, "/var/dir.dat");
  EXPECT_EQ(s.webmasterEmail, "admin@example.org");
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.fieldCount, 5);
  EXPECT_EQ(s.fieldWidths[0], 20);
  EXPECT_EQ(s.fieldWidths[4], 10);
  // The width list has five items, so the sixth slot keeps its 0.
  EXPECT_EQ(s.fieldWidths[5], 0);
  EXPECT_EQ(s.fieldNames[1], "E-mail");
  // Only the second name carries the star, so only slot 1 is set.
  EXPECT_EQ(s.requiredFields[0], 0);
  EXPECT_EQ(s.requiredFields[1], 1);
  EXPECT_EQ(s.requiredFields[2], 0);
  EXPECT_EQ(s.compactThreshold, 6);
  EXPECT_EQ(s.dateFormat, 3);
  EXPECT_EQ(s.expiryDays, 90);
  EXPECT_EQ(s.maxMatches, 50);
  EXPECT_EQ(s.sortChoices[0], 2);
  EXPECT_EQ(s.sortChoices[1], 0);
  // The sort list is closed with -1, because 0 is a valid index there, that of the first field.
  EXPECT_EQ(s.sortChoices[2], -1);
  EXPECT_EQ(s.siteName, "Club");
  EXPECT_EQ(s.listHeading, "All of us");
  EXPECT_EQ(s.formLineWidth, 70);
  // Table fields are one-based, unlike the sort choices: Name is 1 and Homepage is 3, which leaves
  // 0 for an unused slot.
  EXPECT_EQ(s.tableFields[0], 1);
  EXPECT_EQ(s.tableFields[1], 3);
  EXPECT_EQ(s.tableFields[2], 0);
  EXPECT_EQ(s.tableColspans[0], 2);
  EXPECT_EQ(s.tableColspans[1], 1);
  EXPECT_EQ(s.tableColspans[2], 0);
  EXPECT_EQ(s.inputSizes[0], 30);
  EXPECT_EQ(s.inputKinds[0], InputKind::Text);
  EXPECT_EQ(s.inputSizes[1], 25);
  // The value is 25,x: after the comma stands neither a quote nor an opening parenthesis, so the
  // field stays a plain text input of size 25.
  EXPECT_EQ(s.inputKinds[1], InputKind::Text);
  EXPECT_EQ(s.inputKinds[2], InputKind::Textarea);
  // The quoted pair "5,40" gives the rows first, then the columns.
  EXPECT_EQ(s.textareaRows[2], 5);
  EXPECT_EQ(s.textareaCols[2], 40);
  EXPECT_EQ(s.inputSizes[3], 12);
  EXPECT_EQ(s.inputKinds[4], InputKind::Select);
  EXPECT_EQ(s.optionCounts[4], 3);
  EXPECT_EQ(s.selectOptions[4][2], "Maybe");
}

TEST(ParseSettings, CrLfLineEndsReadLikeLf) {
  std::string lf = FileParts().Text();
  std::string crlf;
  for (char c : lf) {
    // The carriage return goes in before each line feed, so every line of the copy ends in both
    // bytes.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  Settings a = Parse(lf);
  Settings b = Parse(crlf);
  // Text values show a leftover carriage return at once, as it would be the last byte of the path
  // or of the last name. A number read in atoi fashion would hide it.
  EXPECT_EQ(b.recordFilePath, "/var/dir.dat");
  EXPECT_EQ(b.fieldNames[4], "Password");
  EXPECT_EQ(b.selectOptions[4][2], a.selectOptions[4][2]);
  EXPECT_EQ(b.textareaCols[2], 40);
  EXPECT_EQ(b.sortChoices, a.sortChoices);
}

// Values are only taken once a header line has opened a section, so these well-formed lines are
// all passed over.
TEST(ParseSettings, FileWithoutHeaderLinesKeepsTheDefaults) {
  Settings s = Parse("main=http://example.org/\ncount=5\nwidths=1,2,3\n");
  Settings defaults;
  EXPECT_EQ(s.mainPageUrl, "");
  EXPECT_EQ(s.recordFilePath, "");
  EXPECT_EQ(s.fieldCount, 0);
  EXPECT_EQ(s.fieldWidths, defaults.fieldWidths);
  EXPECT_EQ(s.sortChoices, defaults.sortChoices);
  // Textarea is the default kind of a field whose input line was never read; an input line that is
  // read but empty gives Text instead.
  EXPECT_EQ(s.inputKinds[0], InputKind::Textarea);
  EXPECT_EQ(s.flags, 0u);
}

TEST(ParseSettings, OnlyTheOrderOfHeaderLinesCounts) {
  std::string text = FileParts().Text();
  std::string renamed;
  // Every header becomes "[" followed by other text, or "[" alone.
  size_t start = 0;
  int n = 0;
  // Each line must end in a line feed: without one, find returns npos, end + 1 wraps to 0 and the
  // loop starts over for ever. Text() ends in a line feed with the default parts.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // The headers alternate between a bare bracket and one that holds an equals sign, so neither a
    // missing name nor a value-like text may keep a line from counting as a header. Value lines
    // are copied unchanged.
    renamed += line[0] == '[' ? (n++ % 2 == 0 ? "[" : "[x = y]") : line;
    renamed += '\n';
    start = end + 1;
  }
  Settings a = Parse(text);
  Settings b = Parse(renamed);
  EXPECT_EQ(b.recordFilePath, a.recordFilePath);
  EXPECT_EQ(b.fieldNames, a.fieldNames);
  EXPECT_EQ(b.maxMatches, a.maxMatches);
  EXPECT_EQ(b.siteName, a.siteName);
  EXPECT_EQ(b.optionCounts, a.optionCounts);
}

// Value lines stand in the order on, search, change, add, case, per entry, master. The three
// switches count as set when their number is not 0, the four passwords when their text is not
// empty.
TEST(ParseSettings, PasswordSectionSetsItsFlags) {
  struct Case {
    std::string section;
    uint32_t flags;
  };
  // Numbers are read as far as their digits go: yes reads as 0 and turns passwords off, 10 turns
  // them on, and 1x counts as 1. With a first value of 0 the remaining lines set no flag, even
  // when they are filled in. 0x7F is seven bits, one for each flag the other cases name.
  const Case cases[] = {
      {"on=0\ns=a\nc=b\na=c\ncase=1\nper=1\nm=d\n", 0},
      {"on=yes\ns=a\n", 0},
      {"on=10\ns=\nc=\na=\ncase=\nper=\nm=\n", PasswordsOn},
      {"on=1\ns=\nc=\na=\ncase=0\nper=0\nm=\n", PasswordsOn},
      {"on=1\ns=a\nc=\na=\ncase=\nper=\nm=\n", PasswordsOn | SearchPasswordSet},
      {"on=1\ns=\nc=b\na=c\ncase=1x\nper=0\nm=\n",
       PasswordsOn | ChangePasswordSet | AddPasswordSet | CaseSensitivePasswords},
      {"on=1\ns=\nc=\na=\ncase=\nper=1\nm=d\n",
       PasswordsOn | PerEntryPasswords | MasterPasswordSet},
      {"on=1\ns=a\nc=b\na=c\ncase=1\nper=1\nm=d\n", 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    FileParts parts;
    parts.passwords = "[Passwords]\n" + c.section;
    Settings s = Parse(parts.Text());
    // The password section has one, two or seven lines in these cases, yet the next section must
    // still be found by its header.
    EXPECT_EQ(s.flags, c.flags);
    // Lines skipped after a first value of 0 never shift the later sections.
    EXPECT_EQ(s.fieldCount, 5);
    EXPECT_EQ(s.siteName, "Club");
  }
}

// With the switch at 0 the password lines are not stored at all, so the fields stay empty rather
// than being filled and ignored.
TEST(ParseSettings, PasswordsOffLeavesThePasswordsEmpty) {
  FileParts parts;
  parts.passwords = "[Passwords]\non=0\ns=secret\nc=change\n";
  Settings s = Parse(parts.Text());
  EXPECT_EQ(s.searchPassword, "");
  EXPECT_EQ(s.changePassword, "");
  // All seven lines are needed here, as the section is read by position once passwords are on; the
  // master password is the seventh value.
  parts.passwords = "[Passwords]\non=1\ns=secret\nc=change\na=add\ncase=0\nper=0\nm=master\n";
  s = Parse(parts.Text());
  EXPECT_EQ(s.searchPassword, "secret");
  EXPECT_EQ(s.changePassword, "change");
  EXPECT_EQ(s.addPassword, "add");
  EXPECT_EQ(s.masterPassword, "master");
}

// The split is at the first equals sign, so a later one belongs to the value: email== gives a
// single equals sign. A line without one gives an empty value but still takes up its position, and
// blanks around a value are kept.
TEST(ParseSettings, ValueIsEverythingAfterTheFirstEqualsSign) {
  // The last line has no line end.
  Settings s =
      Parse("[A]\nmain=http://x/?a=b\nscript no equals sign\nfile= spaced value \n[W]\nemail==");
  EXPECT_EQ(s.mainPageUrl, "http://x/?a=b");
  EXPECT_EQ(s.scriptUrl, "");
  EXPECT_EQ(s.recordFilePath, " spaced value ");
  EXPECT_EQ(s.webmasterEmail, "=");
}

// The first section takes three value lines. Until it has them, the parser does not look for a
// bracket, which is why the line counts as the second value.
TEST(ParseSettings, ValueLinesAreNeverTakenForHeaders) {
  // The second value line starts with '[' and is still the script address.
  Settings s = Parse("[A]\nmain=m\n[script]=s\nfile=f\n[W]\nemail=e\n");
  EXPECT_EQ(s.scriptUrl, "s");
  EXPECT_EQ(s.recordFilePath, "f");
  EXPECT_EQ(s.webmasterEmail, "e");
}

TEST(ParseSettings, OverlongLineIsReadInPiecesOfAtMost4999Bytes) {
  std::string longValue(5000, 'a');
  // The main line is 5 + 5000 = 5005 bytes, so 6 bytes are left over after the first piece of
  // 4999. That remainder uses up the second position, and each later value moves down by one: /s
  // becomes the record file and /f is not read.
  Settings s = Parse("[A]\nmain=" + longValue + "\nscript=/s\nfile=/f\n");
  // The first piece is "main=" and 4994 bytes; the rest of the line is the
  // next value line (no '=': empty), and the script line comes third.
  EXPECT_EQ(s.mainPageUrl, std::string(4994, 'a'));
  EXPECT_EQ(s.scriptUrl, "");
  EXPECT_EQ(s.recordFilePath, "/s");
}

// The star counts only as the first byte of an item. After a blank it stays in the name, and the
// field is not required.
TEST(ParseSettings, NameListKeepsSpacesAndRequiredMarks) {
  FileParts parts;
  parts.fields =
      "[F]\ncount=5\nwidths=20,30,40,20,10\nnames=Name, *E-mail, Homepage,Date,Pw\nc=1\n";
  parts.search = "[S]\nmax=5\nsort=Name, Homepage\n";
  Settings s = Parse(parts.Text());
  EXPECT_EQ(s.fieldNames[0], "Name");
  EXPECT_EQ(s.fieldNames[1], " *E-mail");
  EXPECT_EQ(s.fieldNames[2], " Homepage");
  EXPECT_EQ(s.requiredFields[1], 0);
  EXPECT_EQ(s.requiredFields[2], 0);
  // The sort list's items keep their spaces too, so they still find the names.
  EXPECT_EQ(s.sortChoices[0], 0);
  EXPECT_EQ(s.sortChoices[1], 2);
  EXPECT_EQ(s.sortChoices[2], -1);
}

// Names match without regard to case. An unknown name stores 0, which reads the same as the first
// field; the list still goes on after it.
TEST(ParseSettings, SortList) {
  struct Case {
    std::string names;
    std::string sort;
    std::vector<int16_t> expected;  // the first slots
  };
  // In the third case Pw is the last of five fields and is treated like an unknown name, giving 0,
  // while Date gives 3. An empty item ends the list at its slot, so an empty list holds -1 in slot
  // 0.
  const Case cases[] = {
      {"Name,E-mail,Homepage,Date,Pw", "Name,Nosuchfield,Homepage", {0, 0, 2, -1}},
      {"Name,E-mail,Homepage,Date,Pw", "HOMEPAGE,e-mail", {2, 1, -1}},
      {"Name,E-mail,Homepage,Date,Pw", "Pw,Date", {0, 3, -1}},  // the last field never matches
      {"Name,E-mail,Homepage,Date,Pw", "", {-1}},
      {"Name,E-mail,Homepage,Date,Pw", "Name,,Homepage", {0, -1}},  // an empty item ends it
      {"Info,Name,Info,Date,Pw", "info", {2, -1}},                  // the last equal name wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    FileParts parts;
    parts.fields = "[F]\ncount=5\nwidths=20,30,40,20,10\nnames=" + c.names + "\nc=1\n";
    parts.search = "[S]\nmax=5\nsort=" + c.sort + "\n";
    Settings s = Parse(parts.Text());
    // Only the slots listed in the case are compared; what stands after the end mark is left open.
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(s.sortChoices[k], c.expected[k]) << k;
  }
}

TEST(ParseSettings, SortListOfTwentyItemsWritesNoEndMark) {
  FileParts parts;
  std::string sort = "Homepage";
  // Adds 24 items to the first, 25 in all, which is more than the slots can hold.
  for (int k = 1; k < 25; ++k) sort += ",E-mail";
  parts.search = "[S]\nmax=5\nsort=" + sort + "\n";
  Settings s = Parse(parts.Text());
  EXPECT_EQ(s.sortChoices[0], 2);
  // Every slot holds a field, so no -1 follows. Code that walks the sort choices must therefore
  // also stop at kMaxFields.
  for (int k = 1; k < kMaxFields; ++k) EXPECT_EQ(s.sortChoices[k], 1) << k;
}

// An unknown name takes up its slot with 0 and does not end the list: Name still lands in slot 2.
// The lookup ignores case here too.
TEST(ParseSettings, TableListStoresOneBasedFieldsAndZeroForUnknownNames) {
  FileParts parts;
  parts.pages = "[P]\nsite=S\nheading=H\nlinewidth=70\ntable=homepage,Bogus,Name\nspans=1,1\n";
  Settings s = Parse(parts.Text());
  EXPECT_EQ(s.tableFields[0], 3);
  EXPECT_EQ(s.tableFields[1], 0);
  EXPECT_EQ(s.tableFields[2], 1);
  EXPECT_EQ(s.tableFields[3], 0);
}

TEST(ParseSettings, NumberLists) {
  struct Case {
    std::string widths;
    std::vector<uint16_t> expected;  // the first slots
  };
  // 65537 is 65536 + 1, so its low 16 bits are 1; 2x reads as 2. A list that begins with a comma
  // has an empty first item and ends before any number is stored.
  const Case cases[] = {
      {"20,30,,40", {20, 30, 0, 0}},  // two commas in a row end the list
      {"65537,2x, 7", {1, 2, 7}},     // low 16 bits; atoi reading; leading blank allowed
      {",5", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widths);
    FileParts parts;
    parts.fields = "[F]\ncount=5\nwidths=" + c.widths + "\nnames=A,B,C,D,E\nc=1\n";
    Settings s = Parse(parts.Text());
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(s.fieldWidths[k], c.expected[k]) << k;
  }
}

TEST(ParseSettings, NumberListStopsAfterTwentyItems) {
  FileParts parts;
  std::string widths = "1";
  // Builds the list 1,2,3 up to 30, so the item in slot k is k + 1 and slot 19 must hold 20.
  for (int k = 2; k <= 30; ++k) widths.append(",").append(std::to_string(k));
  parts.fields = "[F]\ncount=5\nwidths=" + widths + "\nnames=A,B,C,D,E\nc=4\n";
  Settings s = Parse(parts.Text());
  EXPECT_EQ(s.fieldWidths[19], 20);
  // The ten surplus items are dropped with their line, so the names and the threshold are still
  // read from their own lines.
  EXPECT_EQ(s.compactThreshold, 4);
}

// The number before the comma is the size. What follows the comma picks the kind: a quote means a
// textarea with rows and columns, an opening parenthesis a select with its options, anything else
// a text input.
TEST(ParseSettings, PerFieldInputLines) {
  struct Case {
    std::string value;
    int16_t size;
    InputKind kind;
    int16_t rows = 0, cols = 0;
    std::vector<std::string> options = {};
  };
  // An empty option ends the list, so (Yes,,No) keeps only Yes. Blanks belong to the option text,
  // and a missing closing parenthesis lets the last option run to the end of the line. An empty
  // value still counts as read and gives Text with size 0.
  const Case cases[] = {
      {"30", 30, InputKind::Text},
      {"0,\"5,40\"", 0, InputKind::Textarea, 5, 40},
      {"12,\"3,60", 12, InputKind::Textarea, 3, 60},  // no closing quote: cols run to the end
      {"0,(Yes,No,Maybe)", 0, InputKind::Select, 0, 0, {"Yes", "No", "Maybe"}},
      {"0,(Yes,,No)", 0, InputKind::Select, 0, 0, {"Yes"}},
      {"0,( Yes, No)", 0, InputKind::Select, 0, 0, {" Yes", " No"}},
      {"0,(A,B", 0, InputKind::Select, 0, 0, {"A", "B"}},
      {"7,", 7, InputKind::Text},
      {"7,x", 7, InputKind::Text},
      {"", 0, InputKind::Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FileParts parts;
    parts.pages = "[P]\nsite=S\nheading=H\nlinewidth=70\ntable=Name\nspans=1\nn=" + c.value + "\n";
    Settings s = Parse(parts.Text());
    EXPECT_EQ(s.inputSizes[0], c.size);
    EXPECT_EQ(s.inputKinds[0], c.kind);
    EXPECT_EQ(s.textareaRows[0], c.rows);
    EXPECT_EQ(s.textareaCols[0], c.cols);
    // This one must stop the test on a mismatch, because the loop below relies on the count.
    ASSERT_EQ(s.optionCounts[0], c.options.size());
    for (size_t k = 0; k < c.options.size(); ++k) EXPECT_EQ(s.selectOptions[0][k], c.options[k]);
  }
}

TEST(ParseSettings, OptionListKeepsItsFirstTwentyOptions) {
  std::string options = "o1";
  // Builds o1 to o25; option k stands in slot k - 1, so the last one kept is o20 in slot 19.
  for (int k = 2; k <= 25; ++k) options += ",o" + std::to_string(k);
  FileParts parts;
  parts.pages =
      "[P]\nsite=S\nheading=H\nlinewidth=70\ntable=Name\nspans=1\nn=0,(" + options + ")\n";
  Settings s = Parse(parts.Text());
  EXPECT_EQ(s.optionCounts[0], 20);
  EXPECT_EQ(s.selectOptions[0][19], "o20");
}

// The pages are the eighth and last section, so leaving them out shifts nothing else, and the five
// fields keep their defaults.
TEST(ParseSettings, MissingPagesSectionLeavesEveryFieldATextareaWithoutSize) {
  FileParts parts;
  parts.pages = "";
  Settings s = Parse(parts.Text());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.inputKinds[i], InputKind::Textarea) << i;
    EXPECT_EQ(s.textareaRows[i], 0) << i;
    EXPECT_EQ(s.textareaCols[i], 0) << i;
  }
}

TEST(ParseSettings, ShortSectionSwallowsTheNextHeader) {
  // The 4th section lacks its compactThreshold line: the 5th header becomes
  // that value, the 5th section's lines are skipped and the 6th section's
  // lines are read as the 5th section's values.
  std::string text =
      "[A]\nmain=m\nscript=s\nfile=f\n[W]\nemail=e\n[P]\non=0\n"
      "[F]\ncount=5\nwidths=20,30,40,20,10\nnames=Name,E-mail,Homepage,Date,Pw\n"
      "[Dates]\nformat=3\nexpiry=9\n"
      "[Unused]\na=2\nb=30\n";
  Settings s = Parse(text);
  EXPECT_EQ(s.fieldCount, 5);
  // The swallowed header has no equals sign, so its value is empty and reads as 0.
  EXPECT_EQ(s.compactThreshold, 0);
  // These are the values 2 and 30 of the section headed Unused, now the fifth header that is
  // counted; 3 and 9 are passed over.
  EXPECT_EQ(s.dateFormat, 2);
  EXPECT_EQ(s.expiryDays, 30);
}

TEST(ParseSettings, SectionsAfterTheEighthAreNotRead) {
  Settings s = Parse(FileParts().Text() + "[Ninth]\nmain=other\n[Tenth]\nx=1\n");
  EXPECT_EQ(s.mainPageUrl, "http://example.org/");
  EXPECT_EQ(s.siteName, "Club");
}

// Only dots after the last slash count: the one in cgi.d or in ./ stays. dir.test.cgi is cut at
// its first dot and becomes dir.ini, and a name without a dot just gets the ending added.
TEST(SettingsPathFor, CutsTheLastComponentBeforeItsFirstDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/cgi.d/dir.cgi", "/srv/cgi.d/dir.ini"},
      {"/srv/cgi/dir.test.cgi", "/srv/cgi/dir.ini"},
      {"/srv/cgi.d/dir", "/srv/cgi.d/dir.ini"},
      {"dir.cgi", "dir.ini"},
      {"./dir.cgi", "./dir.ini"},
      {"dir", "dir.ini"},
  };
  for (const auto& [invocation, expected] : cases) {
    EXPECT_EQ(SettingsPathFor(invocation), expected) << invocation;
  }
}

TEST(CheckDataModel, RefusesLayoutsTheRecordFileCannotHold) {
  struct Case {
    int fieldCount;
    std::vector<uint16_t> widths;
    bool usable;
  };
  // The first field needs 3 bytes and the others 2, except the time stamp, the last but one, which
  // may even be 0. The widths together must reach 8: 3 + 3 + 2 is just enough, 3 + 0 + 2 = 5 is
  // not.
  const Case cases[] = {
      {3, {3, 3, 2}, true},   // the time-stamp slot may be narrow
      {3, {3, 0, 2}, false},  // but the header line needs 8 bytes for its counter
      {2, {20, 10}, false},
      {21, {}, false},
      {5, {2, 10, 10, 20, 10}, false},
      {5, {20, 1, 10, 20, 10}, false},
      {5, {20, 10, 10, 20, 1}, false},  // the password slot too
      {5, {20, 2, 2, 0, 2}, true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.fieldCount = c.fieldCount;
    for (size_t i = 0; i < c.widths.size(); ++i) s.fieldWidths[i] = c.widths[i];
    // Gives the 21-field case ample widths, so that only the field count can be the reason for its
    // refusal.
    if (c.fieldCount == 21) s.fieldWidths.fill(20);
    const Status model = CheckDataModel(s);
    EXPECT_EQ(model.ok(), c.usable) << c.fieldCount << " fields";
    if (!model.ok()) {
      EXPECT_EQ(model.kind(), Status::Kind::Refused);
      EXPECT_NE(model.Describe(), "");
    }
  }
  // Twenty is the highest count accepted; together with the cases of 2, 3 and 21 fields this fixes
  // both ends of the range.
  Settings twenty;
  twenty.fieldCount = 20;
  twenty.fieldWidths.fill(5);
  EXPECT_TRUE(CheckDataModel(twenty).ok());
  // The refusal is the program's sentence, whole.
  Settings two;
  two.fieldCount = 2;
  EXPECT_EQ(CheckDataModel(two).Describe(),
            "The number of fields must be between 3 and 20; the settings file gives 2.");
}

// Every item is cut to the width of the field at its position, so each item
// the program's own forms send at a position must fit that field.
TEST(CheckFormsFit, RefusesFieldsTooNarrowForTheForms) {
  const std::string on =
      "[Passwords]\non=1\nsearch=%s\nchange=%c\nadd=\ncase=0\nown=0\nmaster=%m\n";
  auto passwords = [&](const std::string& search, const std::string& change,
                       const std::string& master) {
    // The markers are replaced one after the other, each at its first occurrence, so a password
    // given here must not itself contain a later marker.
    std::string text = on;
    text.replace(text.find("%s"), 2, search);
    text.replace(text.find("%c"), 2, change);
    text.replace(text.find("%m"), 2, master);
    return text;
  };
  auto fields = [](const std::string& widths) {
    return "[Fields]\ncount=5\nwidths=" + widths +
           "\nnames=Name,*E-mail,Homepage,Date,Password\ncompact=6\n";
  };
  // A field of width w holds an item of at most w - 1 bytes, so the width asked for is the length
  // plus one: display has 7 bytes and needs 8, Homepage 8 and needs 9, the 12-byte passwords 13.
  // The second case has the smallest widths that pass with passwords off, and the five after it
  // narrow one field each.
  const struct {
    const char* what;
    std::string passwords;
    std::string widths;
    std::string reason;  // "" when accepted
  } cases[] = {
      {"wide enough", "[Passwords]\non=0\n", "20,30,40,20,10", ""},
      {"exactly wide enough", "[Passwords]\non=0\n", "8,9,9,7,8", ""},
      {"a name field under 8 bytes breaks list all", "[Passwords]\non=0\n", "7,9,9,7,8",
       "Field 1 (Name) is 7 bytes wide, but the action \"display\" of the list-all link is sent "
       "in its place and would be cut; it needs a width of at least 8."},
      {"the field list of the search form", "[Passwords]\non=0\n", "8,8,9,7,8",
       "Field 2 (E-mail) is 8 bytes wide, but the field name \"Homepage\" in the search form's "
       "field list is sent in its place and would be cut; it needs a width of at least 9."},
      {"the sort list", "[Passwords]\non=0\n", "8,9,8,7,8",
       "Field 3 (Homepage) is 8 bytes wide, but the sort choice \"Homepage\" of the search form "
       "is sent in its place and would be cut; it needs a width of at least 9."},
      {"a 5-byte fourth field cuts every search", "[Passwords]\non=0\n", "8,9,9,5,8",
       "Field 4 (Date) is 5 bytes wide, but the action \"search\" of the search form is sent in "
       "its place and would be cut; it needs a width of at least 7."},
      {"a 4-byte password field with passwords off breaks every change", "[Passwords]\non=0\n",
       "8,9,9,7,4",
       "Field 5 (Password) is 4 bytes wide, but the action \"newinfo\" of the entry form is sent "
       "in its place and would be cut; it needs a width of at least 8."},
      {"passwords are named, never shown", passwords("seekseekseek", "", ""), "20,30,40,12,10",
       "Field 4 (Date) is 12 bytes wide, but the search password typed in the search form is "
       "sent in its place; it needs a width of at least 13."},
      {"the master password in the delete form", passwords("", "alter", "bossbossboss"),
       "20,12,40,20,20",
       "Field 2 (E-mail) is 12 bytes wide, but the master password typed in the delete form is "
       "sent in its place; it needs a width of at least 13."},
      {"the change password in the entry form", passwords("", "alteralter", ""), "20,30,40,20,10",
       "Field 5 (Password) is 10 bytes wide, but the change password typed in the entry form is "
       "sent in its place; it needs a width of at least 11."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileParts parts;
    parts.passwords = c.passwords;
    parts.fields = fields(c.widths);
    parts.search = "[Search]\nmax=50\nsort=Homepage,Name\n";
    Settings s = Parse(parts.Text());
    // Makes sure the widths are valid for the record file, so a refusal below comes from the forms
    // alone.
    ASSERT_TRUE(CheckDataModel(s).ok());
    // The whole sentence is compared, so a change to its wording, or to which field is reported,
    // has to be made here as well.
    EXPECT_EQ(CheckFormsFit(s), c.reason);
  }
}

// A file that cannot be read whole gives no settings: the status says why,
// with its errno, and the settings stay as they were.
TEST(LoadSettings, ReadsTheFileOrSaysWhyItCannot) {
  const testing::TempFolder dir("settings");
  const std::string path = dir.File("dir.ini");
  {
    std::ofstream out(path, std::ios::binary);
    out << FileParts().Text();
  }
  Settings s;
  EXPECT_TRUE(LoadSettings(path, s).ok());
  EXPECT_EQ(s.siteName, "Club");

  std::filesystem::create_directory(dir.File("folder.ini"));
  // The two failures differ in step as well as in kind: a missing file fails at Open, while a
  // folder can be opened for reading and fails only at Read, with EISDIR.
  const struct {
    const char* what;
    std::string path;
    Status::Kind kind;
    Status::Step step;
    int error;
  } cases[] = {
      {"nothing there", dir.File("none.ini"), Status::Kind::NotFound, Status::Step::Open, ENOENT},
      {"a folder opens but cannot be read", dir.File("folder.ini"), Status::Kind::IoError,
       Status::Step::Read, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings untouched;
    // A value set beforehand shows whether a failed load has touched the settings, which defaults
    // could not show.
    untouched.siteName = "as it was";
    const Status loaded = LoadSettings(c.path, untouched);
    EXPECT_EQ(loaded.kind(), c.kind);
    EXPECT_EQ(loaded.step(), c.step);
    EXPECT_EQ(loaded.error(), c.error);
    EXPECT_EQ(loaded.path(), c.path);
    EXPECT_EQ(untouched.siteName, "as it was");
  }
}

// The file is read by its size: whole, whether it fills the first read's
// room, leaves one byte of it or needs more; its last value is read.
TEST(LoadSettings, ReadsFilesOfEverySizeToTheirLastByte) {
  const testing::TempFolder dir("settings");
  const std::string path = dir.File("dir.ini");
  const std::string text = FileParts().Text();
  for (size_t size : {text.size(), size_t{4095}, size_t{4096}, size_t{4097}, size_t{20000}}) {
    SCOPED_TRACE(size);
    // Lines before the first section are no part of any.
    const std::string padding =
        size == text.size() ? "" : "; " + std::string(size - text.size() - 3, 'x') + "\n";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      // The padding goes in front, so the settings text always fills the end of the file, and a
      // read that stops short loses some of it.
      out << padding << text;
    }
    Settings s;
    SettingsFileVersion read;
    ASSERT_TRUE(LoadSettings(path, s, &read).ok());
    EXPECT_EQ(read.size, static_cast<int64_t>(size));
    EXPECT_EQ(s.siteName, "Club");
    // Maybe is the last option of the last line, only a parenthesis and a line end before the end
    // of the file.
    EXPECT_EQ(s.selectOptions[4][2], "Maybe");
  }
}

// What tells a settings file from the one a run read: another file put in
// its place, the same file written again, none at all.
TEST(SettingsFileUnchanged, TellsTheFileReadFromAnyOther) {
  const testing::TempFolder dir("settings");
  const std::string path = dir.File("dir.ini");
  const std::string other = dir.File("other.ini");
  const std::string text = FileParts().Text();
  enum class Change { None, SameTextRenamedOver, WrittenAgainLonger, Removed };
  const struct {
    const char* what;
    Change change;
    bool unchanged;
  } cases[] = {
      {"left alone", Change::None, true},
      {"the same text renamed over it", Change::SameTextRenamedOver, false},
      {"written again, longer", Change::WrittenAgainLonger, false},
      {"removed", Change::Removed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round writes the file afresh, since the round before may have replaced, lengthened or
    // removed it, and then loads it to get a version that fits.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    Settings s;
    SettingsFileVersion read;
    ASSERT_TRUE(LoadSettings(path, s, &read).ok());
    switch (c.change) {
      case Change::None:
        break;
      case Change::SameTextRenamedOver:
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // file before the rename. Name, bytes and length are then the same as before; only the
        // file itself is another.
        std::ofstream(other, std::ios::binary) << text;
        ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        break;
      case Change::WrittenAgainLonger:
        // The file stays in its place but grows by 7 bytes, so the change can be told by size even
        // when both writes fall within one tick of the file time.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text << "; more\n";
        break;
      case Change::Removed:
        ASSERT_EQ(std::remove(path.c_str()), 0);
        break;
    }
    EXPECT_EQ(SettingsFileUnchanged(path, read), c.unchanged);
  }
  EXPECT_FALSE(SettingsFileUnchanged(path, SettingsFileVersion{})) << "an unknown version";
}

}  // namespace
}  // namespace webdir
