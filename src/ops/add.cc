// The add action: the submitted entry becomes a new line at the end of the
// record file. Entries of the same name are shown, and the new entry's name
// gets the free number suffix. The line is written before anything reports
// success, so a failed write shows only the failure page.
#include <algorithm>

#include "entry/stored_entry.h"
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/messages.h"
#include "html/row.h"
#include "lookup/collect.h"
#include "lookup/order.h"
#include "ops/operations.h"

namespace webdir {

Outcome AddEntry(const Request& request, AccessDecision& /*decision*/) {
  // The name is looked up as it will be stored, so that the new entry's
  // name is never one that a live entry bears.
  const std::string storedName =
      StoredFieldText(request.pairs[0], request.Layout().width[kNameSlot]);
  NameFamily family;
  if (FindNameFamily(request.file, request.settings, storedName, family) ==
          CollectResult::NameRequired ||
      storedName.empty()) {
    return ShowNameRequired(request, RequestMode::Add);
  }

  const std::vector<int32_t>& sameName = family.matches;
  const std::string& submittedName = request.pairs[0].value;
  // The items as the new line takes them: the name with its number, and
  // the password the entry may keep.
  FormPairs pairs = request.pairs;
  pairs[0] = {"", NameForNewEntry(request.file, request.settings, storedName, family)};
  const Settings& s = request.settings;
  std::string password = PasswordToStore(request, s.Has(AddPasswordSet) ? s.addPassword : "", "");
  // An entry added back from the page that showed it deleted, with no
  // password typed, keeps the password it had.
  if (s.Has(PasswordsOn) && request.ItemValue(PasswordSlot(request.FieldCount()) + 1).empty()) {
    if (std::optional<std::string> kept =
            PasswordOfDeletedCopy(request.file, SubmittedRecord(request).Text())) {
      password = std::move(*kept);
    }
  }
  pairs[static_cast<size_t>(PasswordSlot(request.FieldCount()))].value = password;
  EntryRecord record = SubmittedRecord(request, pairs);
  if (WriteResult written = request.file.AddLine(record.Text()); !written.ok()) {
    return WriteFailed(request, written, false);
  }

  Page& page = request.page;
  if (sameName.empty()) {
    ShowEntryAdded(page);
  } else {
    ShowEntryAddedBesideNamesakes(page, submittedName, sameName.size() > 1);
    // Numbering saw every entry of the name; the table shows as many as a
    // search would, and none to a visitor who could not search.
    size_t shown = std::min(sameName.size(), static_cast<size_t>(std::max(s.maxMatches, 0)));
    if (s.Has(SearchPasswordSet) &&
        !PasswordsEqual(request.ItemValue(PasswordSlot(request.FieldCount()) + 1), s.masterPassword,
                        s.Has(CaseSensitivePasswords))) {
      shown = 0;
    }
    for (size_t k = 0; k < shown; ++k) {
      EntryRecord entry;
      // A line that cannot be read shows as an empty row.
      (void)request.file.ReadRecord(sameName[k], &entry);
      ShowAsRow(page, entry, RequestMode::Add);
    }
    ShowNamesakesEnd(page);
  }
  // The new entry shows in the change form, so that it can be corrected;
  // the delete box holds its name as stored.
  ShowEntryForm(page, record, RequestMode::Change, pairs[0].value);
  return std::nullopt;
}

}  // namespace webdir
