// The entry form: rows no wider than formLineWidth, right-aligned labels
// with required marks, the three input kinds, the time-stamp line, the
// password box, the action, and the forms that follow it.
#include "html/entry_form.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace webdir {
namespace {

// The tag is long but prints as one column, the one where an optional field has a blank. Label and
// PasswordLine count it as one character of width for that reason.
const std::string kStar = "<font color=\"ff00ff\">*</font>";
const std::string kFormStart = "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n<PRE>\n";
const std::string kRequiredNote =
    "<h3>Required field(s) is marked by '<font color=\"ff00ff\">*</font>'</h3>\n";
const std::string kPasswordBox = "Password: <INPUT TYPE=\"password\" NAME=\"password\" SIZE=10>\n";
// The two endings differ in the act value and the button text, which is how a comparison tells the
// modes apart. Both must keep the closing "</FORM><hr>" line, since FormPart cuts the page there.
const std::string kChangeEnd =
    "</PRE>\n<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"newinfo\">\n"
    "<INPUT TYPE=\"submit\" value=\"Change Profile\">\n</FORM><hr>\n";
const std::string kAddEnd =
    "</PRE>\n<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"add\">\n"
    "<INPUT TYPE=\"submit\" value=\"Add an Entry\">\n</FORM><hr>\n";

// Name, E-mail (required), Comment, the time stamp Date, and Password; all
// inputs 20 wide (so every layout width is 8 + 20 + 2 = 30).
Settings BaseSettings() {
  // The last two fields have fixed roles: index fieldCount - 2 is the time stamp and index
  // fieldCount - 1 the password. The tests change copies of these settings by number (1 is the
  // required field, 2 the text area, 3 the stamp, 4 the password), so reordering the fields here
  // breaks them.
  Settings s;
  s.mainPageUrl = "http://example.org/";
  s.scriptUrl = "/cgi-bin/dir.cgi";
  s.siteName = "Club";
  s.flags = PasswordsOn;
  s.fieldCount = 5;
  const char* names[] = {"Name", "E-mail", "Comment", "Date", "Password"};
  const uint16_t widths[] = {20, 30, 40, 20, 10};
  for (size_t i = 0; i < 5; ++i) {
    s.fieldNames[i] = names[i];
    s.fieldWidths[i] = widths[i];
    s.inputKinds[i] = InputKind::Text;
    s.inputSizes[i] = 20;
  }
  s.inputSizes[4] = 10;
  s.inputKinds[2] = InputKind::Textarea;
  s.textareaRows[2] = 3;
  s.textareaCols[2] = 30;
  s.requiredFields[1] = 1;
  // Two fields of width 30 fit in 70, three would need 90. Name and E-mail therefore share a row
  // and Comment starts the next one.
  s.formLineWidth = 70;
  // The -1 ends the list, so Name is the single sort choice in the search form.
  s.sortChoices[0] = 0;
  s.sortChoices[1] = -1;
  return s;
}

// A record line with these field texts.
EntryRecord Record(const Settings& s, const std::vector<std::string>& fields) {
  return EntryRecord(testing::RecordText(s.fieldWidths, static_cast<size_t>(s.fieldCount), fields));
}

std::string Show(const Settings& s, const EntryRecord& record, RequestMode mode,
                 std::string_view deleteName = "Ann") {
  // The layout is worked out anew from the settings on each call, so a test must finish changing s
  // before it calls Show.
  RecordLayout layout = RecordLayout::From(s);
  std::ostringstream out;
  Page page{out, s, layout};
  ShowEntryForm(page, record, mode, deleteName);
  return out.str();
}

// The form itself, up to and including its "</FORM><hr>\n".
std::string FormPart(const std::string& page) {
  const std::string end = "</FORM><hr>\n";
  // The first match is the end of the entry form. The forms after it close differently, the delete
  // form with "</form>" and the search form with "</FORM><p>", so neither can be taken for it.
  size_t at = page.find(end);
  // Without the end text the whole page comes back, so a failed comparison shows everything that
  // was printed.
  return at == std::string::npos ? page : page.substr(0, at + end.size());
}

// The count is signed because callers subtract a length from the label width and can go below
// zero. Cast straight to size_t, -6 would become a huge length and the string constructor would
// throw; here zero or less gives an empty string.
std::string Blanks(long long count) {
  return count > 0 ? std::string(static_cast<size_t>(count), ' ') : std::string();
}
// Right-aligns a label by putting the missing columns first and then one column for the star or a
// blank. With a label width of 8, "E-mail" gets 2 blanks and the star, "Name" 4 blanks and one
// more, so both names end in column 9. The width passed in is one more than the longest name that
// counts.
std::string Label(const Settings& s, int k, long long labelWidth) {
  const std::string& name = s.fieldNames[static_cast<size_t>(k)];
  return Blanks(labelWidth - static_cast<long long>(name.size())) +
         (s.requiredFields[static_cast<size_t>(k)] != 0 ? kStar : " ");
}
// The value is placed as given, without escaping. A test that stores special characters has to
// pass the escaped text, which keeps the expected escapes visible in the test.
std::string TextBox(const Settings& s, int k, long long labelWidth, const std::string& value) {
  const std::string& name = s.fieldNames[static_cast<size_t>(k)];
  return Label(s, k, labelWidth) + name + ": <INPUT TYPE=\"text\" NAME=\"" + name +
         "\" SIZE=" + std::to_string(s.inputSizes[static_cast<size_t>(k)]) + " value=\"" + value +
         "\">  ";
}
// The box takes its size from textareaRows and textareaCols, where TextBox uses inputSizes. The
// text goes in as given, so callers pass it escaped and with real line feeds.
std::string TextArea(const Settings& s, int k, long long labelWidth, const std::string& shown) {
  const std::string& name = s.fieldNames[static_cast<size_t>(k)];
  return Label(s, k, labelWidth) + name + ": <textarea rows=\"" +
         std::to_string(s.textareaRows[static_cast<size_t>(k)]) + "\" NAME=\"" + name +
         "\" cols=\"" + std::to_string(s.textareaCols[static_cast<size_t>(k)]) + "\">" + shown +
         "</textarea>  ";
}
// A drop-down list with option `chosen` (or none, when -1) selected.
std::string Select(const Settings& s, int k, long long labelWidth, int chosen) {
  const std::string& name = s.fieldNames[static_cast<size_t>(k)];
  std::string text =
      Label(s, k, labelWidth) + name + ": <select name=\"" + name + "\" size=\"1\">\n";
  // With chosen at -1 no index matches and no option is marked. Option texts are written without
  // escaping, both as value and as shown text.
  for (int m = 0; m < s.optionCounts[static_cast<size_t>(k)]; ++m) {
    const std::string& option = s.selectOptions[static_cast<size_t>(k)][static_cast<size_t>(m)];
    text += "<option " + std::string(m == chosen ? "selected " : "") + "value=\"" + option + "\">" +
            option + "</option>\n";
  }
  // A list ends with a line feed where the other two kinds end with two blanks, so the "<br>"
  // after it begins a new source line.
  return text + "</select>\n";
}
// The stamp is the last field but one, index 3 of five. It is built as a text box without a look
// at its input kind, and the "<br>" puts whatever follows on a row of its own.
std::string StampLine(const Settings& s, long long labelWidth, const std::string& value) {
  return TextBox(s, s.fieldCount - 2, labelWidth, value) + "<br>";
}
// The 8 is the length of the word "Password", which the form prints instead of the field's own
// name. A label width of 8 gives no blanks before the mark, 16 gives 8. The fixed index 4 ties
// this helper to settings with five fields.
std::string PasswordLine(const Settings& s, long long labelWidth) {
  return Blanks(labelWidth - 8) + (s.requiredFields[4] != 0 ? kStar : " ") + kPasswordBox;
}

// The names of the items the form posts, in document order.
std::vector<std::string> PostedItems(const std::string& form) {
  std::vector<std::string> names;
  for (size_t at = 0; at < form.size(); ++at) {
    // Both spellings are needed because drop-down lists write name= in small letters and the other
    // inputs NAME=. At one position at most one of them can match, so no item is listed twice.
    for (const char* key : {"NAME=\"", "name=\""}) {
      std::string_view rest(form.data() + at, form.size() - at);
      if (rest.starts_with(key)) {
        // Both keys are six characters long, so this is the first character of the name, which
        // runs to the next quote.
        size_t start = at + 6;
        names.push_back(form.substr(start, form.find('"', start) - start));
      }
    }
  }
  return names;
}

// One text per field in the order of BaseSettings, so the tests can index it by field number. The
// last one, "pw", is in no expected form: the password box is printed without a value.
const std::vector<std::string> kAnn = {"Ann", "a@x.org", "hi", "01/05/2024", "pw"};

// Compares the whole page, with the rows and the later forms spelled out, so it also checks
// wording that the other tests build through helpers. The name in the delete form comes from the
// deleteName argument and not from the record, which still shows plain "Ann" in the first row.
TEST(EntryForm, WholeFormWithDeleteConfirmationAndSearchForm) {
  Settings s = BaseSettings();
  std::string expected =
      kFormStart + kRequiredNote +
      // L = 8 (1 + the 7 letters of Comment): Name gets 4 blanks.
      "     Name: <INPUT TYPE=\"text\" NAME=\"Name\" SIZE=20 value=\"Ann\">  " + "  " + kStar +
      "E-mail: <INPUT TYPE=\"text\" NAME=\"E-mail\" SIZE=20 value=\"a@x.org\">  <br>"
      "  Comment: <textarea rows=\"3\" NAME=\"Comment\" cols=\"30\">hi</textarea>  <br>"
      "     Date: <INPUT TYPE=\"text\" NAME=\"Date\" SIZE=20 value=\"01/05/2024\">  <br>"
      " " +
      kPasswordBox + kChangeEnd +
      "<H3>Delete the following entry:</H3><P>"
      "<H5>Entry profile will be displayed after the deletion for reversal of the action, if so "
      "intended.</H5><P>"
      "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
      "<INPUT TYPE=\"text\" NAME=\"name\", value=\"Ann &quot;Jr&quot; &amp; Co\">\n"
      "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
      "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form><p>\n<HR><P>\n"
      "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
      "Search for <INPUT TYPE=\"text\" NAME=\"keyword\">\n"
      "in <select name=\"search field\" size=\"1\">\n"
      "<option selected value=\"all\">all fields</option>\n"
      "<option value=\"Name\">Name</option>\n<option value=\"E-mail\">E-mail</option>\n"
      "<option value=\"Comment\">Comment</option>\n<option value=\"Date\">Date</option>\n"
      "</select>\n"
      "sorted by <select name=\"sort option\" size=\"1\">\n"
      "<option selected value=\"Name\">Name</option>\n</select>\n"
      "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"search\">\n"
      "<INPUT TYPE=\"submit\" value=\"Search/Display\">\n"
      "</FORM><p><CENTER>\n<A HREF=\"http://example.org/\">[Go to the Club main page]</A>\n"
      "</CENTER>\n";
  EXPECT_EQ(Show(s, Record(s, kAnn), RequestMode::Change, "Ann \"Jr\" & Co"), expected);
}

// Fields 0..2 laid out in rows; the time stamp counts in the last fit test.
TEST(EntryForm, RowsFollowFormLineWidth) {
  struct Case {
    const char* what;
    int lineWidth;
    std::array<int16_t, 4> sizes;
    // The fields in print order, with -1 standing for "<br>".
    std::vector<int> rows;
  };
  // A field's width is 8 + size + 2, so sizes 5, 20 and 60 give 15, 30 and 70. A "<br>" comes in
  // when the next field would pass the line width. At 50 with sizes 5, 5, 5, 60 the row reaches
  // 45, the stamp's 70 no longer fits, and a second "<br>" leaves an empty row. At 60 two fields
  // of 30 fill the line exactly and stay together.
  const Case cases[] = {
      {"70: fields 0 and 1 share a row, the time stamp would fit after field 2",
       70,
       {20, 20, 20, 20},
       {0, 1, -1, 2, -1}},
      {"50: a row for every field, then an empty row",
       50,
       {20, 20, 20, 20},
       {0, -1, 1, -1, 2, -1, -1}},
      {"exactly the line width fits", 60, {20, 20, 20, 20}, {0, 1, -1, 2, -1}},
      {"a first field wider than the line takes its row", 50, {60, 5, 5, 5}, {0, -1, 1, 2, -1}},
      {"a middle field wider than the line gets a row of its own",
       50,
       {5, 60, 5, 5},
       {0, -1, 1, -1, 2, -1}},
      {"a wide time stamp that does not fit adds an empty row",
       50,
       {5, 5, 5, 60},
       {0, 1, 2, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = BaseSettings();
    // Field 2 becomes a text box so that TextBox can write all three fields in the loop below.
    s.inputKinds[2] = InputKind::Text;
    s.formLineWidth = c.lineWidth;
    // Index 3 is the time stamp, which matters for the last fit test. The password box has no part
    // in these sizes.
    for (size_t k = 0; k < 4; ++k) s.inputSizes[k] = c.sizes[k];
    std::string expected = kFormStart + kRequiredNote;
    for (int item : c.rows) {
      expected += item < 0 ? "<br>" : TextBox(s, item, 8, kAnn[static_cast<size_t>(item)]);
    }
    // StampLine brings the "<br>" after the stamp, so the rows of a case list just the breaks
    // before it.
    expected += StampLine(s, 8, "01/05/2024") + PasswordLine(s, 8) + kChangeEnd;
    EXPECT_EQ(FormPart(Show(s, Record(s, kAnn), RequestMode::Change)), expected);
  }
}

TEST(EntryForm, LabelWidthCountsNamesUpToTheTimeStampOnly) {
  Settings s = BaseSettings();
  s.inputKinds[2] = InputKind::Text;
  // Wide enough for all fields in one row, so a change in label width cannot move the breaks.
  s.formLineWidth = 1000;
  // The password field's name is never shown and does not widen the labels.
  s.fieldNames[4] = "The entry's own password";
  std::string form = FormPart(Show(s, Record(s, kAnn), RequestMode::Change));
  EXPECT_EQ(form, kFormStart + kRequiredNote + TextBox(s, 0, 8, "Ann") +
                      TextBox(s, 1, 8, "a@x.org") + TextBox(s, 2, 8, "hi") + "<br>" +
                      StampLine(s, 8, "01/05/2024") + PasswordLine(s, 8) + kChangeEnd);

  // A long time-stamp name widens every label (L = 16); short names leave
  // no blanks before the password box (L = 2, so L - 8 is negative).
  for (const auto& [stampName, labelWidth] :
       {std::pair<std::string, long long>{"Last changed on", 16}, {"D", 2}}) {
    SCOPED_TRACE(stampName);
    // With one-letter names elsewhere the stamp's name alone sets the width: "Last changed on" has
    // 15 characters, giving 16, while "D" gives 1 + 1 = 2.
    s.fieldNames = {"N", "E", "C", stampName, "P"};
    EXPECT_EQ(FormPart(Show(s, Record(s, kAnn), RequestMode::Change)),
              kFormStart + kRequiredNote + TextBox(s, 0, labelWidth, "Ann") +
                  TextBox(s, 1, labelWidth, "a@x.org") + TextBox(s, 2, labelWidth, "hi") + "<br>" +
                  StampLine(s, labelWidth, "01/05/2024") + PasswordLine(s, labelWidth) +
                  kChangeEnd);
  }
  // This line and the next check the helpers themselves. "N" at width 16 gets 15 blanks and one
  // for the missing star; at width 2 the password line asks for -6 blanks and gets none, leaving
  // the mark column alone.
  EXPECT_EQ(TextBox(s, 0, 16, "").rfind(std::string(16, ' ') + "N: ", 0), 0u);
  EXPECT_EQ(PasswordLine(s, 2), " " + kPasswordBox);
}

TEST(EntryForm, ChosenOptionOfADropDownList) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string stored;
    int chosen;
  };
  // The chosen index is that of the first equal option, or else of the last one. "Purple" matches
  // none of three and gives 2, "A" in A, B, A gives 0 without marking the second "A", and an empty
  // list has nothing to mark, hence -1.
  const Case cases[] = {
      {"the stored text's option", {"Red", "Green", "Blue"}, "Green", 1},
      {"the last option when it is the stored text", {"Red", "Green", "Blue"}, "Blue", 2},
      {"no option matches: the last", {"Red", "Green", "Blue"}, "Purple", 2},
      {"the comparison keeps letter case", {"Red", "Green", "Blue"}, "green", 2},
      {"an empty field: the last", {"Red", "Green", "Blue"}, "", 2},
      {"only the first of equal options", {"A", "B", "A"}, "A", 0},
      {"compared and printed unescaped", {"a&b", "c<d"}, "a&b", 0},
      {"a single option", {"Only"}, "x", 0},
      {"no options at all", {}, "x", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = BaseSettings();
    s.inputKinds[2] = InputKind::Select;
    s.optionCounts[2] = static_cast<uint16_t>(c.options.size());
    for (size_t m = 0; m < c.options.size(); ++m) s.selectOptions[2][m] = c.options[m];
    std::string form =
        FormPart(Show(s, Record(s, {"Ann", "a@x.org", c.stored, "01/05/2024"}), RequestMode::Add));
    // A select field ends with a line feed inside the block.
    EXPECT_EQ(form, kFormStart + kRequiredNote + TextBox(s, 0, 8, "Ann") +
                        TextBox(s, 1, 8, "a@x.org") + "<br>" + Select(s, 2, 8, c.chosen) + "<br>" +
                        StampLine(s, 8, "01/05/2024") + PasswordLine(s, 8) + kAddEnd);
  }
}

TEST(EntryForm, ValuesAreEscapedAndTextAreasShowLineBreaks) {
  Settings s = BaseSettings();
  // Inside a record the byte 2 stands for a line break, and the text area shows it as a line feed,
  // even at the end of the text. A hex escape in C++ takes in all hex digits that follow, so the
  // text after \x02 must not begin with a digit or a letter from a to f.
  std::string form = FormPart(
      Show(s, Record(s, {"A \"B\" <C>", "a&b@x.org", "one\x02two & <three>\x02", "x\"y", "pw"}),
           RequestMode::Change));
  EXPECT_EQ(form, kFormStart + kRequiredNote + TextBox(s, 0, 8, "A &quot;B&quot; &lt;C&gt;") +
                      TextBox(s, 1, 8, "a&amp;b@x.org") + "<br>" +
                      TextArea(s, 2, 8, "one\ntwo &amp; &lt;three&gt;\n") + "<br>" +
                      StampLine(s, 8, "x&quot;y") + PasswordLine(s, 8) + kChangeEnd);
}

TEST(EntryForm, TimeStampIsATextBoxWhateverItsKind) {
  for (InputKind kind : {InputKind::Select, InputKind::Textarea, InputKind::Text}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Settings s = BaseSettings();
    s.inputKinds[3] = kind;
    // Options and text area sizes are filled in so that a form that followed the kind would print
    // something the checks below can find.
    s.optionCounts[3] = 2;
    s.selectOptions[3][0] = "x";
    s.selectOptions[3][1] = "y";
    s.textareaRows[3] = 4;
    s.textareaCols[3] = 9;
    std::string form = FormPart(Show(s, Record(s, kAnn), RequestMode::Change));
    EXPECT_NE(
        form.find(
            "<br>     Date: <INPUT TYPE=\"text\" NAME=\"Date\" SIZE=20 value=\"01/05/2024\">  "
            "<br> Password: "),
        std::string::npos)
        << form;
    // The search form has options of its own, so this check depends on FormPart having cut it off.
    EXPECT_EQ(form.find("<option"), std::string::npos);
    // Field 2 still prints a text area with 3 rows; the 4 set for the stamp tells the two apart.
    EXPECT_EQ(form.find("<textarea rows=\"4\""), std::string::npos);
  }
}

TEST(EntryForm, PasswordBoxAndItemOrder) {
  Settings s = BaseSettings();
  std::string form = FormPart(Show(s, Record(s, kAnn), RequestMode::Change));
  // The items come in field order, then the password, then "act", which is item 5 counting from 0.
  // The password is posted under the fixed name "password", not the name of its field.
  EXPECT_EQ(PostedItems(form),
            (std::vector<std::string>{"Name", "E-mail", "Comment", "Date", "password", "act"}));

  // Without PasswordsOn there is no box, and "act" is item N-1.
  s.flags = 0;
  form = FormPart(Show(s, Record(s, kAnn), RequestMode::Change));
  EXPECT_EQ(form, kFormStart + kRequiredNote + TextBox(s, 0, 8, "Ann") +
                      TextBox(s, 1, 8, "a@x.org") + "<br>" + TextArea(s, 2, 8, "hi") + "<br>" +
                      StampLine(s, 8, "01/05/2024") + kChangeEnd);
  // The password field still counts in fieldCount, so Date keeps its place as last but one and
  // "act" moves up to item 4.
  EXPECT_EQ(PostedItems(form),
            (std::vector<std::string>{"Name", "E-mail", "Comment", "Date", "act"}));
}

TEST(EntryForm, RequiredMarks) {
  // Only the password required: no note, the star on the password box.
  Settings s = BaseSettings();
  s.requiredFields[1] = 0;
  s.requiredFields[4] = 1;
  // At label width 8 the password line has no blanks, so the star directly follows the stamp's
  // "<br>".
  EXPECT_EQ(FormPart(Show(s, Record(s, kAnn), RequestMode::Change)),
            kFormStart + TextBox(s, 0, 8, "Ann") + TextBox(s, 1, 8, "a@x.org") + "<br>" +
                TextArea(s, 2, 8, "hi") + "<br>" + StampLine(s, 8, "01/05/2024") + kStar +
                kPasswordBox + kChangeEnd);

  // A required time stamp brings the note and its own star.
  s.requiredFields[4] = 0;
  // No other field is required now, so the note can come from the time stamp alone.
  s.requiredFields[3] = 1;
  std::string form = FormPart(Show(s, Record(s, kAnn), RequestMode::Change));
  EXPECT_EQ(form.rfind(kFormStart + kRequiredNote, 0), 0u) << form;
  // "Date" is 4 letters at width 8, so 4 blanks stand before the star.
  EXPECT_NE(form.find("<br>    " + kStar + "Date: <INPUT"), std::string::npos) << form;
}

TEST(EntryForm, ModeChoosesTheAction) {
  Settings s = BaseSettings();
  // A default record shows every value empty, while labels, rows and the note stay as for a filled
  // one.
  const std::string empty = kFormStart + kRequiredNote + TextBox(s, 0, 8, "") +
                            TextBox(s, 1, 8, "") + "<br>" + TextArea(s, 2, 8, "") + "<br>" +
                            StampLine(s, 8, "") + PasswordLine(s, 8);
  EXPECT_EQ(FormPart(Show(s, EntryRecord(), RequestMode::Add)), empty + kAddEnd);
  // Add has its own ending; the four other modes listed here share the one that posts "newinfo".
  for (RequestMode mode :
       {RequestMode::Change, RequestMode::Profile, RequestMode::Delete, RequestMode::Search}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(FormPart(Show(s, EntryRecord(), mode)), empty + kChangeEnd);
  }
}

}  // namespace
}  // namespace webdir
