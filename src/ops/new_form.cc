// The new-entry action (act=new, under spam-guard): the empty entry form,
// whose token the add it sends needs. It asks for no password: the add does.
#include "html/entry_form.h"
#include "ops/operations.h"

namespace webdir {

Outcome ShowNewEntryForm(const Request& request, AccessDecision& /*decision*/) {
  ShowEntryForm(request.page, EntryRecord(), RequestMode::Add, "");
  return std::nullopt;
}

}  // namespace webdir
