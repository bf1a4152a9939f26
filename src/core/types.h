// Shared vocabulary of webdir: the request modes, input kinds, record-file
// messages and decoded form items that every layer speaks in.
// Header only; no layer below depends on anything but the standard library.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace webdir {

// What the current request does; set by every operation before anything
// reads it. The numeric values are part of the behaviour (they feed the
// keyword count of a name lookup and the "above 0" tests of the forms).
enum class RequestMode : int { Search = 0, Add = 1, Change = -1, Delete = -2, Profile = -3 };

// How the entry form shows a field.
enum class InputKind : int { Textarea = 0, Select = 1, Text = 2 };

// Record-file conditions found while opening the file.
enum class FileMessage : int { CannotOpen = 0, Created = 1, Damaged = 2, CounterReset = 3 };

// The roles of an entry's slots among its N fields: the name first, the
// time stamp and the entry's own password last.
inline constexpr int kNameSlot = 0;
inline constexpr int TimeStampSlot(int fieldCount) { return fieldCount - 2; }
inline constexpr int PasswordSlot(int fieldCount) { return fieldCount - 1; }

// One decoded form item, in the order the browser sent it.
struct FormPair {
  std::string name;
  std::string value;
};

// The most form items a request may carry.
inline constexpr int kMaxFormItems = 20;

// Decoded form items; a slot that no item filled reads as empty.
using FormPairs = std::array<FormPair, kMaxFormItems>;

// How a run ends early: the page so far stays, the frame's closing tags are
// not printed, and the process exits with `status`. Carried up as a value to
// the entry point, which flushes the page and returns the status.
// The HTTP status a page reports in its CGI header: none (200) for every
// page but a failure's, so monitors and crawlers tell error pages from
// content.
enum class HttpStatus : int { Ok, BadRequest, ContentTooLarge, TooManyRequests, ServerError };

// A response that stands in place of the page (a vCard): its content type
// and its bytes. The page printed so far is dropped, frame and all.
struct Document {
  std::string contentType;
  std::string body;
};

struct EarlyEnd {
  int status = 0;
  std::string failure;  // what failed, for the webmaster; empty when nothing did
  HttpStatus http = HttpStatus::Ok;
  std::optional<Document> document;  // the response instead of the page, when there is one
  long retryAfter = 0;               // with TooManyRequests: in how many seconds to come back
};

}  // namespace webdir

namespace webdir {

// The result of a step that may end the run: empty to go on.
using Outcome = std::optional<EarlyEnd>;

inline Outcome EndRun(int status, std::string failure = {}, HttpStatus http = HttpStatus::Ok) {
  return EarlyEnd{status, std::move(failure), http, std::nullopt, 0};
}

// Ends the run with `document` as the response, status 0.
inline Outcome AnswerWith(Document document) {
  return EarlyEnd{0, {}, HttpStatus::Ok, std::move(document), 0};
}

}  // namespace webdir
