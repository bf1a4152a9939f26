/*
 * Decides whether a request may go ahead, and which password an entry keeps. DecideAccess picks
 * the password that the mode calls for, compares it with the submitted one and returns a verdict,
 * along with the entries it looked up on the way. PasswordToStore picks the text for the password
 * field of an entry being written, while OwnPasswordRefusal and SetOwnPassword check and write a
 * password given directly. Both the check and SetOwnPassword pass the password through
 * StoredFieldText with the field's width, so the two sides are shaped alike.
 */
#include "ops/access.h"

#include <algorithm>
#include <string>

#include "entry/stored_entry.h"
#include "ops/new_entry.h"
#include "text/text.h"

namespace webdir {
// The comparison is exact, so "Add" counts as a password while "add" does not.
bool IsOwnPassword(std::string_view stored) {
  // Older files stored the action word of a form without a password box.
  return !stored.empty() && stored != "add" && stored != "newinfo";
}

std::string PasswordToStore(const Request& request, std::string_view ownPassword,
                            std::string_view previous) {
  const Settings& s = request.settings;
  if (!s.Has(PasswordsOn)) return "";
  // Item numbers run one above slot numbers, hence the + 1.
  const std::string_view typed = request.ItemValue(PasswordSlot(request.FieldCount()) + 1);
  const bool caseSensitive = s.Has(CaseSensitivePasswords);
  // Typing the master password to get at an entry must not make it that entry's password, so
  // `previous` is kept. When the same text is also the entry's own password, it is stored as
  // typed.
  if (s.Has(MasterPasswordSet) && PasswordsEqual(typed, s.masterPassword, caseSensitive) &&
      !(!ownPassword.empty() && PasswordsEqual(typed, ownPassword, caseSensitive))) {
    return std::string(previous);
  }
  return std::string(typed);
}

// Returns the reason for refusing the password, or an empty string when it is acceptable.
std::string OwnPasswordRefusal(std::string_view password, const RecordLayout& layout) {
  // One byte of the width is held back: a field of width 9 takes 8 bytes. The max keeps a width of
  // 0 from wrapping round to a huge size.
  const auto room = static_cast<size_t>(std::max(layout.width[layout.PasswordField()] - 1, 0));
  if (password.empty()) {
    return "the password is empty (the entry would open only with the master password)";
  }
  if (password.find_first_of(" \t") != std::string_view::npos) {
    return "the password holds a space, which the form squeezes";
  }
  // The empty password was refused above, so only the action words fail here.
  if (!IsOwnPassword(password)) {
    return "\"" + std::string(password) +
           "\" is an action word, which the program takes for no password";
  }
  if (password.find_first_of(std::string_view("\r\n\x01\x02", 4)) != std::string_view::npos) {
    return "the password holds a control character";
  }
  if (password.size() > room) {
    return "the password is longer than the " + std::to_string(room) +
           " bytes that the password field keeps";
  }
  return "";
}

// Does not consult OwnPasswordRefusal; a caller that wants bad passwords refused has to ask it
// first.
void SetOwnPassword(std::string& line, const RecordLayout& layout, std::string_view password) {
  const int slot = layout.PasswordField();
  SetSlot(line, layout, slot, StoredFieldText({"", std::string(password)}, layout.width[slot]));
}

bool PasswordsEqual(std::string_view submitted, std::string_view expected, bool caseSensitive) {
  return caseSensitive ? submitted == expected : EqualsNoCase(submitted, expected);
}

AccessDecision DecideAccess(const Request& request, RequestMode mode, int passwordItem) {
  const Settings& s = request.settings;
  AccessDecision decision;
  // Moves `decision` out, so each call must be returned at once and `decision` not used
  // afterwards.
  auto decided = [&decision](Verdict verdict) {
    decision.verdict = verdict;
    return std::move(decision);
  };

  // Comes before every password test, so a missing required field is reported even when the
  // password is wrong or passwords are off.
  if ((mode == RequestMode::Add || mode == RequestMode::Change) &&
      !EmptyRequiredFields(s, request.Layout(), request.pairs, EntrySource::Form, true).empty()) {
    return decided(Verdict::FieldRequired);
  }
  if (!s.Has(PasswordsOn)) return decided(Verdict::Allowed);

  std::string expected;
  std::string storedForm;
  bool compareStored = false;
  switch (mode) {
    case RequestMode::Add:
      if (!s.Has(AddPasswordSet)) return decided(Verdict::Allowed);
      expected = s.addPassword;
      break;
    case RequestMode::Search:
    case RequestMode::Profile:
      if (!s.Has(SearchPasswordSet)) return decided(Verdict::Allowed);
      expected = s.searchPassword;
      break;
    case RequestMode::Change:
    case RequestMode::Delete: {
      // Per-entry passwords are checked whether or not a change password is set.
      if (!s.Has(ChangePasswordSet) && !s.Has(PerEntryPasswords)) return decided(Verdict::Allowed);
      // With per-entry passwords on, the change password is not compared, even if one is set.
      if (!s.Has(PerEntryPasswords)) {
        expected = s.changePassword;
        break;
      }
      // Kept in the decision, so the caller receives the list with whichever verdict follows.
      decision.named = EntriesNamed(request.file, s, mode, request.ItemValue(1));
      if (!decision.named) return decided(Verdict::NameRequired);
      const MatchList& named = *decision.named;
      if (named.Count() == 0) return decided(Verdict::Allowed);
      // Several entries of the name: the empty text. An entry stored without
      // a password opens only with the master password.
      if (named.Count() == 1) {
        const int slot = PasswordSlot(request.FieldCount());
        EntryRecord entry;
        // A line that cannot be read has no password: only the master
        // password opens it.
        (void)request.file.ReadRecord(named.matches[0], &entry);
        expected = entry.GetField(request.Layout(), slot);
        if (!IsOwnPassword(expected)) {
          expected = s.masterPassword;
        } else {
          // The typed password is compared as it would be stored.
          storedForm = StoredFieldText({"", std::string(request.ItemValue(passwordItem))},
                                       request.Layout().width[slot]);
          compareStored = true;
        }
      }
      break;
    }
  }
  const bool caseSensitive = s.Has(CaseSensitivePasswords);
  const std::string_view submitted = request.ItemValue(passwordItem);
  // The stored form stands in only against an entry's own password; the master password is
  // compared with the text as submitted.
  if (PasswordsEqual(compareStored ? std::string_view(storedForm) : submitted, expected,
                     caseSensitive) ||
      (s.Has(MasterPasswordSet) && PasswordsEqual(submitted, s.masterPassword, caseSensitive))) {
    return decided(Verdict::Allowed);
  }
  return decided(Verdict::WrongPassword);
}

}  // namespace webdir
