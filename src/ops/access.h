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
#include <string>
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

// Whether a stored password is one: an empty one, or the action word "add"
// or "newinfo" that a form without a password box left there, is none, and
// such an entry opens only with the master password.
bool IsOwnPassword(std::string_view stored);

// The password an added or changed entry keeps in its own slot: none with
// passwords off (the slot would hold the form's action word); when the
// master password opened the action (the typed password is the master
// password and not `ownPassword`, the entry's previous password or the add
// password), the previous one (`previous`, empty for an add), so that the
// master password never lands in an entry; otherwise the typed one.
std::string PasswordToStore(const Request& request, std::string_view ownPassword,
                            std::string_view previous);

// Why `password` cannot be an entry's own password as the forms send and
// compare it (empty, holding a space the form squeezes or a control
// character, an action word, or longer than the slot keeps); empty when it
// can. For a password set from outside the forms.
std::string OwnPasswordRefusal(std::string_view password, const RecordLayout& layout);

// Sets the entry password slot of `line` to `password` as a form's item
// is stored.
void SetOwnPassword(std::string& line, const RecordLayout& layout, std::string_view password);

// Password comparison: byte-wise, or with 'A'..'Z' and 'a'..'z' taken as one.
bool PasswordsEqual(std::string_view submitted, std::string_view expected, bool caseSensitive);

}  // namespace webdir
