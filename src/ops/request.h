// The per-request state that the operations share: the decoded form items,
// the mode and password item, the match list, the open record file, the
// page and the time of the request.
#pragma once

#include <ctime>
#include <string_view>

#include "config/settings.h"
#include "core/types.h"
#include "html/page.h"
#include "lookup/collect.h"
#include "store/record_file.h"

namespace webdir {

struct Request {
  Page& page;
  const Settings& settings;
  RecordFile& file;
  RequestTime now;
  FormPairs pairs{};
  RequestMode mode = RequestMode::Search;
  int lastItem = 0;      // slot of the last item received (0 when none)
  int passwordItem = 0;  // 1-based item that carries the password
  bool inputComplete = true;
  MatchList list;

  // Item k, counted from 1 as the browser sent them; empty past the items.
  std::string_view ItemValue(int k) const {
    return k >= 1 && k <= kMaxFormItems ? std::string_view(pairs[static_cast<size_t>(k - 1)].value)
                                        : std::string_view();
  }
  int FieldCount() const { return settings.FieldsInRange(); }
  const RecordLayout& Layout() const { return file.Layout(); }
};

// Looks `text` up (see CollectMatches); an empty name for field 0 prints the
// required page for the first field and ends the run with status 1.
Outcome Collect(Request& request, std::string_view text, int field);

// The page of a write that failed; ends the run with status 1.
Outcome WriteFailed(Request& request);

// A record built from the submitted items, stamped with the request's time.
EntryRecord SubmittedRecord(const Request& request);

// The page of a refused request: `end` when the access check already ended
// the run; with a required field empty, `incompleteMessage` and the submitted
// entry in the form of the current mode; otherwise the password page.
Outcome ShowRefusal(Request& request, const Outcome& end, std::string_view incompleteMessage);

}  // namespace webdir
