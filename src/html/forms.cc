/*
 * Prints the classic theme's message pages and its small search, profile and delete forms. A
 * public function first asks page.Modern() and, under the modern theme, returns through its
 * modern:: counterpart, so the HTML below that test is classic markup; ShowGuardRefused alone goes
 * on after the modern message to print a form. The small forms are built by walking a FormSchema:
 * ShowFormStart opens the tag, ShowItems writes the boxes and the button, and the caller closes
 * the form. Refusals end with the webmaster line or lead the visitor back to a form.
 */
#include "html/forms.h"

#include "entry/stored_entry.h"
#include "html/entry_form.h"
#include "html/form_schema.h"
#include "html/guard_items.h"
#include "html/modern.h"
#include "text/text.h"

namespace webdir {

namespace {

void ShowMainPageLink(Page& page) {
  const Settings& s = page.settings;
  page << "<A HREF=\"" << s.mainPageUrl << "\">[Go to the " << s.siteName << " main page]</A>\n";
}

// Without `webmaster` just the contact sentence is left out; the rule and the main-page link are
// printed either way.
void ShowWebmasterAndLink(Page& page, bool webmaster) {
  if (webmaster) {
    page << "Please contact the <a href=\"mailto:" << page.settings.webmasterEmail
         << "\">webmaster</a>.\n";
  }
  page << "<HR>\n<CENTER>\n";
  ShowMainPageLink(page);
  page << "</CENTER>\n";
}

// Leaves the form open: the caller prints the items next and then writes the closing tag itself.
void ShowFormStart(Page& page) {
  page << "<FORM ACTION=\"" << page.settings.scriptUrl << "\" METHOD=\"POST\">\n";
}

// The submit button after a form's action; the spellings of "value" differ
// between the forms on purpose: saved pages expect these bytes.
std::string_view SubmitButton(FormId form) {
  switch (form) {
    case FormId::Search:
      return "<INPUT TYPE=\"submit\" value=\"Search/Display\">\n";
    case FormId::Profile:
      return "<INPUT TYPE=\"submit\" value=\"Get this Profile\">\n";
    case FormId::Delete:
      return "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n";
    // A form without wording of its own gets a button without a value, which the browser labels
    // itself.
    default:
      break;
  }
  return "<INPUT TYPE=\"submit\">\n";
}

// The items of a small form (search, profile, delete) in their order, each
// on a line of its own, the submit button after the action. `filledName`:
// the text the name box shows, when it shows one.
void ShowItems(Page& page, const FormSchema& form, const std::string_view* filledName = nullptr) {
  // The guard items go right behind the start tag. For Search and Profile, or when the page has no
  // tokens, this call prints nothing, so among the small forms Delete alone can get a token here.
  ShowGuardItems(page, form.Form());
  for (const FormItem& item : form) {
    // An item without a label starts directly with its control, with no stray separator before it.
    if (!item.label.empty()) {
      page << item.label << (item.kind == ItemKind::PasswordBox ? ": " : " ");
    }
    switch (item.kind) {
      case ItemKind::Choice:
        page << "<select name=\"" << item.name << "\" size=\"1\">\n";
        for (const Choice& choice : ChoicesOf(item, page.settings)) {
          page << "<option " << (choice.preselected ? "selected " : "") << "value=\""
               << choice.value << "\">" << choice.text << "</option>\n";
        }
        page << "</select>\n";
        break;
      case ItemKind::PasswordBox:
        page << "<INPUT TYPE=\"password\" NAME=\"" << item.name << "\" SIZE=10>\n";
        break;
      // The button is written together with the hidden item, so a schema without a Hidden item
      // would give a form without a button, and one with two would give two. The button has no
      // NAME, so browsers do not post it and it takes no place among the request's items.
      case ItemKind::Hidden:
        page << "<INPUT TYPE=\"hidden\" NAME=\"" << item.name << "\" VALUE=\"" << item.value
             << "\">\n"
             << SubmitButton(form.Form());
        break;
      default:
        page << "<INPUT TYPE=\"text\" NAME=\"" << item.name << "\"";
        // The pointer tells "no name given" from "an empty name": null leaves the attribute out,
        // while a pointer to an empty text still writes value="". Other text boxes stay empty even
        // when a name is given.
        if (item.role == ItemRole::Name && filledName != nullptr) {
          // The comma after the name attribute is part of the page on
          // purpose: browsers skip it, and stored pages and tests expect it.
          page << ", value=\"";
          // The name can come from a request, so it is escaped; a quote in it would otherwise end
          // the attribute.
          page.Escaped(*filledName) << "\"";
        }
        page << ">\n";
        break;
    }
  }
}

}  // namespace

void ShowFileMessage(Page& page, int code) {
  if (page.Modern()) return modern::FileMessage(page, code);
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
  // Created is the one code that reports no trouble, so it alone passes false. An unknown code
  // prints no heading but still passes true and gets the contact sentence.
  ShowWebmasterAndLink(page, code != static_cast<int>(FileMessage::Created));
}

// The text promises that nothing was changed, so call this just for a write known to have left the
// file as it was; a write in doubt belongs to ShowWriteUncertain.
void ShowWriteFailed(Page& page) {
  if (page.Modern()) return modern::WriteFailed(page);
  page << "<H1><font color=\"#ff0000\">Sorry, your entry could not be saved: the database file "
          "could not be written. Nothing was changed.</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

// `deleting` changes one word of the classic text. The visitor is told to look first because names
// need not be unique: adding again after a write that did go through could leave two entries of
// the same name.
void ShowWriteUncertain(Page& page, bool deleting) {
  if (page.Modern()) return modern::WriteUncertain(page, deleting);
  page << "<H1><font color=\"#ff0000\">Sorry, the database file could not be written, and "
          "it may hold your "
       << (deleting ? "deletion" : "entry")
       << " all the same. Please look the entry up before you try again.</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

// The modern theme has one page for the three settings refusals and takes its lead sentence as an
// argument, while the classic theme words each refusal in its own function. A change of wording
// therefore has to be made in both branches.
void ShowSettingsRefused(Page& page, std::string_view reason) {
  if (page.Modern()) {
    return modern::SettingsRefused(
        page, "The settings describe entries that the directory cannot hold", reason);
  }
  page << "<H1><font color=\"#ff0000\">The settings file describes entries that the database "
          "cannot hold: "
       << reason << "</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

void ShowOptionsRefused(Page& page, std::string_view reason) {
  if (page.Modern()) {
    return modern::SettingsRefused(page, "The settings have an option the program cannot take",
                                   reason);
  }
  page << "<H1><font color=\"#ff0000\">The settings file has an option the program cannot "
          "take: ";
  // The reason names a key of the settings file, so it is escaped: a "<" in that key shows as a
  // character instead of opening a tag.
  page.Escaped(reason) << "</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

void ShowFormsRefused(Page& page, std::string_view reason) {
  if (page.Modern()) {
    return modern::SettingsRefused(
        page, "The settings make a field too narrow for the directory's own forms", reason);
  }
  page << "<H1><font color=\"#ff0000\">The settings file makes a field too narrow for the "
          "directory's own forms: "
       << reason << "</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

// The classic form ends with the main-page link, which is why the functions that combine several
// parts call this one last.
void ShowSearchForm(Page& page) {
  if (page.Modern()) return modern::SearchForm(page);
  ShowFormStart(page);
  ShowItems(page, FormSchema(FormId::Search, page.settings));
  page << "</FORM><p><CENTER>\n";
  ShowMainPageLink(page);
  page << "</CENTER>\n";
}

// Profile and Delete are two separate forms, so sending one posts none of the other's items. No
// name is handed to ShowItems, so both name boxes start empty.
void ShowNameForms(Page& page) {
  if (page.Modern()) return modern::NameForms(page);
  page << "<HR><P>\n";
  ShowFormStart(page);
  ShowItems(page, FormSchema(FormId::Profile, page.settings));
  page << "</FORM><p>";
  ShowFormStart(page);
  ShowItems(page, FormSchema(FormId::Delete, page.settings));
  page << "</form>\n<HR><P>\n";
}

void ShowNotFound(Page& page) {
  if (page.Modern()) return modern::NotFound(page);
  page << "<H1>The entry was not found</H1>\n"
       << "<HR>\nPlease check your spelling!<p>\n";
  ShowNameForms(page);
  ShowSearchForm(page);
}

void ShowDirectoryEmpty(Page& page) {
  if (page.Modern()) return modern::DirectoryEmpty(page);
  ShowNotFound(page);
}

// The address of the parameter is enough for ShowItems, which reads the name during the call and
// keeps nothing. A password box in the schema comes out empty, since ShowItems writes no value for
// that kind, and the visitor has to type the password.
void ShowDeleteConfirm(Page& page, std::string_view name) {
  if (page.Modern()) return modern::DeleteConfirm(page, name);
  page << "<H3>Delete the following entry:</H3><P>"
       << "<H5>Entry profile will be displayed after the deletion for reversal of the action, if "
          "so intended.</H5><P>";
  ShowFormStart(page);
  ShowItems(page, FormSchema(FormId::Delete, page.settings), &name);
  page << "</form><p>\n<HR><P>\n";
  ShowSearchForm(page);
}

void ShowRequired(Page& page, std::string_view label, RequestMode mode, const FormPairs& pairs,
                  const std::tm& now) {
  if (page.Modern()) return modern::Required(page, label, mode, pairs, now);
  page << "<H1><font color=\"#0000ff\"> " << label << " Required!</H1>\n"
       << "<H2>Sorry, but a " << label << " is required for the requested operation.</font></H2>\n"
       << "<HR>\n";
  // Change is tested by name, so it gets the entry form whatever its number is. Any other mode
  // needs a number above zero: a mode of 1 passes the first test, one of 0 goes on to the search
  // form.
  if (static_cast<int>(mode) > 0 || mode == RequestMode::Change) {
    // The record is rebuilt from the sent items so that the visitor need not type them again.
    // `pairs` must hold at least one item here, because its first value is passed on.
    EntryRecord submitted = BuildRecord(pairs, page.settings, page.layout, now);
    ShowEntryForm(page, submitted, mode, pairs[0].value, FormFill::Sent);
  } else {
    ShowSearchForm(page);
  }
}

void ShowPasswordRequired(Page& page, RequestMode mode, const FormPairs& pairs,
                          const std::tm& now) {
  if (page.Modern()) return modern::WrongPassword(page, mode, pairs, now);
  // PasswordSlot gives an index into the field names, or a negative number when there is none. The
  // sign is tested before the cast, since -1 as size_t would be a huge index: slot 4 takes
  // fieldNames[4] as the label, -1 leaves the label empty.
  int last = PasswordSlot(page.settings.FieldsInRange());
  ShowRequired(page,
               last >= 0 ? std::string_view(page.settings.fieldNames[static_cast<size_t>(last)])
                         : std::string_view(),
               mode, pairs, now);
}

void ShowGuardRefused(Page& page, FormId form, const FormPairs& pairs, const std::tm& now) {
  // There is no return in the modern branch: under both themes the form has to follow the message,
  // and the functions called below choose the theme again themselves.
  if (page.Modern()) {
    modern::GuardRefused(page);
  } else {
    page << "<H2>Please check your entry and send it again.</H2>\n";
  }
  // A delete goes back to its confirmation page, filled with the first sent value; ShowItems
  // issues a new token there. `pairs` must not be empty, for this form or the others.
  if (form == FormId::Delete) {
    ShowDeleteConfirm(page, pairs[0].value);
    return;
  }
  const EntryRecord sent = BuildRecord(pairs, page.settings, page.layout, now);
  // Whatever is neither Delete nor AddEntry is shown again as a change.
  ShowEntryForm(page, sent, form == FormId::AddEntry ? RequestMode::Add : RequestMode::Change,
                pairs[0].value, FormFill::Sent);
}

void ShowSiteKeyFailed(Page& page) {
  if (page.Modern()) return modern::SiteKeyFailed(page);
  page << "<H1><font color=\"#ff0000\">Sorry, the directory's forms cannot be used now: its key "
          "file cannot be read. Nothing was changed.</font></H1>\n";
  ShowWebmasterAndLink(page, true);
}

void ShowRateLimited(Page& page, long retryAfter) {
  if (page.Modern()) return modern::RateLimited(page, retryAfter);
  // Rounds up, so that the visitor is not told to come back too early: 60 seconds give 119 / 60 =
  // 1 minute, 61 give 120 / 60 = 2.
  const long minutes = (retryAfter + 59) / 60;
  page << "<H1>Too many changes from your network</H1>\n"
       << "<H2>The directory takes no more entries, changes or deletions from your network for "
          "now. Please come back in "
       << std::to_string(minutes) << (minutes == 1 ? " minute" : " minutes") << ".</H2>\n<HR>\n";
  // Searching is not among the things refused, so the page still offers it.
  ShowSearchForm(page);
}

}  // namespace webdir
