#include "ops/new_entry.h"

#include "entry/stored_entry.h"
#include "html/shown_entry.h"
#include "lookup/collect.h"
#include "lookup/order.h"

namespace webdir {

bool IsRequiredField(const Settings& settings, int field, EntrySource source) {
  const int stamp = TimeStampSlot(settings.FieldsInRange());
  if (field < 0 || field >= kMaxFields) return false;
  const bool marked = settings.requiredFields[static_cast<size_t>(field)] != 0;
  if (source == EntrySource::Form) return marked && field <= stamp;
  return field == kNameSlot || (marked && field != stamp);
}

std::vector<int> EmptyRequiredFields(const Settings& settings, const RecordLayout& layout,
                                     const FormPairs& pairs, EntrySource source,
                                     bool blankAddressesKept) {
  std::vector<int> empty;
  for (int i = 0; i < layout.fieldCount; ++i) {
    if (!IsRequiredField(settings, i, source)) continue;
    if (blankAddressesKept && AddressHidden(settings, i)) continue;
    const FormPair& pair = pairs[static_cast<size_t>(i)];
    const bool none = source == EntrySource::Form ? pair.value.empty()
                                                  : StoredFieldText(pair, layout.width[i]).empty();
    if (none) empty.push_back(i);
  }
  return empty;
}

PreparedAdd PrepareAdd(const Settings& settings, const RecordLayout& layout, const NewEntry& entry,
                       const EntryNames& names, const std::tm& now,
                       std::vector<int32_t>* namesakes) {
  PreparedAdd prepared;
  const bool fromForm = entry.source == EntrySource::Form;
  prepared.emptyFields = EmptyRequiredFields(settings, layout, entry.pairs, entry.source, fromForm);
  if (!prepared.emptyFields.empty()) {
    prepared.verdict = AddVerdict::FieldRequired;
    return prepared;
  }
  // The name is looked up as it will be stored, so that the new entry's
  // name is never one that a live entry bears.
  prepared.storedName = StoredFieldText(entry.pairs[0], layout.width[kNameSlot]);
  NameFamily family;
  if (FindNameFamily(names, layout, prepared.storedName, family) == CollectResult::NameRequired) {
    prepared.verdict = AddVerdict::NameRequired;
    return prepared;
  }
  if (namesakes != nullptr) *namesakes = family.Members().lines;
  prepared.name = NameForNewEntry(names, layout, prepared.storedName, family);

  const int passwordSlot = PasswordSlot(layout.fieldCount);
  std::string password = entry.password;
  FormPairs pairs = entry.pairs;
  // The e-mail items a form sent blank because it never showed the address.
  std::vector<int> blankAddresses;
  for (int i = 0; i < layout.fieldCount; ++i) {
    if (AddressHidden(settings, i) && entry.pairs[static_cast<size_t>(i)].value.empty()) {
      blankAddresses.push_back(i);
    }
  }
  const bool keepsPassword =
      settings.Has(PasswordsOn) && entry.pairs[static_cast<size_t>(passwordSlot)].value.empty();
  if (entry.deletedCopies != nullptr && (keepsPassword || !blankAddresses.empty())) {
    // The deleted copy is compared with the entry as it was sent; an entry
    // added back from the page that showed it deleted keeps its password
    // and the addresses that page did not show.
    const EntryRecord sent = BuildRecord(entry.pairs, settings, layout, now);
    if (std::optional<std::string> copy =
            DeletedCopyOf(*entry.deletedCopies, sent.Text(), blankAddresses)) {
      if (keepsPassword) password = std::string(FieldOf(*copy, layout, passwordSlot));
      for (int i : blankAddresses) {
        pairs[static_cast<size_t>(i)] = {"", std::string(FieldOf(*copy, layout, i))};
      }
    }
  }
  if (fromForm) {
    // A hidden address left blank is required all the same unless the
    // deleted copy gave it back.
    prepared.emptyFields = EmptyRequiredFields(settings, layout, pairs, entry.source);
    if (!prepared.emptyFields.empty()) {
      prepared.verdict = AddVerdict::FieldRequired;
      return prepared;
    }
  }
  pairs[0] = {"", prepared.name};
  pairs[static_cast<size_t>(passwordSlot)].value = std::move(password);
  std::string line = BuildRecord(pairs, settings, layout, now).Text();
  if (entry.timeStamp) {
    const int stamp = TimeStampSlot(layout.fieldCount);
    SetSlot(line, layout, stamp, StoredFieldText({"", *entry.timeStamp}, layout.width[stamp]));
  }
  prepared.record = EntryRecord(std::move(line));
  return prepared;
}

}  // namespace webdir
