// The add action: the submitted entry becomes a new line at the end of the
// record file, by the rules of a new entry (ops/new_entry.h). Entries of the
// same name are shown, and the new entry's name gets the free number
// suffix. The line is written before anything reports success, so a failed
// write shows only the failure page.
#include <algorithm>

#include "html/entry_form.h"
#include "html/forms.h"
#include "html/messages.h"
#include "html/row.h"
#include "ops/new_entry.h"
#include "ops/notify.h"
#include "ops/operations.h"
#include "store/pending_entries.h"

namespace webdir {
namespace {

// With moderation on: the entry goes beside the record file, under the
// name as given (approval numbers it among the names live then), and the
// page says that it waits. The page never shows it.
Outcome KeepForApproval(const Request& request, const PreparedAdd& prepared) {
  std::string line = prepared.record.Text();
  SetSlot(line, request.Layout(), kNameSlot, prepared.storedName);
  const PendingEntries pending(request.file.Path(), request.Layout(), request.file.Files());
  std::vector<std::string> waiting;
  Status kept = pending.Read(&waiting);
  if (kept.ok()) {
    waiting.push_back(line);
    kept = pending.ReplaceAll(waiting);
  }
  if (!kept.ok())
    return WriteFailed(request, WriteResult{.status = kept, .restored = true, .restoreFailure = {}},
                       false);
  ShowEntryPending(request.page);
  NotifyOwner(request, WriteKind::Pending, line, static_cast<int64_t>(waiting.size()));
  return std::nullopt;
}

}  // namespace

Outcome AddEntry(const Request& request, AccessDecision& /*decision*/) {
  const Settings& s = request.settings;
  // The password the entry keeps: the typed one, unless the master
  // password opened the add; with none typed, that of a deleted copy.
  const NewEntry entry{
      .pairs = request.pairs,
      .source = EntrySource::Form,
      .password = PasswordToStore(request, s.Has(AddPasswordSet) ? s.addPassword : "", ""),
      .deletedCopies = &request.file,
      .timeStamp = std::nullopt};
  std::vector<int32_t> sameName;
  const PreparedAdd prepared = PrepareAdd(s, request.Layout(), entry, FileNames(request.file, s),
                                          request.now.Get(), &sameName);
  switch (prepared.verdict) {
    case AddVerdict::Ready:
      break;
    case AddVerdict::FieldRequired:  // the access decision refused it already
      ShowIncomplete(request.page, kAddIncomplete);
      ShowEntryForm(request.page, SubmittedRecord(request), RequestMode::Add, request.ItemValue(1),
                    FormFill::Sent);
      return std::nullopt;
    case AddVerdict::NameRequired:
      return ShowNameRequired(request, RequestMode::Add);
  }
  Page& page = request.page;
  if (s.options.moderation) return KeepForApproval(request, prepared);
  if (WriteResult written = request.file.AddLine(prepared.record.Text()); !written.ok()) {
    return WriteFailed(request, written, false);
  }
  NotifyOwner(request, WriteKind::Added, prepared.record.Text());

  if (sameName.empty()) {
    ShowEntryAdded(page);
  } else {
    ShowEntryAddedBesideNamesakes(page, request.pairs[0].value, sameName.size() > 1);
    // Numbering saw every entry of the name; the table shows as many as a
    // search would, and none to a visitor who could not search.
    size_t shown = std::min(sameName.size(), static_cast<size_t>(std::max(s.maxMatches, 0)));
    if (s.Has(SearchPasswordSet) &&
        !PasswordsEqual(request.ItemValue(PasswordSlot(request.FieldCount()) + 1), s.masterPassword,
                        s.Has(CaseSensitivePasswords))) {
      shown = 0;
    }
    for (size_t k = 0; k < shown; ++k) {
      EntryRecord namesake;
      // A line that cannot be read shows as an empty row.
      (void)request.file.ReadRecord(sameName[k], &namesake);
      ShowAsRow(page, namesake, RequestMode::Add);
    }
    ShowNamesakesEnd(page);
  }
  // The new entry shows in the change form, so that it can be corrected;
  // the delete box holds its name as stored.
  ShowEntryForm(page, prepared.record, RequestMode::Change, prepared.name);
  return std::nullopt;
}

}  // namespace webdir
