// The frame of every page and the pages of a run that ends before an
// action: the opening and closing tags, the page head with the site name,
// the page of a settings file that cannot be read, and what reading the
// request may report (an empty request, an unsupported method, too many
// items, an item cut to its field's width, a request too large).
#pragma once

#include <string_view>

#include "html/page.h"
#include "text/sink.h"

namespace webdir {

// The first bytes of every page.
void ShowPageStart(TextSink& out);
// The rest of the page when the settings file cannot be read; `cause` is
// the errno of the failed open.
void ShowSettingsMissing(TextSink& out, int cause);
// The head with the site's name as its title, and the body's start.
void ShowPageHead(TextSink& out, std::string_view siteName);
// What every page of these settings starts with: ShowPageStart and
// ShowPageHead, or under the modern theme its HTML5 head.
void ShowPageOpening(TextSink& out, const Settings& settings);
// The last bytes of a page whose run went to its end.
void ShowPageEnd(Page& page);

// A GET request without a query string, then the search form.
void ShowNoInput(Page& page);
// A request neither GET nor POST, then the search form.
void ShowMethodNotSupported(Page& page);
// A request of more items than a request may carry.
// `modern`: in the modern theme's words.
void ShowTooManyItems(TextSink& out, bool modern);
// An item cut to `limit` bytes: its cut text, or as many stars for a
// password (`secret`).
void ShowItemCut(TextSink& out, bool modern, std::string_view cutText, bool secret, int limit);
// A query or body longer than the program reads.
void ShowRequestTooLarge(Page& page);

}  // namespace webdir
