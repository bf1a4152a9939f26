/*
 * Prints the messages and the small forms of the pages, with addresses, names and password flags
 * taken from page.settings. The message functions end in a link to the main page; the lookup pages
 * end in the search form, which brings its own link. ShowRequired can hand over to ShowEntryForm,
 * which calls back into ShowDeleteConfirm here and so also closes with the search form. Each form
 * names its operation in a hidden "act" item placed after the other items, so a password box moves
 * "act" one position on.
 */
#include "html/forms.h"

#include "html/entry_form.h"
#include "text/text.h"

namespace webdir {

namespace {

void ShowMainPageLink(Page& page) {
  const Settings& s = page.settings;
  page << "<A HREF=\"" << s.mainPageUrl << "\">[Go to the " << s.siteName << " main page]</A>\n";
}

// With `webmaster` false the contact line is left out and just the rule and the link are printed.
void ShowWebmasterAndLink(Page& page, bool webmaster) {
  if (webmaster) {
    page << "Please contact the <a href=\"mailto:" << page.settings.webmasterEmail
         << "\">webmaster</a>.\n";
  }
  page << "<HR>\n<CENTER>\n";
  ShowMainPageLink(page);
  page << "</CENTER>\n";
}

void ShowPasswordBox(Page& page) {
  page << "Password: <INPUT TYPE=\"password\" NAME=\"password\" SIZE=10>\n";
}

}  // namespace

// Takes a plain int, so a code outside FileMessage can arrive: it prints no heading but still the
// contact line and the link. Created is a notice rather than a failure, and is the one code
// without the contact line.
void ShowFileMessage(Page& page, int code) {
  switch (code) {
    case static_cast<int>(FileMessage::Created):
      page << "<H1><font color=\"#ff0000\">Database file does not exist yet...</font></H1><br>\n"
              "<H1><font color=\"#0000ff\">......Database created!</font></H1>\n";
      break;
    case static_cast<int>(FileMessage::CannotOpen):
      page << "<H1><font color=\"#ff0000\">Database file cannot be opened</font></H1>\n";
      break;
    case static_cast<int>(FileMessage::Damaged):
      page << "<H1><font color=\"#ff0000\">Database file damaged (incorrect length). "
              "<p>Operation aborted.</font></H1>\n";
      break;
    case static_cast<int>(FileMessage::CounterReset):
      page << "<H1><font color=\"#ff0000\">Database default entry changed back to "
              "zero.</font></H1>\n";
      break;
    default:
      break;
  }
  ShowWebmasterAndLink(page, code != static_cast<int>(FileMessage::Created));
}

void ShowWriteFailed(Page& page) {
  page << "<H1><font color=\"#ff0000\">Sorry, your entry could not be saved: the database file "
          "could not be written. Nothing was changed.</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

// For a write whose result is unknown: unlike ShowWriteFailed it must not say that nothing was
// changed, since a visitor who simply tries again could repeat a change that did reach the file.
void ShowWriteUncertain(Page& page, bool deleting) {
  page << "<H1><font color=\"#ff0000\">Sorry, the database file could not be written, and "
          "it may hold your "
       << (deleting ? "deletion" : "entry")
       << " all the same. Please look the entry up before you try again.</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

void ShowSettingsRefused(Page& page, std::string_view reason) {
  page << "<H1><font color=\"#ff0000\">The settings file describes entries that the database "
          "cannot hold: "
       << reason << "</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

void ShowFormsRefused(Page& page, std::string_view reason) {
  page << "<H1><font color=\"#ff0000\">The settings file makes a field too narrow for the "
          "directory's own forms: "
       << reason << "</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

// Posts the keyword, the search field, the sort option, the password if one is set, then "act":
// without a password "act" is at position 3, with one at 4.
void ShowSearchForm(Page& page) {
  const Settings& s = page.settings;
  page << "<FORM ACTION=\"" << s.scriptUrl << "\" METHOD=\"POST\">\n"
       << "Search for <INPUT TYPE=\"text\" NAME=\"keyword\">\n"
       << "in <select name=\"search field\" size=\"1\">\n"
          "<option selected value=\"all\">all fields</option>\n";
  // Runs through the time stamp and so leaves out the password field: 6 fields offer 0 to 4. With
  // fewer than 2 fields the bound is negative and "all fields" stands alone.
  for (int j = 0; j <= TimeStampSlot(s.FieldsInRange()); ++j) {
    const std::string& name = s.fieldNames[static_cast<size_t>(j)];
    page << "<option value=\"" << name << "\">" << name << "</option>\n";
  }
  page << "</select>\n";
  // The first choice is printed whatever it holds; SortChoiceName turns the end mark -1 into field
  // 0, so the list is not empty.
  std::string_view first = SortChoiceName(s, s.sortChoices[0]);
  page << "sorted by <select name=\"sort option\" size=\"1\">\n<option selected value=\"" << first
       << "\">" << first << "</option>\n";
  // The first slot below 1 ends the list, so 0 ends it as -1 does, and field 0 can be offered from
  // the first slot alone. Choices 2, 3, -1 offer fields 2 and 3; choices 2, 0, 3 offer field 2.
  for (int k = 1; k < kMaxFields && s.sortChoices[static_cast<size_t>(k)] >= 1; ++k) {
    std::string_view name = SortChoiceName(s, s.sortChoices[static_cast<size_t>(k)]);
    page << "<option value=\"" << name << "\">" << name << "</option>\n";
  }
  page << "</select>\n";
  if (s.Has(SearchPasswordSet)) ShowPasswordBox(page);
  page << "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"search\">\n"
       << "<INPUT TYPE=\"submit\" value=\"Search/Display\">\n"
       << "</FORM><p><CENTER>\n";
  ShowMainPageLink(page);
  page << "</CENTER>\n";
}

// Both forms send the typed name as their first item and differ in "act". The profile form asks
// for the search password, as it only reads an entry.
void ShowNameForms(Page& page) {
  const Settings& s = page.settings;
  page << "<HR><P>\n<FORM ACTION=\"" << s.scriptUrl << "\" METHOD=\"POST\">\n"
       << "<INPUT TYPE=\"text\" NAME=\"name\">\n";
  if (s.Has(SearchPasswordSet)) ShowPasswordBox(page);
  page << "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"profile\">\n"
       << "<INPUT TYPE=\"submit\" value=\"Get this Profile\">\n</FORM><p>"
       << "<FORM ACTION=\"" << s.scriptUrl << "\" METHOD=\"POST\">\n"
       << "<INPUT TYPE=\"text\" NAME=\"name\">\n";
  // Per-entry passwords are checked even without a change password, so the
  // box shows for either.
  if (s.Has(ChangePasswordSet) || s.Has(PerEntryPasswords)) ShowPasswordBox(page);
  page << "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
       << "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form>\n<HR><P>\n";
}

void ShowNotFound(Page& page) {
  page << "<H1>The entry was not found</H1>\n"
       << "<HR>\nPlease check your spelling!<p>\n";
  ShowNameForms(page);
  ShowSearchForm(page);
}

// Ends by printing the search form, so a caller that adds one would show it twice. The name is
// escaped because a quote in it would otherwise end the value attribute.
void ShowDeleteConfirm(Page& page, std::string_view name) {
  const Settings& s = page.settings;
  page << "<H3>Delete the following entry:</H3><P>"
       << "<H5>Entry profile will be displayed after the deletion for reversal of the action, if "
          "so intended.</H5><P>"
       << "<FORM ACTION=\"" << s.scriptUrl
       << "\" METHOD=\"POST\">\n"
       // The comma after the name attribute is part of the page on purpose:
       // browsers skip it, and stored pages and tests expect it.
       << "<INPUT TYPE=\"text\" NAME=\"name\", value=\"";
  page.Escaped(name) << "\">\n";
  if (s.Has(ChangePasswordSet) || s.Has(PerEntryPasswords)) ShowPasswordBox(page);
  page << "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
       << "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form><p>\n<HR><P>\n";
  ShowSearchForm(page);
}

void ShowRequired(Page& page, std::string_view label, RequestMode mode, const FormPairs& pairs,
                  const std::tm& now) {
  page << "<H1><font color=\"#0000ff\"> " << label << " Required!</H1>\n"
       << "<H2>Sorry, but a " << label << " is required for the requested operation.</font></H2>\n"
       << "<HR>\n";
  // Add and Change get their form back, filled from the submitted items, so that the visitor need
  // not type them again; the first item also names the entry in the delete form below it. Search,
  // Delete and Profile have no entry to refill and get the search form.
  if (static_cast<int>(mode) > 0 || mode == RequestMode::Change) {
    EntryRecord submitted = BuildRecord(pairs, page.settings, page.layout, now);
    ShowEntryForm(page, submitted, mode, pairs[0].value);
  } else {
    ShowSearchForm(page);
  }
}

void ShowPasswordRequired(Page& page, RequestMode mode, const FormPairs& pairs,
                          const std::tm& now) {
  // The label is the settings' own name for the last field. With no fields the slot is -1, and an
  // empty label is used instead of reading before the names.
  int last = PasswordSlot(page.settings.FieldsInRange());
  ShowRequired(page,
               last >= 0 ? std::string_view(page.settings.fieldNames[static_cast<size_t>(last)])
                         : std::string_view(),
               mode, pairs, now);
}

}  // namespace webdir
