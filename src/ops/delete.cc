// The delete action: the entry of the submitted name gets the deleted mark
// and is shown once more in the add form, so that the deletion can be undone.
#include "html/entry_form.h"
#include "html/forms.h"
#include "ops/access.h"
#include "ops/operations.h"

namespace webdir {

Outcome DeleteEntry(Request& request) {
  request.mode = RequestMode::Delete;
  request.passwordItem = 2;
  Page& page = request.page;
  Outcome end;
  if (CheckAccess(request, end) == Access::Refused) return ShowRefusal(request, end, "");
  request.list.matches.clear();
  if (Outcome stop = Collect(request, request.ItemValue(1), 0)) return stop;
  if (request.list.Count() != 1) {
    ShowNotFound(page);
    return std::nullopt;
  }
  const int32_t line = request.list.matches[0];
  RecordFile& file = request.file;
  EntryRecord copy = file.ReadRecord(line);
  const int count = file.ReadDeletedCount();
  if (!file.MarkDeleted(line)) return WriteFailed(request);
  if (!file.WriteDeletedCount(count + 1) || !file.Sync()) {
    // Take the mark back so that the file keeps every byte it had.
    if (!copy.Text().empty()) file.RestoreFirstByte(line, copy.Text()[0]);
    file.Sync();
    return WriteFailed(request);
  }
  request.mode = RequestMode::Add;
  page << "<Center><H3><font color=\"#ff0000\">The following entry was deleted!  The copy "
          "displayed below could be used to reverse deletion.</font></H3></center><p><HR><P>\n";
  ShowEntryForm(page, copy, request.mode, request.ItemValue(1));
  return std::nullopt;
}

}  // namespace webdir
