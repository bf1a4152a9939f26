// The six actions of the directory, one file each: search and display,
// profile, add, change (newinfo) and delete. Each sets its mode and password
// item, asks CheckAccess, and prints the page body. A write that fails is
// never reported as success: its page says nothing was saved.
#pragma once

#include "core/types.h"
#include "ops/request.h"

namespace webdir {

// Keyword search in one field (or all, -1), several results ordered by
// `sortField`; the display action calls it with list.listAll set.
Outcome Search(Request& request, int searchField, int sortField);
// One entry by its exact name.
Outcome ShowProfile(Request& request);
// Appends the submitted entry, numbering its name when others bear it.
Outcome AddEntry(Request& request);
// Overwrites the entry of the submitted name in place.
Outcome ChangeEntry(Request& request);
// Marks the entry of the submitted name deleted and shows it for undoing.
Outcome DeleteEntry(Request& request);

}  // namespace webdir
