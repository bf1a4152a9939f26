// Choosing the operation: the value of the last item received names the
// action, compared exactly with the names of one table read top to bottom.
// A search also resolves its search field and sort field from the search
// form's two lists, found by position before the last item.
#pragma once

#include <string_view>

#include "core/types.h"
#include "ops/request.h"

namespace webdir {

// Whether the action may write to the record file (add, newinfo, delete).
bool ActionWrites(std::string_view action);

struct SearchFields {
  int searchField = -1;
  int sortField = 0;
};

// The fields named by the search form's lists, the sort item at lastItem-1
// (lastItem-2 with a search password) and the search-field item before it.
SearchFields ResolveSearchFields(const Settings& settings, const FormPairs& pairs, int lastItem);

// Runs the operation the action names; none for any other text.
Outcome Dispatch(Request& request, std::string_view action);

}  // namespace webdir
