// The add action: the submitted entry becomes a new line at the end of the
// record file. Entries of the same name are shown, and the new entry's name
// gets the free number suffix. The line is written before anything reports
// success, so a failed write shows only the failure page.
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/row.h"
#include "lookup/order.h"
#include "ops/access.h"
#include "ops/operations.h"

namespace webdir {

Outcome AddEntry(Request& request) {
  request.passwordItem = request.FieldCount();
  request.mode = RequestMode::Add;
  Page& page = request.page;
  Outcome end;
  if (CheckAccess(request, end) == Access::Refused) {
    return ShowRefusal(request, end,
                       "<h1><font color=\"0000ff\">Sorry, but you have to fill in all the required "
                       "fields!</font></h1>\n");
  }
  if (Outcome stop = Collect(request, request.ItemValue(1), 0)) return stop;

  const std::vector<int32_t>& sameName = request.list.matches;
  const std::string submittedName = request.pairs[0].value;
  if (!sameName.empty()) {
    request.pairs[0].value = NumberDuplicateName(request.file, sameName, submittedName);
  }
  EntryRecord record = SubmittedRecord(request);
  if (!request.file.AppendLine(record.Text()) || !request.file.Sync()) return WriteFailed(request);

  if (sameName.empty()) {
    page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">Your entry has been "
            "added!</font></H2></center><p><HR><P>";
  } else {
    if (sameName.size() == 1) {
      page << "<Center><H3><font face=\"Technical\" color=\"#ff0000\">Your entry is added, "
              "however, an entry with the same name as \"";
      page.Escaped(submittedName)
          << "\" was found (displayed below)!</font></H3></center><p><HR><P>";
    } else {
      page << "<Center><H4><font face=\"Technical\" color=\"#ff0000\">Your entry was added, "
              "however, multiple entries with the same name as \"";
      page.Escaped(submittedName)
          << "\" were found (displayed below, above the info of your entry)!</font></H4></center>"
             "<p><HR><P>";
    }
    page << "<table border=\"3\", width=\"100%\", cellspacing=\"%1\">\n";
    for (int32_t line : sameName) {
      ShowAsRow(page, request.file.ReadRecord(line), RequestMode::Add);
    }
    page << "</table>\n<hr>";
  }
  request.mode = RequestMode::Change;
  ShowEntryForm(page, record, request.mode, request.ItemValue(1));
  return std::nullopt;
}

}  // namespace webdir
