// What an operation is given: the page, the settings, the open record file,
// the time of the request and the decoded form items. Read-only once built,
// except that the record file is written through and the page printed to.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "core/clock.h"
#include "core/status.h"
#include "core/types.h"
#include "html/page.h"
#include "lookup/collect.h"
#include "store/record_file.h"
#include "text/mail_message.h"

namespace webdir {

// A mail an action leaves for the door, which sends it once the record
// file's lock is released. A contact message is reported on the page (sent
// or not); any other mail only in the error log when it fails.
struct OutgoingMail {
  MailMessage message;
  bool contact = false;
  std::string contactName;  // with `contact`: the entry written to, for the page
};
using Outbox = std::vector<OutgoingMail>;
// The name of the item that asks for a page of results, which the request
// reader takes off before it numbers the others (see app/intake.h).
inline constexpr std::string_view kResultsPageItem = "page";

struct Request {
  Page& page;
  const Settings& settings;
  RecordFile& file;
  const RequestTime& now;
  const FormPairs& pairs;
  int lastItem = 0;  // slot of the last item received (0 when none)
  // The settings file as the run found it, for the commands a mail names.
  std::string_view settingsPath = {};
  // Where the actions leave their mails; null: none are sent.
  Outbox* outbox = nullptr;
  const char* remoteAddress = nullptr;  // the client's address (REMOTE_ADDR), when known
  int resultsPage = 1;                  // the page of results asked for (modern theme), from 1

  // Item k, counted from 1 as the browser sent them; empty past the items.
  std::string_view ItemValue(int k) const {
    return k >= 1 && k <= kMaxFormItems ? std::string_view(pairs[static_cast<size_t>(k - 1)].value)
                                        : std::string_view();
  }
  int FieldCount() const { return settings.FieldsInRange(); }
  const RecordLayout& Layout() const { return file.Layout(); }
};

// The entries that `text` finds for `mode` (see CollectMatches); none when
// a name was to be looked up and `text` is empty.
std::optional<MatchList> LookUp(const Request& request, RequestMode mode, std::string_view text,
                                int field);
// The live entries that bear `name`, as a delete, a change or a profile
// (`mode`) looks its name up, for both doors; none when `name` is empty.
std::optional<MatchList> EntriesNamed(const RecordFile& file, const Settings& settings,
                                      RequestMode mode, std::string_view name);

// The page of a name lookup without a name: "<first field> Required!" with
// the form of `mode`; ends the run with status 1.
Outcome ShowNameRequired(const Request& request, RequestMode mode);

// The page of a write that failed: nothing was changed when the old bytes
// are back, otherwise the entry may have been saved (or deleted, for
// `deleting`). Ends the run with status 1, carrying what failed for the
// webmaster.
Outcome WriteFailed(const Request& request, const WriteResult& failure, bool deleting);

// A record built from `pairs` (the submitted items unless given), stamped
// with the request's time.
EntryRecord SubmittedRecord(const Request& request);
// The value of the item sent under `name` (the first of that name); null
// when the request has none.
const std::string* ItemNamed(const FormPairs& pairs, std::string_view name);
EntryRecord SubmittedRecord(const Request& request, const FormPairs& pairs);

}  // namespace webdir
