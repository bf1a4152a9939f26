// The texts the actions print around their forms and rows: what an add, a
// change, a delete, a profile and a search report. Each prints its text as
// it stands; a name from the request is escaped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/page.h"

namespace webdir {

// The refusals of an entry with an empty required field, printed before the
// entry form: for an add and for a change. The colours without "#" are kept
// on purpose: browsers read them, and saved pages expect these bytes.
inline constexpr std::string_view kAddIncomplete =
    "<h1><font color=\"0000ff\">Sorry, but you have to fill in all the required "
    "fields!</font></h1>\n";
inline constexpr std::string_view kChangeIncomplete =
    "<h1>Sorry, but you have to fill in all the fields indicated by '<font "
    "color=\"ff00ff\">*</font>'!</h1>\n";

// The refusal of an entry with an empty required field: `classicText` (one
// of the two above), or the modern theme's own words.
void ShowIncomplete(Page& page, std::string_view classicText);

// An add: the new entry's name was free.
void ShowEntryAdded(Page& page);
// An add whose name `submittedName` other entries bear (`several`: more
// than one): the message, then the start of the table that lists them.
void ShowEntryAddedBesideNamesakes(Page& page, std::string_view submittedName, bool several);
// The end of that table.
void ShowNamesakesEnd(Page& page);
// An add kept for the owner's approval (moderation on).
void ShowEntryPending(Page& page);

// A change of a name no entry bears: the offer to add it.
void ShowChangeNotFound(Page& page, std::string_view name);
// A change done.
void ShowEntryChanged(Page& page, std::string_view name);

// A delete done: its copy follows, to undo it.
void ShowEntryDeleted(Page& page);

// The action word of the contact form, and the names of its own items.
inline constexpr std::string_view kContactActionWord = "contact";
inline constexpr std::string_view kContactReplyItem = "reply";
inline constexpr std::string_view kContactMessageItem = "message";

// The contact form for the entry named `name`: a reply address and a
// message, posted with the profile's items (the name, the search password
// where the profile asks for one) before them and act=contact last.
void ShowContactForm(Page& page, std::string_view name, std::string_view reply,
                     std::string_view message);
// The contact form again, filled with what was sent, below the spam guard's
// request to send it again.
void ShowContactRefused(Page& page, std::string_view name, std::string_view reply,
                        std::string_view message);
// What became of a message: sent (the mail program took it), or not, and
// why in a word for the visitor: `refusal` empty for a failed mail program.
void ShowContactSent(Page& page, std::string_view name);
void ShowContactNotSent(Page& page, std::string_view refusal);

// The heading of the one entry a profile found.
void ShowProfileHeading(Page& page);
// The heading of the one entry a search found.
void ShowOneResultHeading(Page& page);
// The heading of several results (the list heading for a list of all
// entries) and the start of their table.
void ShowResultsStart(Page& page, bool listAll);
// The end of the results' table and their count, then the name forms and
// the search form.
void ShowResultsEnd(Page& page, int count);

// One page of many results: where it stands among them, and the request's
// items, which the links to the other pages send again with the page item.
struct ResultsWindow {
  int total = 0;   // the results in all
  int first = 0;   // the first one shown, from 0
  int shown = 0;   // how many this page shows
  int number = 1;  // this page, from 1
  int pages = 1;
  std::string_view pageItem;                               // the name of the page item
  std::vector<std::pair<std::string, std::string>> items;  // name, value
  bool post = false;  // the items hold a password: forms, not links
};
// ShowResultsEnd for a page of them (modern theme only).
void ShowResultsEnd(Page& page, const ResultsWindow& window);
// A page past the last one: where the results end, a way to the last page,
// then the name forms and the search form (modern theme only).
void ShowPastTheResults(Page& page, const ResultsWindow& window);

}  // namespace webdir
