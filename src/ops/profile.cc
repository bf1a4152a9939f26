// The profile action: one entry found by its exact name.
#include "html/entry_form.h"
#include "html/forms.h"
#include "ops/access.h"
#include "ops/operations.h"

namespace webdir {

Outcome ShowProfile(Request& request) {
  request.mode = RequestMode::Profile;
  request.passwordItem = 2;
  Outcome end;
  if (CheckAccess(request, end) == Access::Refused) return ShowRefusal(request, end, "");
  if (Outcome stop = Collect(request, request.ItemValue(1), 0)) return stop;
  if (request.list.Count() == 1) {
    request.page << "<H2><font color=\"#0000ff\">Here is the entry you're looking "
                    "for:</font></H2><P><HR><P><br>\n";
    ShowEntryForm(request.page, request.file.ReadRecord(request.list.matches[0]), request.mode,
                  request.ItemValue(1));
  } else {
    ShowNotFound(request.page);
  }
  return std::nullopt;
}

}  // namespace webdir
