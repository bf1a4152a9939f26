// Whether a request may carry out its operation, as a decision: first the
// required fields of a submitted entry (add and change), then the password
// that the settings set for the mode, the entry's own password (per-entry
// passwords, change and delete), or the master password.
//
// To check an entry's own password the entries of the submitted name are
// looked up; the decision hands them on, and the action uses them instead
// of looking the name up again.
#pragma once

#include <optional>
#include <string_view>

#include "core/types.h"
#include "lookup/collect.h"
#include "ops/request.h"

namespace webdir {

enum class Verdict {
  Allowed,
  NameRequired,   // the per-entry lookup had no name to look up
  FieldRequired,  // a required field of the submitted entry is empty
  WrongPassword,
};

struct AccessDecision {
  Verdict verdict = Verdict::Allowed;
  // The entries of the submitted name, when the check looked them up.
  std::optional<MatchList> named;
};

// `passwordItem`: the 1-based item that carries the password for `mode`.
// Prints nothing.
AccessDecision DecideAccess(const Request& request, RequestMode mode, int passwordItem);

// Password comparison: byte-wise, or with 'A'..'Z' and 'a'..'z' taken as one.
bool PasswordsEqual(std::string_view submitted, std::string_view expected, bool caseSensitive);

}  // namespace webdir
