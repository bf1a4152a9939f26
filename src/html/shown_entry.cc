/*
 * Decides by display mode and field name which addresses are withheld, and copies a record with
 * those slots emptied.
 */
#include "html/shown_entry.h"

#include "config/field_kinds.h"

namespace webdir {

bool HidesAddresses(const Settings& settings) {
  return settings.options.emailDisplay != EmailDisplay::Plain;
}

bool AddressHidden(const Settings& settings, int field) {
  return HidesAddresses(settings) && field >= 0 && field < kMaxFields &&
         KindOfFieldName(settings.fieldNames[static_cast<size_t>(field)]) == FieldKind::Mail;
}

EntryRecord AsShown(const EntryRecord& record, const Settings& settings, const RecordLayout& layout,
                    bool* blanked) {
  if (blanked != nullptr) *blanked = false;
  if (!HidesAddresses(settings)) return record;
  std::string line = record.Text();
  // Slots are found by fixed offsets, which fit a line of exactly recordWidth bytes.
  if (line.size() != static_cast<size_t>(layout.recordWidth)) {
    // A line that could not be read whole shows as an empty entry.
    if (blanked != nullptr) *blanked = !line.empty();
    return EntryRecord();
  }
  for (int i = 0; i < layout.fieldCount; ++i) {
    // Skipping empty slots keeps *blanked false when there was no address to take out.
    if (!AddressHidden(settings, i) || FieldOf(line, layout, i).empty()) continue;
    SetSlot(line, layout, i, "");
    if (blanked != nullptr) *blanked = true;
  }
  return EntryRecord(std::move(line));
}

}  // namespace webdir
