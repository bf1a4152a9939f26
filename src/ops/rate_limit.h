// The rate limit (rate-limit = N/hour|N/day): at most N writes per client
// network in a sliding window, counted in the rate table beside the record
// file (store/rate_table.h). Every kind of write asks here once, before it
// writes: adds, changes, deletes and any other action that writes or sends.
#pragma once

#include <string>

#include "core/types.h"
#include "ops/request.h"

namespace webdir {

// Counts one write of the request's client network when a rate limit is
// set, and goes on (nullopt). Over the limit, it counts nothing, prints the
// page that says when to come back with the page's end, and ends the run
// with status 0 and HTTP 429, Retry-After in `retryAfter`. The caller holds
// the record file's exclusive lock. A table that cannot be read or written
// lets the write go on and sets `*note` for the webmaster.
Outcome LimitWriteRate(const Request& request, std::string* note);

}  // namespace webdir
