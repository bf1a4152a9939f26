/*
 * Prints the texts that report what an add, change, delete, profile, search or contact message
 * came to, and the contact form itself. As a rule a function hands over to its modern::
 * counterpart first and prints classic markup otherwise. Some functions open a table and leave it
 * open: the caller prints the rows and then calls the matching end function. The contact form
 * borrows the profile's schema, so its request carries the profile's items under their usual
 * names.
 */
#include "html/messages.h"

#include "html/escape.h"
#include "html/form_schema.h"
#include "html/forms.h"
#include "html/guard_items.h"
#include "html/modern.h"

namespace webdir {

// `classicText` is written as markup, unescaped, because it carries its own tags; pass one of the
// constants, not text from a request. The modern theme does not use it.
void ShowIncomplete(Page& page, std::string_view classicText) {
  if (page.Modern()) return modern::Incomplete(page);
  page << classicText;
}

void ShowEntryAdded(Page& page) {
  if (page.Modern()) return modern::EntryAdded(page);
  page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">Your entry has been "
          "added!</font></H2></center><p><HR><P>";
}

void ShowEntryPending(Page& page) {
  if (page.Modern()) return modern::EntryPending(page);
  page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">Thank you: your entry will "
          "appear once the directory's owner has approved it.</font></H2></center><p><HR><P>";
}

void ShowContactRefused(Page& page, std::string_view name, std::string_view reply,
                        std::string_view message) {
  // No return here: the form must follow the message under both themes, and ShowContactForm picks
  // the theme again. The password is not among the parameters, so the visitor has to type it anew.
  if (page.Modern()) {
    modern::GuardRefused(page);
  } else {
    page << "<H2>Please check your entry and send it again.</H2>\n";
  }
  ShowContactForm(page, name, reply, message);
}

void ShowContactForm(Page& page, std::string_view name, std::string_view reply,
                     std::string_view message) {
  if (page.Modern()) return modern::ContactForm(page, name, reply, message);
  page << "<h2>Send a message to " << EscapeHtml(name) << "</h2>\n<form method=\"POST\" action=\""
       << page.settings.scriptUrl << "\">\n";
  // The items are built directly because the contact form has no FormId of its own, and
  // ShowGuardItems prints nothing for a Profile. The token is issued for the word "contact", the
  // same word the form posts as its action. A page without tokens gets no guard items.
  if (page.tokens != nullptr) page << GuardItemsHtml(page.tokens->Issue(kContactActionWord));
  // The profile's items in their places, so that the access check finds
  // the name and the password where a profile has them.
  for (const FormItem& item : FormSchema(FormId::Profile, page.settings)) {
    switch (item.role) {
      case ItemRole::Password:
        page << "<p><label>Password: <input type=\"password\" name=\"" << item.name
             << "\"></label></p>\n";
        break;
      // The two contact boxes are written just before the action, so the profile's earlier items
      // keep their places. The action item keeps its name from the schema, but its value becomes
      // "contact", which sends the request to another action than the profile's.
      case ItemRole::Action:
        // Both texts are escaped because they may be a visitor's own input shown again: a quote in
        // the address would end the attribute, and a closing textarea tag in the message would end
        // the box.
        page << "<p><label>Your e-mail address: <input type=\"email\" name=\"" << kContactReplyItem
             << "\" size=\"40\" value=\"" << EscapeHtml(reply)
             << "\"></label></p>\n<p><label>Your message:<br>\n<textarea name=\""
             << kContactMessageItem << "\" rows=\"8\" cols=\"60\">" << EscapeHtml(message)
             << "</textarea></label></p>\n<input type=\"hidden\" name=\"" << item.name
             << "\" value=\"" << kContactActionWord << "\">\n";
        break;
      // Any role other than Password and Action posts the entry's name, hidden. An item added to
      // the profile's schema would therefore also carry the name here until it gets a case of its
      // own.
      default:
        page << "<input type=\"hidden\" name=\"" << item.name << "\" value=\"" << EscapeHtml(name)
             << "\">\n";
        break;
    }
  }
  page << "<input type=\"submit\" value=\"Send\">\n</form>\n";
}

void ShowContactSent(Page& page, std::string_view name) {
  if (page.Modern()) return modern::ContactSent(page, name);
  page << "<h2>Your message to " << EscapeHtml(name) << " has been sent.</h2>\n";
}

void ShowContactNotSent(Page& page, std::string_view refusal) {
  if (page.Modern()) return modern::ContactNotSent(page, refusal);
  // The colon and the final period are added here, so `refusal` comes without them: "x" prints as
  // ": x.", and an empty one as ": please try again later."
  page << "<h2>Your message could not be sent"
       << (refusal.empty() ? std::string(": please try again later.")
                           : ": " + EscapeHtml(refusal) + ".")
       << "</h2>\n";
}

// Both branches run on to the same table tag, so the caller must print rows and then
// ShowNamesakesEnd. With `several` the text says that the others stand above the new entry, so
// they have to be printed before it.
void ShowEntryAddedBesideNamesakes(Page& page, std::string_view submittedName, bool several) {
  if (page.Modern()) return modern::EntryAddedBesideNamesakes(page, submittedName, several);
  if (!several) {
    page << "<Center><H3><font face=\"Technical\" color=\"#ff0000\">Your entry is added, "
            "however, an entry with the same name as \"";
    page.Escaped(submittedName) << "\" was found (displayed below)!</font></H3></center><p><HR><P>";
  } else {
    page << "<Center><H4><font face=\"Technical\" color=\"#ff0000\">Your entry was added, "
            "however, multiple entries with the same name as \"";
    page.Escaped(submittedName)
        << "\" were found (displayed below, above the info of your entry)!</font></H4></center>"
           "<p><HR><P>";
  }
  // The commas between the attributes and the "%1" are part of the page on
  // purpose: browsers read past them, and saved pages expect these bytes.
  page << "<table border=\"3\", width=\"100%\", cellspacing=\"%1\">\n";
}

// Belongs after ShowEntryAddedBesideNamesakes alone; ShowEntryAdded opens no table under the
// classic theme.
void ShowNamesakesEnd(Page& page) {
  if (page.Modern()) return modern::NamesakesEnd(page);
  page << "</table>\n<hr>";
}

// Prints just the question; a form that lets the visitor say yes has to come from the caller.
void ShowChangeNotFound(Page& page, std::string_view name) {
  if (page.Modern()) return modern::ChangeNotFound(page, name);
  page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">\"";
  page.Escaped(name) << "\" not found!  Do you want to add your info to the database?</font></H2>"
                        "</center><p><HR><P>";
}

void ShowEntryChanged(Page& page, std::string_view name) {
  if (page.Modern()) return modern::EntryChanged(page, name);
  page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">\"";
  page.Escaped(name) << "\" changed!</font></H2></center><p><HR><P>";
}

// The text promises a copy below, so the caller must still hold the record after deleting it and
// print it next.
void ShowEntryDeleted(Page& page) {
  if (page.Modern()) return modern::EntryDeleted(page);
  page << "<Center><H3><font color=\"#ff0000\">The following entry was deleted!  The copy "
          "displayed below could be used to reverse deletion.</font></H3></center><p><HR><P>\n";
}

void ShowProfileHeading(Page& page) {
  if (page.Modern()) return modern::ProfileHeading(page);
  page << "<H2><font color=\"#0000ff\">Here is the entry you're looking "
          "for:</font></H2><P><HR><P><br>\n";
}

// Opens no table, unlike ShowResultsStart, so ShowResultsEnd must not follow it: that would write
// a closing tag without its table.
void ShowOneResultHeading(Page& page) {
  if (page.Modern()) return modern::OneResultHeading(page);
  page << "<H2><font color=\"#0000ff\">The following entry contains the info you're looking "
          "for:</font></H2><P><HR><P><br>\n";
}

// `listAll` changes the heading alone; the table is opened in both cases and stays open until
// ShowResultsEnd.
void ShowResultsStart(Page& page, bool listAll) {
  if (page.Modern()) return modern::ResultsStart(page, listAll);
  if (listAll) {
    page << "<H1 align=\"center\"><font color=\"#0000ff\">" << page.settings.listHeading
         << "</font></H1>";
  } else {
    page << "<H3 align=\"center\"><font color=\"#0000ff\">Entries Found!</font></H3>";
  }
  // The "%1" cell spacing is part of the page on purpose: browsers ignore
  // it, and saved pages expect these bytes.
  page << "<table border=\"3\" width=\"100%\" cellspacing=\"%1\">\n";
}

// There is no theme test here or in ShowPastTheResults, so the caller has to make it; under the
// classic theme these calls would put modern markup on the page.
void ShowResultsEnd(Page& page, const ResultsWindow& window) { modern::ResultsEnd(page, window); }

void ShowPastTheResults(Page& page, const ResultsWindow& window) {
  modern::PastTheResults(page, window);
}

// Closes the table of ShowResultsStart before anything else, so that the count and the forms stand
// below it. The search form comes last because it ends with the main-page link.
void ShowResultsEnd(Page& page, int count) {
  if (page.Modern()) return modern::ResultsEnd(page, count);
  page << "</table>\n<H4 align=\"left\"><font color=\"#0000ff\">" << count
       << " Entries were Found!</font></H4>";
  ShowNameForms(page);
  ShowSearchForm(page);
}

}  // namespace webdir
