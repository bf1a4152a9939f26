// Whether the request may carry out its operation: first the required
// fields of a submitted entry (add and change), then the password that the
// settings set for the mode, the entry's own password, or the master
// password. Prints nothing; a refusal with inputComplete cleared means a
// required field was empty, otherwise the password was wrong.
#pragma once

#include <string_view>

#include "core/types.h"
#include "ops/request.h"

namespace webdir {

enum class Access { Allowed, Refused };

// Needs `mode` and `passwordItem` set. May end the run (an empty name in the
// per-entry lookup), in which case `end` is set.
Access CheckAccess(Request& request, Outcome& end);

// Password comparison: byte-wise, or with 'A'..'Z' and 'a'..'z' taken as one.
bool PasswordsEqual(std::string_view submitted, std::string_view expected, bool caseSensitive);

}  // namespace webdir
