#include "lookup/collect.h"

namespace webdir {

CollectResult CollectMatches(const RecordFile& file, const Settings& settings, RequestMode mode,
                             std::string_view text, int field, MatchList& list) {
  if (field == 0 && text.empty()) return CollectResult::NameRequired;
  if (text.empty()) {
    list.listAll = true;
    return CollectResult::Done;
  }
  const RecordLayout& layout = file.Layout();
  const int count = ParseKeywords(text, field == 0, mode, list.keywords);
  const int64_t most = settings.maxMatches;
  LineScanner scanner(file.File(), layout.LineOffset(1), static_cast<size_t>(layout.LineSize()));
  std::string_view line;
  int32_t n = 0;
  while (scanner.Next(line)) {
    if (static_cast<int64_t>(list.matches.size()) >= most) break;
    ++n;
    if (LineIsLive(line) && MatchRecord(line, layout, list.keywords, count, field)) {
      list.matches.push_back(n);
    }
  }
  return CollectResult::Done;
}

void CollectAllLive(const RecordFile& file, MatchList& list) {
  // Only the first byte of each line tells whether it is live, and line i
  // starts at i * (W + 2), so the scan steps from line start to line start.
  const RecordLayout& layout = file.Layout();
  const int64_t lineSize = layout.LineSize();
  const int64_t lines = file.LineCount();
  std::vector<char> block(
      static_cast<size_t>(std::max<int64_t>(lineSize, 1 << 18) / lineSize * lineSize));
  const int64_t perBlock = static_cast<int64_t>(block.size()) / lineSize;
  for (int64_t first = 1; first < lines; first += perBlock) {
    int64_t got = file.File().ReadAt(layout.LineOffset(first), block.data(), block.size());
    if (got <= 0) break;
    for (int64_t k = 0; k < perBlock && first + k < lines && k * lineSize < got; ++k) {
      if (block[static_cast<size_t>(k * lineSize)] != kDeletedMark) {
        list.matches.push_back(static_cast<int32_t>(first + k));
      }
    }
  }
}

}  // namespace webdir
