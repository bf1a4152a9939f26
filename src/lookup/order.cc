#include "lookup/order.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "lookup/collect.h"
#include "lookup/keywords.h"
#include "text/text.h"

namespace webdir {

void SortMatches(const RecordFile& file, int sortField, std::vector<int32_t>& matches) {
  if (matches.size() < 2) return;
  LineReader reader(file, matches);
  SortMatches(reader, file.Layout(), sortField, matches);
}

void SortMatches(LineReader& reader, const RecordLayout& layout, int sortField,
                 std::vector<int32_t>& matches) {
  if (matches.size() < 2) return;
  const size_t width = static_cast<size_t>(
      sortField >= 0 && sortField < layout.fieldCount ? layout.width[sortField] : 0);
  // One row per match: the field text folded to small letters and padded
  // with spaces to the width, then the line number as text padded with
  // spaces to five bytes. Rows are compared as unsigned bytes, a shorter row
  // before a longer one that begins with it. They are stored at one length,
  // filled up with NULs: no row holds a NUL of its own (the text is cut at
  // its first), so the fill keeps that order.
  size_t digits = 5;
  for (int32_t line : matches) {
    char number[16];
    auto end = std::to_chars(number, number + sizeof number, line).ptr;
    digits = std::max(digits, static_cast<size_t>(end - number));
  }
  const size_t stride = width + digits;
  const size_t count = matches.size();
  std::vector<char> rows(count * stride, '\0');
  for (size_t i = 0; i < count; ++i) {
    char* row = rows.data() + i * stride;
    std::string_view text = UpToNul(FieldOf(reader.Line(matches[i]), layout, sortField));
    if (text.size() > width) text = text.substr(0, width);
    for (size_t k = 0; k < text.size(); ++k) row[k] = LowerAscii(text[k]);
    std::memset(row + text.size(), ' ', width - text.size());
    char* number = row + width;
    char* end = std::to_chars(number, number + digits, matches[i]).ptr;
    while (end < number + 5) *end++ = ' ';
  }
  // Sorting keys: the rows' first sixteen bytes as two numbers (NUL past a
  // short row), the rest compared only when those are equal.
  struct Key {
    uint64_t high;
    uint64_t low;
    uint32_t row;
  };
  auto bigEndian = [](const char* at, size_t available) {
    uint64_t value = 0;
    for (size_t k = 0; k < 8; ++k) {
      value = value << 8 | (k < available ? static_cast<unsigned char>(at[k]) : 0U);
    }
    return value;
  };
  std::vector<Key> keys(count);
  for (size_t i = 0; i < count; ++i) {
    const char* row = rows.data() + i * stride;
    keys[i] = {bigEndian(row, stride), stride > 8 ? bigEndian(row + 8, stride - 8) : 0,
               static_cast<uint32_t>(i)};
  }
  const char* base = rows.data();
  std::sort(keys.begin(), keys.end(), [base, stride](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (stride <= 16) return false;
    return std::memcmp(base + a.row * stride + 16, base + b.row * stride + 16, stride - 16) < 0;
  });
  std::vector<int32_t> lines(matches);
  for (size_t i = 0; i < count; ++i) matches[i] = lines[keys[i].row];
}

int StripNumberSuffix(std::string_view name, char separator, std::string& text) {
  text.assign(name);
  return SplitNumberSuffix(text, separator);
}

namespace {

// Whether a live entry bears exactly `name` (as lookups compare names).
bool NameTaken(const RecordFile& file, const Settings& settings, const std::string& name) {
  MatchList list;
  CollectMatches(file, settings, RequestMode::Profile, name, kNameSlot, list);
  return list.Count() > 0;
}

}  // namespace

std::string NumberDuplicateName(const RecordFile& file, const Settings& settings,
                                const std::vector<int32_t>& matches, const std::string& name) {
  const RecordLayout& layout = file.Layout();
  std::vector<int> numbers;
  numbers.reserve(matches.size());
  std::string stripped;
  for (int32_t line : matches) {
    EntryRecord record = file.ReadRecord(line);
    numbers.push_back(StripNumberSuffix(record.GetField(layout, kNameSlot), '-', stripped));
  }
  std::sort(numbers.begin(), numbers.end());
  size_t k = 0;
  while (k < numbers.size() && numbers[k] <= static_cast<int>(k)) ++k;
  if (k == 0) return name;
  // The name slot holds the text and its end mark.
  const int nameWidth = layout.width[kNameSlot];
  const size_t room = nameWidth > 0 ? static_cast<size_t>(nameWidth - 1) : 0;
  std::string candidate;
  // A name taken at every length makes the number grow; a thousand numbers
  // more than there are entries of the name cannot all be taken.
  for (size_t number = k; number < k + 1000; ++number) {
    std::string suffix(1, '-');
    suffix += std::to_string(number);
    size_t keep = std::min<size_t>(
        name.size(), std::min<size_t>(static_cast<size_t>(std::max(nameWidth - 5, 0)),
                                      room > suffix.size() ? room - suffix.size() : 0));
    for (keep = CharacterSafeLength(name, keep);; keep = CharacterSafeLength(name, keep - 1)) {
      candidate = name.substr(0, keep) + suffix;
      if (!NameTaken(file, settings, candidate)) return candidate;
      if (keep == 0) break;
    }
  }
  return candidate;
}

}  // namespace webdir
