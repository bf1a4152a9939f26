// Keyword parsing and the test of one record against a keyword list.
//
// A keyword search splits the typed text into up to ten keywords (a double-
// quoted phrase is one keyword) and a record matches when every keyword is
// found in the searched fields, each occurrence consuming the bytes it
// matched. A name lookup takes the whole squeezed text as one name and
// compares it with the record's first field, ignoring ASCII letter case.
// Under fold-case = unicode both compare Unicode simple case foldings
// instead (see lookup/fold_case.h): the keywords are folded once, each
// field's text as it is searched, and the matching runs on the folded bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/types.h"
#include "store/record.h"
#include "text/text.h"

namespace webdir {

inline constexpr int kMaxKeywords = 10;

using KeywordList = std::array<std::string, kMaxKeywords>;

// Keyword counts below 0 stand for name lookups.
inline constexpr int kAddNameLookup = -1;  // stored names compared without "-<digits>"

// Fills `keywords` from `text` and returns the keyword count. In name mode
// the squeezed text is keyword 0 and the count follows `mode`: 1 for Search,
// mode - 2 for the others (-1 Add, -3 Change, -4 Delete, -5 Profile).
int ParseKeywords(std::string_view text, bool nameMode, RequestMode mode, KeywordList& keywords);

// Byte difference after folding 'a'..'z' to capitals, bytes taken as signed.
inline int CompareNoCase(char a, char b) {
  return static_cast<signed char>(UpperAscii(a)) - static_cast<signed char>(UpperAscii(b));
}

// Whether the line matches: `field` 0 or more searches that field only, a
// negative one fields 0..N-2.
bool MatchRecord(std::string_view line, const RecordLayout& layout, const KeywordList& keywords,
                 int count, int field);
// The same, squeezing a stored name into `scratch` (reused across lines, so
// a scan makes no allocation per line once it has grown).
bool MatchRecord(std::string_view line, const RecordLayout& layout, const KeywordList& keywords,
                 int count, int field, std::string& scratch);

// Folds the keywords of a list of `count` (keyword 0 for a name lookup) by
// Unicode simple case folding, in place, for MatchRecordFolded.
void FoldKeywords(KeywordList& keywords, int count);

// MatchRecord under fold-case = unicode: `foldedKeywords` come from
// FoldKeywords, and each searched field is folded into `folded` (reused
// across lines, like `scratch`) before it is searched, so that a keyword
// consumes folded bytes whatever lengths folding changed.
bool MatchRecordFolded(std::string_view line, const RecordLayout& layout,
                       const KeywordList& foldedKeywords, int count, int field,
                       std::string& scratch, std::string& folded);

// When `text` ends in `separator` and digits with something before them,
// cuts them off and returns the digits' value; otherwise returns 0 and leaves
// the text alone.
int SplitNumberSuffix(std::string& text, char separator);

// The length that `text` keeps under SplitNumberSuffix, and the number.
size_t NumberSuffixStart(std::string_view text, char separator, int* number);

}  // namespace webdir
