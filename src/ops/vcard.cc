// The vCard action: one entry found by its exact name, as a card in place
// of the page.
#include "html/vcard.h"

#include "html/forms.h"
#include "html/shown_entry.h"
#include "ops/operations.h"

namespace webdir {

Outcome ShowVcard(const Request& request, AccessDecision& decision) {
  std::optional<MatchList> found = EntriesOfSubmittedName(request, RequestMode::Profile, decision);
  if (!found) return ShowNameRequired(request, RequestMode::Profile);
  if (found->Count() != 1) {
    ShowNotFound(request.page);
    return std::nullopt;
  }
  Document card{.contentType = std::string(kVcardContentType), .body = {}};
  EntryRecord entry;
  // A line that cannot be read gives the card of an empty entry, as the
  // profile shows an empty form.
  (void)request.file.ReadRecord(found->matches[0], &entry);
  AppendVcard(card.body, AsShown(entry, request.settings, request.Layout()), request.settings,
              request.Layout(), request.now.Get());
  return AnswerWith(std::move(card));
}

}  // namespace webdir
