// Search and display: one result as its entry form, several as the sorted
// result table, none as the not-found page.
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/row.h"
#include "lookup/order.h"
#include "ops/access.h"
#include "ops/operations.h"

namespace webdir {
namespace {

void ShowMatchList(Request& request, LineReader& reader) {
  Page& page = request.page;
  const MatchList& list = request.list;
  if (list.listAll) {
    page << "<H1 align=\"center\"><font color=\"#0000ff\">" << request.settings.listHeading
         << "</font></H1>";
  } else {
    page << "<H3 align=\"center\"><font color=\"#0000ff\">Entries Found!</font></H3>";
  }
  page << "<table border=\"3\" width=\"100%\" cellspacing=\"%1\">\n";
  RowPrinter rows(request.settings, request.Layout(), RequestMode::Search);
  const std::vector<int32_t>& matches = list.matches;
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < matches.size(); ++i) {
    if (i + kAhead < matches.size()) reader.Prefetch(matches[i + kAhead]);
    rows.Print(page, reader.Line(matches[i]));
  }
  page << "</table>\n<H4 align=\"left\"><font color=\"#0000ff\">" << list.Count()
       << " Entries were Found!</font></H4>";
  ShowNameForms(page);
  ShowSearchForm(page);
}

}  // namespace

Outcome Search(Request& request, int searchField, int sortField) {
  request.mode = RequestMode::Search;
  request.passwordItem = request.list.listAll ? 1 : 4;
  Outcome end;
  if (CheckAccess(request, end) == Access::Refused) return ShowRefusal(request, end, "");
  MatchList& list = request.list;
  if (!list.listAll) {
    if (Outcome stop = Collect(request, request.ItemValue(1), searchField)) return stop;
  }
  if (list.listAll) {
    list.matches.clear();
    CollectAllLive(request.file, list);
  }
  Page& page = request.page;
  if (list.Count() == 1) {
    page << "<H2><font color=\"#0000ff\">The following entry contains the info you're looking "
            "for:</font></H2><P><HR><P><br>\n";
    ShowEntryForm(page, request.file.ReadRecord(list.matches[0]), request.mode,
                  request.ItemValue(1));
  } else if (list.Count() == 0) {
    ShowNotFound(page);
  } else {
    // One reader for the sort and the table: each line is read (or mapped)
    // once.
    LineReader reader(request.file, list.matches);
    SortMatches(reader, request.Layout(), sortField, list.matches);
    ShowMatchList(request, reader);
  }
  return std::nullopt;
}

}  // namespace webdir
