// Ordering the matches of a search by one field, and the free number suffix
// for a new entry whose name other entries already bear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "lookup/collect.h"
#include "lookup/entry_names.h"
#include "store/line_reader.h"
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

// The name a new entry gets in a family whose names carry `numbers`: the
// name unchanged when no member holds the plain name (and `mustNumber` is
// clear), otherwise the name (cut so the result fits the name slot with its
// end mark, never inside a character) with "-" and the smallest number that
// the existing suffixes leave free (at least 1). The result is never a name
// a live entry bears: while it is, the name is cut further, and when nothing
// is left of it, the number grows.
std::string NumberDuplicateName(const EntryNames& names, const RecordLayout& layout,
                                const SuffixNumbers& numbers, const std::string& name,
                                bool mustNumber = false);
// The same for a family of the entries on `matches` of an open file.
std::string NumberDuplicateName(const RecordFile& file, const Settings& settings,
                                const std::vector<int32_t>& matches, const std::string& name,
                                bool mustNumber = false);

// The entries a new entry's name is numbered among, and the name its number
// goes after.
struct NameFamily {
  std::string base;        // the name the number goes after
  bool nameTaken = false;  // a live entry bears the new name as given
  // The members, in file order: those of `base` as the names gave them
  // (valid until the names' next Family call), or `merged` when none.
  const Namesakes* members = nullptr;
  Namesakes merged;

  const Namesakes& Members() const { return members != nullptr ? *members : merged; }
};

// The family of `name` (as stored): the live entries whose name, without its
// number suffix, is `base`; `base` is the name itself unless a live entry
// bears it and it carries a number ("Bob-1" taken: the family of "Bob").
// A base longer than the numbering base (the name slot's width less 5
// bytes, never cut inside a character) also counts the entries numbered
// from that shorter base, so that long names keep one base.
// NameRequired (and no family) for an empty name.
CollectResult FindNameFamily(const EntryNames& names, const RecordLayout& layout,
                             const std::string& name, NameFamily& family);

// The name a new entry of `name` is stored under: `name` itself when its
// family is empty, else the numbered base.
std::string NameForNewEntry(const EntryNames& names, const RecordLayout& layout,
                            const std::string& name, const NameFamily& family);

}  // namespace webdir
