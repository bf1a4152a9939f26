/*
 * Prints one entry as an editable form, either through the modern renderer or as preformatted text
 * laid out here. ShowEntryForm picks the schema from the mode and opens the form and its PRE
 * block; ShowItems then walks the schema in order, pads the labels to one shared width and counts
 * columns to decide where rows break. The action item closes the PRE block, so it has to come
 * after everything that relies on blanks for alignment. ShowUndoForm reuses the same path in mode
 * Add.
 */
#include "html/entry_form.h"

#include <algorithm>
#include <string>

#include "html/form_schema.h"
#include "html/forms.h"
#include "html/guard_items.h"
#include "html/modern.h"
#include "html/shown_entry.h"
#include "text/text.h"

namespace webdir {
namespace {

// Colours without their "#" are kept on purpose throughout the forms:
// browsers read them, and saved pages expect these bytes.
constexpr std::string_view kRequiredMark = "<font color=\"ff00ff\">*</font>";

// A count of zero or less prints nothing, which lets ShowLabel pass a negative difference; the
// test also keeps it from becoming a huge size_t.
void ShowBlanks(Page& page, long long count) {
  if (count > 0) page << std::string(static_cast<size_t>(count), ' ');
}

// The label right-aligned to `labelWidth`, after the required mark of the
// item's slot.
void ShowLabel(Page& page, const FormItem& item, long long labelWidth) {
  // "Password" is not counted in LabelWidth, so it can be wider than the column: with a longest
  // field name of 4 the column is 5, the difference is -3 and no blank is printed.
  ShowBlanks(page, labelWidth - static_cast<long long>(item.label.size()));
  // item.field indexes the settings here, so only items that fill a slot may come in; the action
  // item, with field -1, must not.
  const bool required = page.settings.requiredFields[static_cast<size_t>(item.field)] != 0;
  page << (required ? kRequiredMark : std::string_view(" "));
}

void ShowTextBox(Page& page, const FormItem& item, std::string_view value) {
  page << item.label << ": <INPUT TYPE=\"text\" NAME=\"" << item.name
       << "\" SIZE=" << page.settings.inputSizes[static_cast<size_t>(item.field)] << " value=\"";
  page.Escaped(value) << "\">  ";
}

void ShowField(Page& page, const FormItem& item, std::string_view value) {
  const Settings& s = page.settings;
  const auto slot = static_cast<size_t>(item.field);
  switch (item.kind) {
    case ItemKind::TextArea:
      page << item.label << ": <textarea rows=\"" << static_cast<int>(s.textareaRows[slot])
           << "\" NAME=\"" << item.name << "\" cols=\"" << static_cast<int>(s.textareaCols[slot])
           << "\">";
      // Line break marks turn back into line feeds before escaping, so the visitor edits real
      // lines.
      page.Escaped(DecodeLineBreaks(value)) << "</textarea>  ";
      break;
    case ItemKind::Choice: {
      page << item.label << ": <select name=\"" << item.name << "\" size=\"1\">\n";
      // The entry's own value is chosen, else the last option.
      bool marked = false;
      for (const Choice& option : ChoicesOf(item, s)) {
        // The last option is the preselected one, so a match before it wins through `marked`. With
        // options a, b, c and the value b, b is chosen and c is not; with the value x, nothing
        // matches and c is chosen.
        const bool chosen = !marked && (option.value == value || option.preselected);
        marked = marked || chosen;
        page << "<option " << (chosen ? "selected " : "") << "value=\"" << option.value << "\">"
             << option.text << "</option>\n";
      }
      page << "</select>\n";
      break;
    }
    default:
      ShowTextBox(page, item, value);
      break;
  }
}

// The width of the label column: one more than the longest field name.
long long LabelWidth(const FormSchema& form) {
  long long longest = 0;
  for (const FormItem& item : form) {
    // These two roles are no fields of the entry and would only widen the column.
    if (item.role == ItemRole::Password || item.role == ItemRole::Action) continue;
    longest = std::max<long long>(longest, static_cast<long long>(item.label.size()));
  }
  return 1 + longest;
}

bool AnyFieldRequired(const FormSchema& form, const Settings& s) {
  for (const FormItem& item : form) {
    if (item.role == ItemRole::Password || item.role == ItemRole::Action) continue;
    if (s.requiredFields[static_cast<size_t>(item.field)] != 0) return true;
  }
  return false;
}

// The form's items in their order. The fields before the time stamp stand
// in rows no wider than the form line width, the next field's width (the
// time stamp's after the last) deciding where a row breaks; the time stamp
// and the password stand on lines of their own.
void ShowItems(Page& page, const FormSchema& form, const EntryRecord& record) {
  const Settings& s = page.settings;
  const long long labelWidth = LabelWidth(form);
  // Columns one field takes: label column, input size and 2 more. A slot outside the settings'
  // arrays counts as size 0.
  auto layoutWidth = [&](int k) {
    return labelWidth + (k >= 0 && k < kMaxFields ? s.inputSizes[static_cast<size_t>(k)] : 0) + 2;
  };
  // The first field is counted before the loop, because each pass adds the width of the field
  // after the one it prints.
  long long rowWidth = layoutWidth(0);
  bool inRows = true;
  // Ends the last row of fields once, whichever of the later items comes first; further calls
  // print nothing.
  auto endRows = [&] {
    if (inRows) page << "<br>";
    inRows = false;
  };
  for (const FormItem& item : form) {
    switch (item.role) {
      case ItemRole::Name:
      case ItemRole::Field:
        ShowLabel(page, item, labelWidth);
        ShowField(page, item, record.GetField(page.layout, item.field));
        rowWidth += layoutWidth(item.field + 1);
        // With a label column of 10, sizes 20 and 30 and a line width of 70, the count goes from
        // 32 to 74, so the row breaks after the first field and the new row starts at 42.
        if (rowWidth > s.formLineWidth) {
          page << "<br>";
          rowWidth = layoutWidth(item.field + 1);
        }
        break;
      case ItemRole::TimeStamp:
        endRows();
        ShowLabel(page, item, labelWidth);
        ShowTextBox(page, item, record.GetField(page.layout, item.field));
        page << "<br>";
        break;
      case ItemRole::Password:
        endRows();
        ShowLabel(page, item, labelWidth);
        // The box has no value attribute, so the entry's stored password is not sent to the
        // browser.
        page << item.label << ": <INPUT TYPE=\"password\" NAME=\"" << item.name << "\" SIZE=10>\n";
        break;
      case ItemRole::Action:
        endRows();
        page << "</PRE>\n<INPUT TYPE=\"hidden\" NAME=\"" << item.name << "\" VALUE=\"" << item.value
             << "\">\n";
        page << (form.Form() == FormId::AddEntry
                     ? "<INPUT TYPE=\"submit\" value=\"Add an Entry\">\n"
                     : "<INPUT TYPE=\"submit\" value=\"Change Profile\">\n");
        break;
      default:
        break;
    }
  }
}

}  // namespace

void ShowEntryForm(Page& page, const EntryRecord& record, RequestMode mode,
                   std::string_view deleteName, FormFill fill) {
  if (page.Modern()) {
    return modern::EntryForm(page, record, mode, deleteName, modern::EntryFormUse::Edit, fill);
  }
  const Settings& s = page.settings;
  // Only Add is above 0, so every other mode, Search included, gets the change form.
  const FormSchema form(static_cast<int>(mode) > 0 ? FormId::AddEntry : FormId::ChangeEntry, s);
  page << "<FORM ACTION=\"" << s.scriptUrl << "\" METHOD=\"POST\">\n";
  ShowGuardItems(page, form.Form());
  page << "<PRE>\n";
  if (AnyFieldRequired(form, s)) {
    page << "<h3>Required field(s) is marked by '<font color=\"ff00ff\">*</font>'</h3>\n";
  }
  bool blanked = false;
  // Items just sent are shown untouched and leave `blanked` false; a stored entry goes through
  // AsShown, which reports through `blanked` whether the note below is needed.
  ShowItems(page, form,
            fill == FormFill::Sent ? record : AsShown(record, s, page.layout, &blanked));
  if (blanked) page << kBlankKeepsAddress;
  page << "</FORM><hr>\n";
  ShowDeleteConfirm(page, deleteName);
}

void ShowUndoForm(Page& page, const EntryRecord& copy, std::string_view deleteName) {
  // The modern renderer is called directly because ShowEntryForm would pass it the Edit use
  // instead of Undo.
  if (page.Modern()) {
    return modern::EntryForm(page, copy, RequestMode::Add, deleteName, modern::EntryFormUse::Undo);
  }
  ShowEntryForm(page, copy, RequestMode::Add, deleteName);
}

}  // namespace webdir
