// Ordering the matches of a search by one field, and the free number suffix
// for a new entry whose name other entries already bear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "store/record_file.h"

namespace webdir {

// Orders the line numbers by field `sortField` of their lines: the texts
// padded with spaces to the field's width and compared with 'A'..'Z' taken
// as 'a'..'z' (unsigned bytes); equal texts by their line numbers compared
// as text (so 1, 10, 100, 11, ..., 9), at any number of digits.
void SortMatches(const RecordFile& file, int sortField, std::vector<int32_t>& matches);
// The same, reading the lines through `reader` (made for these matches), so
// that the caller can read them once more through it.
void SortMatches(LineReader& reader, const RecordLayout& layout, int sortField,
                 std::vector<int32_t>& matches);

// SplitNumberSuffix on a copy: `text` receives the shortened copy.
int StripNumberSuffix(std::string_view name, char separator, std::string& text);

// The name a new entry gets when `matches` are the entries of its name: the
// name unchanged when none of them holds the plain name, otherwise the name
// (cut so the result fits the name slot with its end mark, never inside a
// character) with "-" and the smallest number that the existing suffixes
// leave free. The result is never a name a live entry bears: while it is,
// the name is cut further, and when nothing is left of it, the number grows.
std::string NumberDuplicateName(const RecordFile& file, const Settings& settings,
                                const std::vector<int32_t>& matches, const std::string& name);

}  // namespace webdir
