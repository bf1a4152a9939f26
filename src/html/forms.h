// The fixed fragments printed around the operations: record-file messages,
// the search form, the look-up-by-name forms, the not-found page, the delete
// confirmation and the "required" message. Each form prints the items of
// its schema (html/form_schema.h) in their order, which is where the
// request's readers look for them.
#pragma once

#include <ctime>
#include <string_view>

#include "core/types.h"
#include "html/form_schema.h"
#include "html/page.h"

namespace webdir {

// A record-file message (any code; unknown codes print no heading), the
// webmaster line except for Created, and the main-page link.
void ShowFileMessage(Page& page, int code);
// The page of a write that failed: nothing was saved.
void ShowWriteFailed(Page& page);
// The page of a write that failed and could not be taken back: the entry
// may have been saved (or deleted).
void ShowWriteUncertain(Page& page, bool deleting);
// The page of settings that describe entries the record file cannot hold.
void ShowSettingsRefused(Page& page, std::string_view reason);
// The page of settings under which the program's own forms cannot work.
void ShowFormsRefused(Page& page, std::string_view reason);
// The page of settings whose [Options] section cannot be taken: `reason`
// names the line and the key.
void ShowOptionsRefused(Page& page, std::string_view reason);
void ShowSearchForm(Page& page);
void ShowNameForms(Page& page);
void ShowNotFound(Page& page);
// A directory without a live entry: under the modern theme a page that says
// so, under the classic one the not-found page.
void ShowDirectoryEmpty(Page& page);
// The delete form for `name` (the request's first value), then the search form.
void ShowDeleteConfirm(Page& page, std::string_view name);
// "<label> Required!", then in modes Add and Change the entry form built from
// the submitted items (the time stamp from `now`), else the search form.
void ShowRequired(Page& page, std::string_view label, RequestMode mode, const FormPairs& pairs,
                  const std::tm& now);
// The page of a write refused by the spam guard (no valid token, or the
// trap filled): "Please check your entry and send it again.", then the form
// that sent it (`form`: add, change or delete), filled with what was sent
// (`pairs`, the time stamp from `now`) and holding a fresh token.
void ShowGuardRefused(Page& page, FormId form, const FormPairs& pairs, const std::tm& now);
// The page of a run under spam-guard whose site key can be neither read
// nor made: no form can be guarded.
void ShowSiteKeyFailed(Page& page);
// The page of a write refused by the rate limit: the network wrote as
// often as it may, and may write again in `retryAfter` seconds.
void ShowRateLimited(Page& page, long retryAfter);
// ShowRequired for the last field, which holds an entry's own password.
// ShowRequired for the last field, which holds an entry's own password: the
// page of a wrong password (the modern theme says so in these words).
void ShowPasswordRequired(Page& page, RequestMode mode, const FormPairs& pairs, const std::tm& now);

}  // namespace webdir
