// The one scan of the record file behind every lookup: the live lines that
// match the request's keywords or name, in file order, by line number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "core/status.h"
#include "core/types.h"
#include "lookup/keywords.h"
#include "store/record_file.h"

namespace webdir {

// The lookup state of a request: the match list, the parsed keywords and the
// list-all flag.
struct MatchList {
  std::vector<int32_t> matches;  // line numbers; line 0 is the header line
  KeywordList keywords;
  bool listAll = false;
  // The read that ended a scan early, ok when none did: the matches are
  // then those of the lines before it.
  Status read;

  int Count() const { return static_cast<int>(matches.size()); }
};

enum class CollectResult {
  Done,
  NameRequired,  // an empty name was to be looked up in field 0
};

// Appends the matching lines to `list.matches`: up to maxMatches in all for
// a keyword search, every one for a name lookup.
// `field` 0 is a name lookup (or, in mode Search, the whole text as one
// keyword in field 0); 1 or more a keyword search in that field; negative a
// keyword search in fields 0..N-2. An empty text sets listAll (no scan),
// except with `field` 0, which gives NameRequired.
CollectResult CollectMatches(const RecordFile& file, const Settings& settings, RequestMode mode,
                             std::string_view text, int field, MatchList& list);

// Appends every live entry line, in file order (not limited by maxMatches).
void CollectAllLive(const RecordFile& file, MatchList& list);

// The password of the last deleted line still in the file that equals
// `line` (a record line, W bytes) in every slot but the time stamp and the
// password; the name's first byte, which the deleted mark took, is not
// compared. None when there is no such line. An entry added back from the
// form that showed it deleted so keeps its own password.
std::optional<std::string> PasswordOfDeletedCopy(const RecordFile& file, std::string_view line);
// The same search, giving the whole deleted line, and not comparing the
// slots `ignored` either (the e-mail slots a form sent blank because it
// never showed them).
std::optional<std::string> DeletedCopyOf(const RecordFile& file, std::string_view line,
                                         const std::vector<int>& ignored);

}  // namespace webdir
