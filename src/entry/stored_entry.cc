/*
 * Turns posted form items into the bytes of a record line, one slot per field in layout order.
 * BuildRecord takes each slot's text from StoredFieldText, which cleans and cuts it, except for
 * the time stamp, which comes from the clock value passed in.
 */
#include "entry/stored_entry.h"

#include "config/field_kinds.h"
#include "store/record_format.h"
#include "store/time_stamp.h"
#include "text/text.h"

namespace webdir {
namespace {

// The value as it may stand in a line: no CR, LF or 0x01.
std::string SafeFieldText(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (char c : value) {
    // Dropped, because inside a value this byte would read as the end of the field.
    if (c == kFieldEndMark) continue;
    text.push_back(c == '\r' || c == '\n' ? kLineBreakMark : c);
  }
  return text;
}

}  // namespace

std::string StoredFieldText(const FormPair& pair, int width) {
  std::string_view value = pair.value;
  if (KindOfFieldName(pair.name) == FieldKind::Web) value = WithoutHttpPrefix(value);
  std::string text = SafeFieldText(value);
  // The cut comes last, so a removed prefix or mark takes no room: width 31 keeps up to 30 bytes,
  // and width 0 keeps none.
  const size_t room = width > 0 ? static_cast<size_t>(width - 1) : 0;
  text.resize(CharacterSafeLength(text, room));
  return text;
}

EntryRecord BuildRecord(const FormPairs& pairs, const Settings& settings,
                        const RecordLayout& layout, const std::tm& now) {
  std::string line;
  line.reserve(static_cast<size_t>(layout.recordWidth));
  for (int i = 0; i < layout.fieldCount; ++i) {
    // Whatever was posted at this position is ignored.
    if (i == layout.TimeStampField()) {
      AppendSlot(line, FormatTimeStamp(settings.dateFormat, now), layout.width[i]);
      continue;
    }
    AppendSlot(line, StoredFieldText(pairs[static_cast<size_t>(i)], layout.width[i]),
               layout.width[i]);
  }
  return EntryRecord(std::move(line));
}

}  // namespace webdir
