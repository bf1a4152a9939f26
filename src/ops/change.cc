// The newinfo action: the entry of the submitted name is overwritten in
// place with the submitted fields and a new time stamp.
#include "html/entry_form.h"
#include "html/forms.h"
#include "ops/access.h"
#include "ops/operations.h"

namespace webdir {

Outcome ChangeEntry(Request& request) {
  request.mode = RequestMode::Change;
  request.passwordItem = request.FieldCount();
  Page& page = request.page;
  Outcome end;
  if (CheckAccess(request, end) == Access::Refused) {
    return ShowRefusal(request, end,
                       "<h1>Sorry, but you have to fill in all the fields indicated by '<font "
                       "color=\"ff00ff\">*</font>'!</h1>\n");
  }
  request.list.matches.clear();
  if (Outcome stop = Collect(request, request.ItemValue(1), 0)) return stop;

  const MatchList& list = request.list;
  if (list.Count() == 0) {
    request.mode = RequestMode::Add;
    page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">\"";
    page.Escaped(request.ItemValue(1))
        << "\" not found!  Do you want to add your info to the database?</font></H2></center>"
           "<p><HR><P>";
    ShowEntryForm(page, SubmittedRecord(request), request.mode, request.ItemValue(1));
    return std::nullopt;
  }
  if (list.Count() > 1) {
    // Several live entries bear the name: which one to change is unknown.
    ShowNotFound(page);
    return std::nullopt;
  }
  EntryRecord record = SubmittedRecord(request);
  if (!request.file.OverwriteLine(list.matches[0], record.Text()) || !request.file.Sync()) {
    return WriteFailed(request);
  }
  page << "<Center><H2><font face=\"Technical\" color=\"#0000ff\">\"";
  page.Escaped(request.ItemValue(1)) << "\" changed!</font></H2></center><p><HR><P>";
  ShowEntryForm(page, record, request.mode, request.ItemValue(1));
  return std::nullopt;
}

}  // namespace webdir
