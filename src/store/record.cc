/*
 * Converts between field texts and fixed-width record lines. RecordLayout::From fixes where each
 * slot starts, AppendSlot and SetSlot write slots with an end mark before the padding, and FieldOf
 * cuts at that mark when reading.
 */
#include "store/record.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace webdir {

// Widths 10, 20 and 5 give offsets 0, 10 and 30 and a record width of 35.
RecordLayout RecordLayout::From(const Settings& settings) {
  RecordLayout layout;
  layout.fieldCount = settings.FieldsInRange();
  int offset = 0;
  for (int i = 0; i < layout.fieldCount; ++i) {
    layout.offset[i] = offset;
    layout.width[i] = settings.fieldWidths[i];
    offset += layout.width[i];
  }
  layout.recordWidth = offset;
  return layout;
}

std::string_view FieldOf(std::string_view line, const RecordLayout& layout, int i) {
  if (line.empty() || i < 0 || i >= layout.fieldCount) return {};
  size_t start = static_cast<size_t>(layout.offset[i]);
  // A line cut short has no text for later fields, and substr would throw on a start past its end.
  if (start >= line.size()) return {};
  std::string_view slot = line.substr(start, static_cast<size_t>(layout.width[i]));
  size_t mark = slot.find(kFieldEndMark);
  return mark == std::string_view::npos ? slot : slot.substr(0, mark);
}

// The result points into the caller's buffer and is valid only as long as that is. The search
// stays within `available` and one line's size, so a last line without a line feed also works.
std::string_view LineText(const char* at, int64_t available, const RecordLayout& layout) {
  size_t length = static_cast<size_t>(std::min<int64_t>(available, layout.LineSize()));
  if (const void* lf = std::memchr(at, '\n', length)) {
    length = static_cast<size_t>(static_cast<const char*>(lf) - at);
  }
  if (length > 0 && at[length - 1] == '\r') --length;
  return std::string_view(at, length);
}

void AppendSlot(std::string& line, std::string_view text, int width) {
  if (width <= 0) return;
  size_t room = static_cast<size_t>(width - 1);
  // One byte is kept for the mark: "abc" in width 6 becomes the text, the mark and 2 spaces. The
  // cut text must fit `room`, or the padding length would wrap.
  text = text.substr(0, CharacterSafeLength(text, room));
  line.append(text);
  line.push_back(kFieldEndMark);
  line.append(room - text.size(), ' ');
}

void SetSlot(std::string& line, const RecordLayout& layout, int i, std::string_view text) {
  if (i < 0 || i >= layout.fieldCount ||
      line.size() < static_cast<size_t>(layout.offset[i]) + static_cast<size_t>(layout.width[i])) {
    return;
  }
  std::string slot;
  AppendSlot(slot, text, layout.width[i]);
  // The new slot is as long as the old one, so the offsets of later fields still hold.
  line.replace(static_cast<size_t>(layout.offset[i]), static_cast<size_t>(layout.width[i]), slot);
}

std::string BuildHeaderLine(const Settings& settings, const RecordLayout& layout,
                            const std::tm& now) {
  std::string line;
  line.reserve(static_cast<size_t>(layout.recordWidth));
  // Slots are appended in field order, which puts each at its layout offset.
  for (int i = 0; i < layout.fieldCount; ++i) {
    if (i == layout.TimeStampField()) {
      AppendSlot(line, FormatTimeStamp(settings.dateFormat, now), layout.width[i]);
    } else {
      AppendSlot(line, i == kNameSlot ? std::string_view("0\x01", 2) : std::string_view("0"),
                 layout.width[i]);
    }
  }
  return line;
}

}  // namespace webdir
