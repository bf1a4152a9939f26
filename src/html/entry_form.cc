/*
 * Prints one entry as a form inside PRE, where blanks and breaks set the look, so widths are
 * counted in characters. ShowEntryForm first finds the longest label, on which both the padding
 * and the row fitting rest, then lets ShowField print the fields before the time stamp and prints
 * the stamp and the password box itself. Browsers post the items in the order printed, so moving
 * one changes the positions at which they arrive.
 */
#include "html/entry_form.h"

#include <algorithm>
#include <string>

#include "html/forms.h"
#include "text/text.h"

namespace webdir {
namespace {

// Colours without their "#" are kept on purpose throughout the forms:
// browsers read them, and saved pages expect these bytes.
constexpr std::string_view kRequiredMark = "<font color=\"ff00ff\">*</font>";

// Zero or less prints nothing. The password label can ask for a negative count when the field
// names are short, and the cast to size_t would make that huge.
void ShowBlanks(Page& page, long long count) {
  if (count > 0) page << std::string(static_cast<size_t>(count), ' ');
}

void ShowMark(Page& page, const Settings& s, int k) {
  page << (s.requiredFields[static_cast<size_t>(k)] != 0 ? kRequiredMark : std::string_view(" "));
}

void ShowTextBox(Page& page, const std::string& name, int size, std::string_view value) {
  page << name << ": <INPUT TYPE=\"text\" NAME=\"" << name << "\" SIZE=" << size << " value=\"";
  page.Escaped(value) << "\">  ";
}

void ShowField(Page& page, const EntryRecord& record, int k, long long labelWidth) {
  const Settings& s = page.settings;
  const auto slot = static_cast<size_t>(k);
  const std::string& name = s.fieldNames[slot];
  std::string_view value = record.GetField(page.layout, k);
  ShowBlanks(page, labelWidth - static_cast<long long>(name.size()));
  ShowMark(page, s, k);
  switch (s.inputKinds[slot]) {
    case InputKind::Text:
      ShowTextBox(page, name, s.inputSizes[slot], value);
      break;
    case InputKind::Textarea:
      page << name << ": <textarea rows=\"" << static_cast<int>(s.textareaRows[slot])
           << "\" NAME=\"" << name << "\" cols=\"" << static_cast<int>(s.textareaCols[slot])
           << "\">";
      // The stored line break mark becomes LF first, so that the box shows separate lines;
      // escaping leaves the LF alone.
      page.Escaped(DecodeLineBreaks(value)) << "</textarea>  ";
      break;
    case InputKind::Select: {
      page << name << ": <select name=\"" << name << "\" size=\"1\">\n";
      int count = std::min<int>(s.optionCounts[slot], kMaxOptions);
      bool marked = false;
      for (int m = 0; m < count; ++m) {
        const std::string& option = s.selectOptions[slot][static_cast<size_t>(m)];
        // Selects one option at most, even among duplicates: the first that equals the value, else
        // the last in the list. With options a, b, c the value "b" selects b, and an unknown value
        // selects c.
        bool chosen = !marked && (option == value || m == count - 1);
        marked = marked || chosen;
        page << "<option " << (chosen ? "selected " : "") << "value=\"" << option << "\">" << option
             << "</option>\n";
      }
      page << "</select>\n";
      break;
    }
  }
}

}  // namespace

void ShowEntryForm(Page& page, const EntryRecord& record, RequestMode mode,
                   std::string_view deleteName) {
  const Settings& s = page.settings;
  const int n = s.FieldsInRange();
  const int stamp = TimeStampSlot(n);
  long long longest = 0;
  for (int k = 0; k <= stamp; ++k) {
    longest = std::max<long long>(
        longest, static_cast<long long>(s.fieldNames[static_cast<size_t>(k)].size()));
  }
  // The extra one leaves a blank before even the longest name: names of 4 and 9 letters get 6 and
  // 1 blanks.
  const long long labelWidth = 1 + longest;
  auto layoutWidth = [&](int k) {
    return labelWidth + (k >= 0 && k < kMaxFields ? s.inputSizes[static_cast<size_t>(k)] : 0) + 2;
  };

  page << "<FORM ACTION=\"" << s.scriptUrl << "\" METHOD=\"POST\">\n<PRE>\n";
  bool anyRequired = false;
  for (int k = 0; k <= stamp; ++k)
    anyRequired = anyRequired || s.requiredFields[static_cast<size_t>(k)] != 0;
  if (anyRequired) {
    page << "<h3>Required field(s) is marked by '<font color=\"ff00ff\">*</font>'</h3>\n";
  }

  // Rows of fields 0..N-3; the time stamp counts in the last fit test.
  int next = 0;
  long long rowWidth = layoutWidth(0);
  while (next < stamp) {
    ShowField(page, record, next, labelWidth);
    ++next;
    rowWidth += layoutWidth(next);
    // The width of the coming field is added before it is printed, so the break falls in front of
    // the field that would not fit. With 32 per field and a limit of 70, two fields stand at 64,
    // the third makes 96, and the count starts again at 32. A field wider than the limit still
    // gets a row.
    if (rowWidth > s.formLineWidth) {
      page << "<br>";
      rowWidth = layoutWidth(next);
    }
  }
  page << "<br>";

  if (stamp >= 0) {
    const std::string& name = s.fieldNames[static_cast<size_t>(stamp)];
    ShowBlanks(page, labelWidth - static_cast<long long>(name.size()));
    ShowMark(page, s, stamp);
    ShowTextBox(page, name, s.inputSizes[static_cast<size_t>(stamp)],
                record.GetField(page.layout, stamp));
    page << "<br>";
  }
  if (s.Has(PasswordsOn)) {
    // 8 is the length of "Password", which lines this label up with the field names.
    ShowBlanks(page, labelWidth - 8);
    ShowMark(page, s, PasswordSlot(n));
    page << "Password: <INPUT TYPE=\"password\" NAME=\"password\" SIZE=10>\n";
  }
  page << "</PRE>\n";
  // Add is the one mode above 0; the others get the form that changes an entry.
  if (static_cast<int>(mode) > 0) {
    page << "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"add\">\n"
         << "<INPUT TYPE=\"submit\" value=\"Add an Entry\">\n";
  } else {
    page << "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"newinfo\">\n"
         << "<INPUT TYPE=\"submit\" value=\"Change Profile\">\n";
  }
  page << "</FORM><hr>\n";
  ShowDeleteConfirm(page, deleteName);
}

}  // namespace webdir
