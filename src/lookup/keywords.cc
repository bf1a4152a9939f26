#include "lookup/keywords.h"

#include "lookup/fold_case.h"
#include "text/text.h"

namespace webdir {
namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void TrimFront(std::string_view& text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
}

// Whether `keyword` stands at `at` in `text`, ignoring the case of a-z.
bool MatchesAt(std::string_view text, size_t at, std::string_view keyword) {
  // The caller keeps `at` below the text's size, so the subtraction cannot wrap around.
  if (keyword.empty() || text.size() - at < keyword.size()) return false;
  for (size_t k = 0; k < keyword.size(); ++k) {
    if (CompareNoCase(text[at + k], keyword[k]) != 0) return false;
  }
  return true;
}

// The bytes, in both letter cases, that the keywords not yet found begin
// with. An empty keyword begins with none: it is never found.
void MarkStarts(const KeywordList& keywords, int count, const bool* found,
                std::array<bool, 256>& starts) {
  // Rebuilt whole rather than cleared byte by byte, since another missing keyword may begin with
  // the byte of the one just found.
  starts.fill(false);
  for (int j = 0; j < count; ++j) {
    const std::string& keyword = keywords[static_cast<size_t>(j)];
    if (found[j] || keyword.empty()) continue;
    starts[static_cast<unsigned char>(UpperAscii(keyword[0]))] = true;
    starts[static_cast<unsigned char>(LowerAscii(keyword[0]))] = true;
  }
}

// The text that folded keywords are looked for in: a text of ASCII bytes
// alone as it is (its folding differs from it in the case of a-z only, which
// the comparisons ignore), any other folded into `folded`.
std::string_view FoldedText(std::string_view text, std::string& folded) {
  if (IsAscii(text)) return text;
  folded.clear();
  AppendCaseFolded(text, folded);
  return folded;
}

// MatchRecord, and with kFolded its folding form: then the keywords are
// folded, and each field's text is folded (into `folded`) before it is
// searched. A folded keyword holds no 'A'..'Z', so the comparisons that
// ignore the case of a-z find exactly its folded bytes.
template <bool kFolded>
bool MatchFields(std::string_view line, const RecordLayout& layout, const KeywordList& keywords,
                 int count, int field, std::string& scratch, std::string& folded) {
  int first = field >= 0 ? field : 0;
  int last = field >= 0 ? field : layout.TimeStampField();
  if (count == 0) return false;
  bool found[kMaxKeywords] = {};
  int foundCount = 0;
  std::array<bool, 256> starts;
  bool startsReady = false;
  for (int f = first; f <= last; ++f) {
    std::string_view text = FieldOf(line, layout, f);
    if (text.empty()) continue;
    if (count < 0) {
      std::string& squeezed = scratch;
      SqueezeCharInto(text, ' ', squeezed);
      size_t keep = squeezed.size();
      if (count == kAddNameLookup) keep = NumberSuffixStart(squeezed, '-', nullptr);
      const std::string_view name = std::string_view(squeezed).substr(0, keep);
      if constexpr (kFolded) return EqualsNoCase(FoldedText(name, folded), keywords[0]);
      return EqualsNoCase(name, keywords[0]);
    }
    if constexpr (kFolded) text = FoldedText(text, folded);
    if (!startsReady) {
      MarkStarts(keywords, count, found, starts);
      startsReady = true;
    }
    size_t p = 0;
    while (p < text.size()) {
      // No keyword still missing can stand where its first byte does not.
      if (!starts[static_cast<unsigned char>(text[p])]) {
        ++p;
        continue;
      }
      bool advanced = false;
      for (int j = 0; j < count; ++j) {
        if (found[j] || !MatchesAt(text, p, keywords[static_cast<size_t>(j)])) continue;
        found[j] = true;
        if (++foundCount == count) return true;
        MarkStarts(keywords, count, found, starts);
        p += keywords[static_cast<size_t>(j)].size();
        advanced = true;
        break;
      }
      if (!advanced) ++p;
    }
  }
  return false;
}

}  // namespace

int ParseKeywords(std::string_view text, bool nameMode, RequestMode mode, KeywordList& keywords) {
  if (nameMode) {
    keywords[0] = SqueezeChar(text, ' ');
    return mode == RequestMode::Search ? 1 : static_cast<int>(mode) - 2;
  }
  TrimFront(text);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  int count = 0;
  // Text after the tenth keyword is dropped. A pair of quotes with nothing between them still
  // counts as a keyword, and as it is never found, no line matches.
  while (!text.empty() && count < kMaxKeywords) {
    std::string_view keyword;
    if (text.front() == '"') {
      text.remove_prefix(1);
      size_t close = text.find('"');
      keyword = text.substr(0, close);
      text = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
    } else {
      // Only a space ends an unquoted keyword: a tab inside it, or a quote after its first byte,
      // stays part of it.
      size_t space = text.find(' ');
      keyword = text.substr(0, space);
      text = space == std::string_view::npos ? std::string_view() : text.substr(space);
    }
    keywords[static_cast<size_t>(count++)] = std::string(keyword);
    TrimFront(text);
  }
  return count;
}

bool MatchRecord(std::string_view line, const RecordLayout& layout, const KeywordList& keywords,
                 int count, int field) {
  std::string scratch;
  return MatchRecord(line, layout, keywords, count, field, scratch);
}

bool MatchRecord(std::string_view line, const RecordLayout& layout, const KeywordList& keywords,
                 int count, int field, std::string& scratch) {
  return MatchFields<false>(line, layout, keywords, count, field, scratch, scratch);
}

void FoldKeywords(KeywordList& keywords, int count) {
  const int folded = count < 0 ? 1 : count;
  for (int j = 0; j < folded && j < kMaxKeywords; ++j) {
    std::string& keyword = keywords[static_cast<size_t>(j)];
    keyword = CaseFolded(keyword);
  }
}

bool MatchRecordFolded(std::string_view line, const RecordLayout& layout,
                       const KeywordList& foldedKeywords, int count, int field,
                       std::string& scratch, std::string& folded) {
  return MatchFields<true>(line, layout, foldedKeywords, count, field, scratch, folded);
}

size_t NumberSuffixStart(std::string_view text, char separator, int* number) {
  size_t digits = text.size();
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  // "Ann-12" gives 3 and the number 12; "Ann" and "2024" keep their full length with 0. As "Ann-0"
  // also gives 0, only the length tells whether a suffix was there.
  if (number != nullptr) *number = 0;
  // No trailing digits, nothing before them, or no separator just before them.
  if (digits == text.size() || digits == 0 || text[digits - 1] != separator) return text.size();
  if (number != nullptr) *number = ParseInt(text.substr(digits));
  return digits - 1;
}

int SplitNumberSuffix(std::string& text, char separator) {
  int number = 0;
  size_t keep = NumberSuffixStart(text, separator, &number);
  text.resize(keep);
  return number;
}

}  // namespace webdir
