/*
 * Charges a write against its client network's allowance and turns a refusal into a finished page
 * and an ended run.
 */
#include "ops/rate_limit.h"

#include "html/forms.h"
#include "html/frame.h"
#include "store/rate_table.h"

namespace webdir {

Outcome LimitWriteRate(const Request& request, std::string* note) {
  const Options& options = request.settings.options;
  if (options.rateLimitCount <= 0) return std::nullopt;
  Status failure;
  const RateCharge charge =
      ChargeRate(request.file.Siblings(), ClientNetwork(request.remoteAddress), request.now.Epoch(),
                 options.rateLimitCount, options.rateLimitWindow, &failure);
  // A table failure only leaves a note; whether the write goes on still rests on charge.allowed.
  if (!failure.ok()) *note = "the rate table could not be kept: " + failure.Describe();
  if (charge.allowed) return std::nullopt;
  ShowRateLimited(request.page, charge.retryAfter);
  ShowPageEnd(request.page);
  Outcome end = EndRun(0, {}, HttpStatus::TooManyRequests);
  // The page and the response carry the same wait.
  end->retryAfter = charge.retryAfter;
  return end;
}

}  // namespace webdir
