#include "html/messages.h"

#include "html/forms.h"
#include "html/modern.h"

namespace webdir {

void ShowIncomplete(Page& page, std::string_view classicText) {
  if (page.Modern()) return modern::Incomplete(page);
  page << classicText;
}

void ShowEntryAdded(Page& page) {
  if (page.Modern()) return modern::EntryAdded(page);
  page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">Your entry has been "
          "added!</font></H2></center><p><HR><P>";
}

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

void ShowNamesakesEnd(Page& page) {
  if (page.Modern()) return modern::NamesakesEnd(page);
  page << "</table>\n<hr>";
}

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

void ShowOneResultHeading(Page& page) {
  if (page.Modern()) return modern::OneResultHeading(page);
  page << "<H2><font color=\"#0000ff\">The following entry contains the info you're looking "
          "for:</font></H2><P><HR><P><br>\n";
}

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

void ShowResultsEnd(Page& page, const ResultsWindow& window) { modern::ResultsEnd(page, window); }

void ShowPastTheResults(Page& page, const ResultsWindow& window) {
  modern::PastTheResults(page, window);
}

void ShowResultsEnd(Page& page, int count) {
  if (page.Modern()) return modern::ResultsEnd(page, count);
  page << "</table>\n<H4 align=\"left\"><font color=\"#0000ff\">" << count
       << " Entries were Found!</font></H4>";
  ShowNameForms(page);
  ShowSearchForm(page);
}

}  // namespace webdir
