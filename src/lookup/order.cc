#include "lookup/order.h"

#include <algorithm>
#include <cstring>

#include "lookup/keywords.h"
#include "text/text.h"

namespace webdir {

void SortMatches(const RecordFile& file, int sortField, std::vector<int32_t>& matches) {
  if (matches.size() < 2) return;
  const RecordLayout& layout = file.Layout();
  const size_t width = static_cast<size_t>(
      sortField >= 0 && sortField < layout.fieldCount ? layout.width[sortField] : 0);
  // One row per match: the folded field text padded to the width, then the
  // line number as text padded to five bytes.
  struct Row {
    std::string key;
    int32_t line;
  };
  std::vector<Row> rows;
  rows.reserve(matches.size());
  for (int32_t line : matches) {
    EntryRecord record = file.ReadRecord(line);
    std::string key(UpToNul(record.GetField(layout, sortField)));
    key.resize(width, ' ');
    std::string number = std::to_string(line);
    if (number.size() < 5) number.resize(5, ' ');
    key += number;
    for (char& c : key) c = LowerAscii(c);
    rows.push_back({std::move(key), line});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Unsigned byte order, as memcmp gives it; a shorter key sorts first.
    return a.key < b.key;
  });
  for (size_t i = 0; i < rows.size(); ++i) matches[i] = rows[i].line;
}

int StripNumberSuffix(std::string_view name, char separator, std::string& text) {
  text.assign(name);
  return SplitNumberSuffix(text, separator);
}

std::string NumberDuplicateName(const RecordFile& file, const std::vector<int32_t>& matches,
                                const std::string& name) {
  const RecordLayout& layout = file.Layout();
  std::vector<int> numbers;
  numbers.reserve(matches.size());
  std::string stripped;
  for (int32_t line : matches) {
    EntryRecord record = file.ReadRecord(line);
    numbers.push_back(StripNumberSuffix(record.GetField(layout, 0), '-', stripped));
  }
  std::sort(numbers.begin(), numbers.end());
  size_t k = 0;
  while (k < numbers.size() && numbers[k] <= static_cast<int>(k)) ++k;
  if (k == 0) return name;
  std::string suffix(1, '-');
  suffix += std::to_string(k);
  // The name slot holds the text and its end mark.
  size_t room = layout.width[0] > 0 ? static_cast<size_t>(layout.width[0] - 1) : 0;
  size_t keep = std::min<size_t>(
      name.size(), std::min<size_t>(static_cast<size_t>(std::max(layout.width[0] - 5, 0)),
                                    room > suffix.size() ? room - suffix.size() : 0));
  return name.substr(0, keep) + suffix;
}

}  // namespace webdir
