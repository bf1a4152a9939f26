/*
 * Runs the record lookups for a request, turns its form items into a record, and ends a run with
 * an error page. The lookups return no value when a name was required but missing, and a caller
 * can then end with the page that says so.
 */
#include "ops/request.h"

#include "entry/stored_entry.h"
#include "html/forms.h"

namespace webdir {

std::optional<MatchList> LookUp(const Request& request, RequestMode mode, std::string_view text,
                                int field) {
  MatchList list;
  // Only a missing name gives no value; any other result returns the list, even an empty one.
  if (CollectMatches(request.file, request.settings, mode, text, field, list) ==
      CollectResult::NameRequired) {
    return std::nullopt;
  }
  return list;
}

std::optional<MatchList> EntriesNamed(const RecordFile& file, const Settings& settings,
                                      RequestMode mode, std::string_view name) {
  MatchList list;
  if (CollectMatches(file, settings, mode, name, kNameSlot, list) == CollectResult::NameRequired) {
    return std::nullopt;
  }
  return list;
}

Outcome ShowNameRequired(const Request& request, RequestMode mode) {
  ShowRequired(request.page, request.settings.fieldNames[kNameSlot], mode, request.pairs,
               request.now.Get());
  return EndRun(1);
}

Outcome WriteFailed(const Request& request, const WriteResult& failure, bool deleting) {
  // Both ways end with status 1 and a server error; when the old bytes are not back, the text
  // carries the write's failure and the restore's.
  if (failure.restored) {
    ShowWriteFailed(request.page);
    return EndRun(1, failure.status.Describe(), HttpStatus::ServerError);
  }
  ShowWriteUncertain(request.page, deleting);
  return EndRun(1,
                failure.status.Describe() +
                    "; the old bytes could not be put back: " + failure.restoreFailure.Describe(),
                HttpStatus::ServerError);
}

EntryRecord SubmittedRecord(const Request& request) {
  return SubmittedRecord(request, request.pairs);
}

EntryRecord SubmittedRecord(const Request& request, const FormPairs& pairs) {
  return BuildRecord(pairs, request.settings, request.Layout(), request.now.Get());
}

// The pointer leads into `pairs` and lasts only as long as those items do.
const std::string* ItemNamed(const FormPairs& pairs, std::string_view name) {
  for (const FormPair& pair : pairs) {
    if (pair.name == name) return &pair.value;
  }
  return nullptr;
}

}  // namespace webdir
