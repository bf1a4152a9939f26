// Choosing the operation: the value of the last item received names the
// action, compared exactly with the names of one table read top to bottom.
// Each row carries the action's facts (see ActionSpec).
#pragma once

#include <string_view>

#include "ops/operations.h"

namespace webdir {

// The row the action names, or null for any other text and for a row whose
// option `options` leaves off.
const ActionSpec* FindAction(std::string_view name, const Options& options);

}  // namespace webdir
