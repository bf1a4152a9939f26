// The preamble every action shares: the access decision for its row and,
// when it refuses, the refusal page.
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/messages.h"
#include "ops/operations.h"

namespace webdir {

Outcome RunAction(const ActionSpec& action, const Request& request) {
  // The password stands where the action's form puts its box; a form
  // without one (0) is never asked for a password.
  if (!action.decidesAccess) {
    AccessDecision open;
    return action.body(request, open);
  }
  const int passwordItem = FormSchema(action.form, request.settings).Position(ItemRole::Password);
  AccessDecision decision = DecideAccess(request, action.mode, passwordItem);
  switch (decision.verdict) {
    case Verdict::Allowed:
      return action.body(request, decision);
    case Verdict::NameRequired:
      return ShowNameRequired(request, action.mode);
    case Verdict::FieldRequired:
      ShowIncomplete(request.page, action.incompleteMessage);
      ShowEntryForm(request.page, SubmittedRecord(request), action.mode, request.ItemValue(1),
                    FormFill::Sent);
      return std::nullopt;
    case Verdict::WrongPassword:
      ShowPasswordRequired(request.page, action.mode, request.pairs, request.now.Get());
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<MatchList> EntriesOfSubmittedName(const Request& request, RequestMode mode,
                                                AccessDecision& decision) {
  if (decision.named) return std::move(decision.named);
  return EntriesNamed(request.file, request.settings, mode, request.ItemValue(1));
}

}  // namespace webdir
