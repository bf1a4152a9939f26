// The guard items of a form that writes (add, change, delete) under
// spam-guard: the trap, a text box people do not see and are asked to
// leave empty, and the signed time token. The request's reader takes both
// out by name before it numbers the items, so they may stand anywhere in
// the form and take no slot. Every renderer of such a form calls
// ShowGuardItems (or GuardItemsHtml) right after its form's start tag.
#pragma once

#include <string>
#include <string_view>

#include "html/form_schema.h"
#include "html/page.h"

namespace webdir {

// The names the guard items are posted under.
inline constexpr std::string_view kTokenItemName = "wd-token";
inline constexpr std::string_view kTrapItemName = "wd-homepage";

// Whether a form of `form` carries guard items when spam-guard is on.
bool IsGuardedForm(FormId form);

// The guard items holding `token` (issued for the form's kind): a trap box moved out of view
// by CSS (not type=hidden, out of the tab order, never filled in by the
// browser) with a label for screen readers, and the token as a hidden item.
// With `trapId` the box has that id and its label names it by `for` (the
// modern pages label every control so); without, the label wraps the box.
std::string GuardItemsHtml(std::string_view token, std::string_view trapId = {});

// Prints the guard items of `form` with a token of the page's run; nothing
// when the page has no tokens or the form does not write.
void ShowGuardItems(Page& page, FormId form, std::string_view trapId = {});

}  // namespace webdir
