// The profile action: one entry found by its exact name.
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/messages.h"
#include "ops/operations.h"

namespace webdir {

Outcome ShowProfile(const Request& request, AccessDecision& decision) {
  std::optional<MatchList> found = EntriesOfSubmittedName(request, RequestMode::Profile, decision);
  if (!found) return ShowNameRequired(request, RequestMode::Profile);
  if (found->Count() == 1) {
    ShowProfileHeading(request.page);
    EntryRecord entry;
    // A line that cannot be read shows as an empty form: the page shows
    // what could be read.
    (void)request.file.ReadRecord(found->matches[0], &entry);
    ShowEntryForm(request.page, entry, RequestMode::Profile, request.ItemValue(1));
  } else {
    ShowNotFound(request.page);
  }
  return std::nullopt;
}

}  // namespace webdir
