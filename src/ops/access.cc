#include "ops/access.h"

#include "text/text.h"

namespace webdir {

bool PasswordsEqual(std::string_view submitted, std::string_view expected, bool caseSensitive) {
  return caseSensitive ? submitted == expected : EqualsNoCase(submitted, expected);
}

Access CheckAccess(Request& request, Outcome& end) {
  const Settings& s = request.settings;
  const RequestMode mode = request.mode;
  const int n = request.FieldCount();

  if (mode == RequestMode::Add || mode == RequestMode::Change) {
    for (int i = 0; i <= n - 2; ++i) {
      if (request.ItemValue(i + 1).empty() && s.requiredFields[static_cast<size_t>(i)] != 0) {
        request.inputComplete = false;
      }
    }
  }
  if (!request.inputComplete) return Access::Refused;
  if (!s.Has(PasswordsOn)) return Access::Allowed;

  const bool caseSensitive = s.Has(CaseSensitivePasswords);
  std::string_view expected;
  switch (mode) {
    case RequestMode::Add:
      if (!s.Has(AddPasswordSet)) return Access::Allowed;
      expected = s.addPassword;
      break;
    case RequestMode::Search:
    case RequestMode::Profile:
      if (!s.Has(SearchPasswordSet)) return Access::Allowed;
      expected = s.searchPassword;
      break;
    case RequestMode::Change:
    case RequestMode::Delete: {
      // Per-entry passwords are checked whether or not a change password is set.
      if (!s.Has(ChangePasswordSet) && !s.Has(PerEntryPasswords)) return Access::Allowed;
      if (!s.Has(PerEntryPasswords)) {
        expected = s.changePassword;
        break;
      }
      end = Collect(request, request.ItemValue(1), 0);
      if (end) return Access::Refused;
      const MatchList& list = request.list;
      if (list.Count() == 0) return Access::Allowed;
      thread_local std::string own;
      own.clear();
      if (list.Count() == 1) {
        own =
            std::string(request.file.ReadRecord(list.matches[0]).GetField(request.Layout(), n - 1));
        if (own.empty()) own = s.masterPassword;
      }
      expected = own;  // several entries of the name: the empty text
      break;
    }
  }
  std::string_view submitted = request.ItemValue(request.passwordItem);
  if (PasswordsEqual(submitted, expected, caseSensitive)) return Access::Allowed;
  if (s.Has(MasterPasswordSet) && PasswordsEqual(submitted, s.masterPassword, caseSensitive)) {
    return Access::Allowed;
  }
  return Access::Refused;
}

}  // namespace webdir
