#include "ops/request.h"

#include "html/entry_form.h"
#include "html/forms.h"

namespace webdir {

Outcome Collect(Request& request, std::string_view text, int field) {
  CollectResult result =
      CollectMatches(request.file, request.settings, request.mode, text, field, request.list);
  if (result != CollectResult::NameRequired) return std::nullopt;
  ShowRequired(request.page, request.settings.fieldNames[0], request.mode, request.pairs,
               request.now.Get());
  return EndRun(1);
}

Outcome WriteFailed(Request& request) {
  ShowWriteFailed(request.page);
  return EndRun(1);
}

EntryRecord SubmittedRecord(const Request& request) {
  return BuildRecord(request.pairs, request.settings, request.Layout(), request.now.Get());
}

Outcome ShowRefusal(Request& request, const Outcome& end, std::string_view incompleteMessage) {
  if (end) return end;
  if (!request.inputComplete) {
    request.page << incompleteMessage;
    ShowEntryForm(request.page, SubmittedRecord(request), request.mode, request.ItemValue(1));
  } else {
    ShowPasswordRequired(request.page, request.mode, request.pairs, request.now.Get());
  }
  return std::nullopt;
}

}  // namespace webdir
