// The six actions of the directory, one file each: search and display,
// profile, add, change (newinfo) and delete, and the one preamble they share.
//
// An action is a row of the dispatch table (ActionSpec): the form that sends
// it (whose action word names the row and whose schema tells which item
// carries the password), its mode, whether it writes, the text of its
// refusal when a required field is empty, and its body. RunAction decides
// access for the row and prints the refusal page, or runs the body with the
// decision, whose looked-up entries the body reuses. A write that fails is
// never reported as success: its page says nothing was saved.
#pragma once

#include <string_view>

#include "core/types.h"
#include "html/form_schema.h"
#include "ops/access.h"
#include "ops/request.h"

namespace webdir {

struct ActionSpec {
  FormId form;  // the form that sends the action
  RequestMode mode;
  bool writes;
  std::string_view incompleteMessage;
  Outcome (*body)(const Request& request, AccessDecision& decision);
};

// The preamble, then the body.
Outcome RunAction(const ActionSpec& action, const Request& request);

// Keyword search in the field the search form names (all when none), several
// results ordered by the sort field it names.
Outcome SearchEntries(const Request& request, AccessDecision& decision);
// Every live entry, as a search that lists all.
Outcome DisplayEntries(const Request& request, AccessDecision& decision);
// One entry by its exact name.
Outcome ShowProfile(const Request& request, AccessDecision& decision);
// Appends the submitted entry, numbering its name when others bear it.
Outcome AddEntry(const Request& request, AccessDecision& decision);
// Overwrites the entry of the submitted name in place.
Outcome ChangeEntry(const Request& request, AccessDecision& decision);
// Marks the entry of the submitted name deleted and shows it for undoing.
Outcome DeleteEntry(const Request& request, AccessDecision& decision);

// The entries of the submitted name (item 1) for `mode`: those the access
// check looked up, else a lookup now. None when the name is empty.
std::optional<MatchList> EntriesOfSubmittedName(const Request& request, RequestMode mode,
                                                AccessDecision& decision);

}  // namespace webdir
