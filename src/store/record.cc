#include "store/record.h"

#include <algorithm>

#include "config/field_kinds.h"
#include "text/text.h"

namespace webdir {

std::time_t SystemNow() { return std::time(nullptr); }

std::time_t RequestTime::Epoch() const {
  if (!epochKnown_) {
    if (clock_) {
      epoch_ = clock_();
    } else {
      std::tm local = local_;
      local.tm_isdst = -1;
      epoch_ = std::mktime(&local);
    }
    epochKnown_ = true;
  }
  return epoch_;
}

const std::tm& RequestTime::Get() const {
  if (!localKnown_) {
    const std::time_t now = Epoch();
    localtime_r(&now, &local_);
    localKnown_ = true;
  }
  return local_;
}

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
  if (start >= line.size()) return {};
  std::string_view slot = line.substr(start, static_cast<size_t>(layout.width[i]));
  size_t mark = slot.find(kFieldEndMark);
  return mark == std::string_view::npos ? slot : slot.substr(0, mark);
}

namespace {

// The value as it may stand in a line: no CR, LF or 0x01.
std::string SafeFieldText(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (char c : value) {
    if (c == kFieldEndMark) continue;
    text.push_back(c == '\r' || c == '\n' ? kLineBreakMark : c);
  }
  return text;
}

}  // namespace

void AppendSlot(std::string& line, std::string_view text, int width) {
  if (width <= 0) return;
  size_t room = static_cast<size_t>(width - 1);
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
  line.replace(static_cast<size_t>(layout.offset[i]), static_cast<size_t>(layout.width[i]), slot);
}

std::string StoredFieldText(const FormPair& pair, int width) {
  std::string_view value = pair.value;
  if (KindOfFieldName(pair.name) == FieldKind::Web) value = WithoutHttpPrefix(value);
  std::string text = SafeFieldText(value);
  const size_t room = width > 0 ? static_cast<size_t>(width - 1) : 0;
  text.resize(CharacterSafeLength(text, room));
  return text;
}

EntryRecord BuildRecord(const FormPairs& pairs, const Settings& settings,
                        const RecordLayout& layout, const std::tm& now) {
  std::string line;
  line.reserve(static_cast<size_t>(layout.recordWidth));
  for (int i = 0; i < layout.fieldCount; ++i) {
    if (i == layout.TimeStampField()) {
      AppendSlot(line, FormatTimeStamp(settings.dateFormat, now), layout.width[i]);
      continue;
    }
    AppendSlot(line, StoredFieldText(pairs[static_cast<size_t>(i)], layout.width[i]),
               layout.width[i]);
  }
  return EntryRecord(std::move(line));
}

std::string BuildHeaderLine(const Settings& settings, const RecordLayout& layout,
                            const std::tm& now) {
  std::string line;
  line.reserve(static_cast<size_t>(layout.recordWidth));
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
