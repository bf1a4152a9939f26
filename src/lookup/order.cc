#include "lookup/order.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_set>

#include "lookup/collect.h"
#include "lookup/keywords.h"
#include "text/text.h"

namespace webdir {

void SortMatches(const RecordFile& file, int sortField, std::vector<int32_t>& matches) {
  if (matches.size() < 2) return;
  LineReader reader(file, matches);
  SortMatches(reader, file.Layout(), sortField, matches);
}

namespace {

// The sort key of a match: the first sixteen bytes of its row as two
// numbers, and its line number. Twenty bytes: with the match list's four,
// a sort needs 24 bytes per match, whatever the field's width.
#pragma pack(push, 4)
struct SortKey {
  uint64_t high;
  uint64_t low;
  uint32_t line;  // kBlankTail set when the row's text has nothing past the key
};
#pragma pack(pop)
static_assert(sizeof(SortKey) == 20);

constexpr size_t kKeyBytes = 16;
constexpr uint32_t kBlankTail = 0x80000000U;

// Writes the row of a match into `row` (`width` + `digits` bytes): the
// field text folded to small letters and padded with spaces to the width,
// then the line number as text padded with spaces to five bytes, then NULs.
// Rows are compared as unsigned bytes, a shorter row before a longer one
// that begins with it; no row holds a NUL of its own (the text is cut at
// its first), so the NULs keep that order at one length.
void FillRow(std::string_view text, int32_t line, size_t width, std::string& row) {
  char* out = row.data();
  for (size_t k = 0; k < text.size(); ++k) out[k] = LowerAscii(text[k]);
  std::memset(out + text.size(), ' ', width - text.size());
  char* number = out + width;
  char* end = std::to_chars(number, row.data() + row.size(), line).ptr;
  while (end < number + 5) *end++ = ' ';
  std::memset(end, '\0', static_cast<size_t>(row.data() + row.size() - end));
}

uint64_t BigEndian(const std::string& row, size_t from) {
  uint64_t value = 0;
  for (size_t k = from; k < from + 8; ++k) {
    value = value << 8 | (k < row.size() ? static_cast<unsigned char>(row[k]) : 0U);
  }
  return value;
}

// Line numbers in the order of their texts (1, 10, 100, 11, ..., 9).
bool NumberTextBefore(uint32_t a, uint32_t b) {
  char ta[16];
  char tb[16];
  const char* ea = std::to_chars(ta, ta + sizeof ta, a).ptr;
  const char* eb = std::to_chars(tb, tb + sizeof tb, b).ptr;
  return std::string_view(ta, static_cast<size_t>(ea - ta)) <
         std::string_view(tb, static_cast<size_t>(eb - tb));
}

}  // namespace

void SortMatches(LineReader& reader, const RecordLayout& layout, int sortField,
                 std::vector<int32_t>& matches) {
  if (matches.size() < 2) return;
  const size_t width = static_cast<size_t>(
      sortField >= 0 && sortField < layout.fieldCount ? layout.width[sortField] : 0);
  size_t digits = 5;
  for (int32_t line : matches) {
    char number[16];
    auto end = std::to_chars(number, number + sizeof number, line).ptr;
    digits = std::max(digits, static_cast<size_t>(end - number));
  }
  const size_t stride = width + digits;
  const size_t count = matches.size();
  auto textOf = [&](int32_t line) {
    std::string_view text = UpToNul(FieldOf(reader.Line(line), layout, sortField));
    return text.size() > width ? text.substr(0, width) : text;
  };
  // The rows are not kept: each match keeps the first sixteen bytes of its
  // row, and rows that tie on them are made again, a few at a time.
  std::string row(stride, '\0');
  std::vector<SortKey> keys(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string_view text = textOf(matches[i]);
    FillRow(text, matches[i], width, row);
    const bool blank = text.size() <= kKeyBytes ||
                       text.find_first_not_of(' ', kKeyBytes) == std::string_view::npos;
    keys[i] = {BigEndian(row, 0), BigEndian(row, 8),
               static_cast<uint32_t>(matches[i]) | (blank ? kBlankTail : 0U)};
  }
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  });
  // Rows that tie on their first sixteen bytes: when no text goes on past
  // them, what is left of each row is spaces and its line number, so the
  // numbers as texts decide; otherwise their rows are made again.
  std::vector<std::string> tails;
  std::vector<uint32_t> order;
  for (size_t first = 0; first < count && stride > kKeyBytes;) {
    size_t end = first + 1;
    bool blank = (keys[first].line & kBlankTail) != 0;
    while (end < count && keys[end].high == keys[first].high && keys[end].low == keys[first].low) {
      blank = blank && (keys[end].line & kBlankTail) != 0;
      ++end;
    }
    if (end - first > 1 && blank) {
      std::sort(keys.begin() + static_cast<std::ptrdiff_t>(first),
                keys.begin() + static_cast<std::ptrdiff_t>(end),
                [](const SortKey& a, const SortKey& b) {
                  return NumberTextBefore(a.line & ~kBlankTail, b.line & ~kBlankTail);
                });
    } else if (end - first > 1) {
      tails.clear();
      order.clear();
      for (size_t k = first; k < end; ++k) {
        const auto line = static_cast<int32_t>(keys[k].line & ~kBlankTail);
        FillRow(textOf(line), line, width, row);
        tails.push_back(row.substr(kKeyBytes));
        order.push_back(keys[k].line);
      }
      std::vector<uint32_t> ranks(tails.size());
      for (size_t k = 0; k < ranks.size(); ++k) ranks[k] = static_cast<uint32_t>(k);
      std::sort(ranks.begin(), ranks.end(),
                [&tails](uint32_t a, uint32_t b) { return tails[a] < tails[b]; });
      for (size_t k = 0; k < ranks.size(); ++k) keys[first + k].line = order[ranks[k]];
    }
    first = end;
  }
  for (size_t i = 0; i < count; ++i) matches[i] = static_cast<int32_t>(keys[i].line & ~kBlankTail);
}

