// The delete action: the entry of the submitted name gets the deleted mark
// and is shown once more in the add form, so that the deletion can be undone.
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/messages.h"
#include "ops/notify.h"
#include "ops/operations.h"

namespace webdir {

Outcome DeleteEntry(const Request& request, AccessDecision& decision) {
  std::optional<MatchList> found = EntriesOfSubmittedName(request, RequestMode::Delete, decision);
  if (!found) return ShowNameRequired(request, RequestMode::Delete);
  if (found->Count() != 1) {
    ShowNotFound(request.page);
    return std::nullopt;
  }
  const int32_t line = found->matches[0];
  RecordFile& file = request.file;
  EntryRecord copy;
  // A copy that cannot be read shows as an empty add form; the delete reads
  // the line again and fails on its own.
  (void)file.ReadRecord(line, &copy);
  if (WriteResult deleted = file.DeleteLine(line); !deleted.ok()) {
    return WriteFailed(request, deleted, true);
  }
  NotifyOwner(request, WriteKind::Deleted, copy.Text());
  ShowEntryDeleted(request.page);
  ShowUndoForm(request.page, copy, request.ItemValue(1));
  return std::nullopt;
}

}  // namespace webdir
