#include "ops/request.h"

#include "html/forms.h"

namespace webdir {

Outcome Collect(Request& request, std::string_view text, int field) {
  CollectResult result =
      CollectMatches(request.file, request.settings, request.mode, text, field, request.list);
  if (result != CollectResult::NameRequired) return std::nullopt;
  ShowRequired(request.page, request.settings.fieldNames[0], request.mode, request.pairs,
               request.now);
  return EndRun(1);
}

Outcome WriteFailed(Request& request) {
  ShowWriteFailed(request.page);
  return EndRun(1);
}

}  // namespace webdir