int StripNumberSuffix(std::string_view name, char separator, std::string& text) {
  text.assign(name);
  return SplitNumberSuffix(text, separator);
}

std::string NumberDuplicateName(const EntryNames& names, const RecordLayout& layout,
                                const SuffixNumbers& numbers, const std::string& name,
                                bool mustNumber) {
  int k = numbers.FirstGap();
  if (k == 0) {
    if (!mustNumber) return name;
    // The plain name is free, but the name given is taken: the smallest
    // number none of the entries holds.
    k = numbers.SmallestFreePositive();
  }
  // The name slot holds the text and its end mark.
  const int nameWidth = layout.width[kNameSlot];
  const size_t room = nameWidth > 0 ? static_cast<size_t>(nameWidth - 1) : 0;
  std::string candidate;
  // A name taken at every length makes the number grow; a thousand numbers
  // more than there are entries of the name cannot all be taken.
  for (auto number = static_cast<size_t>(k); number < static_cast<size_t>(k) + 1000; ++number) {
    std::string suffix(1, '-');
    suffix += std::to_string(number);
    size_t keep = std::min<size_t>(
        name.size(), std::min<size_t>(static_cast<size_t>(std::max(nameWidth - 5, 0)),
                                      room > suffix.size() ? room - suffix.size() : 0));
    for (keep = CharacterSafeLength(name, keep);; keep = CharacterSafeLength(name, keep - 1)) {
      candidate = name.substr(0, keep) + suffix;
      if (!names.Taken(candidate)) return candidate;
      if (keep == 0) break;
    }
  }
  return candidate;
}

std::string NumberDuplicateName(const RecordFile& file, const Settings& settings,
                                const std::vector<int32_t>& matches, const std::string& name,
                                bool mustNumber) {
  SuffixNumbers numbers;
  std::string stripped;
  for (int32_t line : matches) {
    EntryRecord record;
    // A line that cannot be read counts as the name without a number; the
    // add that follows reads and writes the same file and fails as well.
    (void)file.ReadRecord(line, &record);
    numbers.Add(StripNumberSuffix(record.GetField(file.Layout(), kNameSlot), '-', stripped));
  }
  return NumberDuplicateName(FileNames(file, settings), file.Layout(), numbers, name, mustNumber);
}

CollectResult FindNameFamily(const EntryNames& names, const RecordLayout& layout,
                             const std::string& name, NameFamily& family) {
  family = NameFamily{};
  family.base = name;
  if (name.empty()) return CollectResult::NameRequired;
  family.members = &names.Family(name);
  std::string stripped;
  if (StripNumberSuffix(name, '-', stripped) > 0 && names.Taken(name)) {
    family.nameTaken = true;
    family.base = stripped;
    family.members = &names.Family(family.base);
  }
  // A long name is numbered from its first bytes: the entries numbered
  // from them belong to it as well.
  const int nameWidth = layout.width[kNameSlot];
  const size_t baseRoom = static_cast<size_t>(std::max(nameWidth - 5, 0));
  if (family.base.size() > baseRoom) {
    const std::string shortBase = family.base.substr(0, CharacterSafeLength(family.base, baseRoom));
    Namesakes& merged = family.merged;
    merged = *family.members;
    family.members = nullptr;
    const std::unordered_set<int32_t> own(merged.lines.begin(), merged.lines.end());
    const Namesakes& numbered = names.Family(shortBase);
    std::vector<std::pair<int32_t, int>> added;
    for (size_t k = 0; k < numbered.lines.size(); ++k) {
      if (numbered.numbers[k] > 0 && own.count(numbered.lines[k]) == 0) {
        added.emplace_back(numbered.lines[k], numbered.numbers[k]);
      }
    }
    if (!added.empty()) {
      std::vector<std::pair<int32_t, int>> all;
      for (size_t k = 0; k < merged.lines.size(); ++k) {
        all.emplace_back(merged.lines[k], merged.numbers[k]);
      }
      all.insert(all.end(), added.begin(), added.end());
      std::sort(all.begin(), all.end());
      merged = Namesakes{};
      for (const auto& [line, number] : all) merged.Add(line, number);
    }
  }
  return CollectResult::Done;
}

std::string NameForNewEntry(const EntryNames& names, const RecordLayout& layout,
                            const std::string& name, const NameFamily& family) {
  const Namesakes& members = family.Members();
  if (members.lines.empty()) return name;
  return NumberDuplicateName(names, layout, members.suffixes, family.base, family.nameTaken);
}

}  // namespace webdir
