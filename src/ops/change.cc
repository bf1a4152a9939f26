// The newinfo action: the entry of the submitted name is overwritten in
// place with the submitted fields and a new time stamp.
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/messages.h"
#include "html/shown_entry.h"
#include "ops/notify.h"
#include "ops/operations.h"

namespace webdir {

Outcome ChangeEntry(const Request& request, AccessDecision& decision) {
  std::optional<MatchList> found = EntriesOfSubmittedName(request, RequestMode::Change, decision);
  if (!found) return ShowNameRequired(request, RequestMode::Change);
  Page& page = request.page;
  if (found->Count() == 0) {
    ShowChangeNotFound(page, request.ItemValue(1));
    ShowEntryForm(page, SubmittedRecord(request), RequestMode::Add, request.ItemValue(1),
                  FormFill::Sent);
    return std::nullopt;
  }
  if (found->Count() > 1) {
    // Several live entries bear the name: which one to change is unknown.
    ShowNotFound(page);
    return std::nullopt;
  }
  const int32_t line = found->matches[0];
  const int passwordSlot = PasswordSlot(request.FieldCount());
  EntryRecord stored;
  // A line that cannot be read has no password to keep; the replace reads
  // the line again and fails on its own.
  (void)request.file.ReadRecord(line, &stored);
  const std::string previous(stored.GetField(request.Layout(), passwordSlot));
  FormPairs pairs = request.pairs;
  pairs[static_cast<size_t>(passwordSlot)].value = PasswordToStore(request, previous, previous);
  // A form that never showed an address sends its box blank: a blank
  // keeps the stored address.
  for (int i = 0; i < request.FieldCount(); ++i) {
    FormPair& pair = pairs[static_cast<size_t>(i)];
    if (AddressHidden(request.settings, i) && pair.value.empty()) {
      pair.value = std::string(stored.GetField(request.Layout(), i));
    }
  }
  EntryRecord record = SubmittedRecord(request, pairs);
  if (WriteResult written = request.file.ReplaceLine(line, record.Text()); !written.ok()) {
    return WriteFailed(request, written, false);
  }
  NotifyOwner(request, WriteKind::Changed, record.Text());
  ShowEntryChanged(page, request.ItemValue(1));
  ShowEntryForm(page, record, RequestMode::Change, request.ItemValue(1));
  return std::nullopt;
}

}  // namespace webdir
