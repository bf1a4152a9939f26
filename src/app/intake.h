// Reading the request: a GET query string or a POST body, split at '&' into
// at most 20 items, each decoded ('+' to blank, %XX, CR LF to the line break
// mark), cut at '=' into name and value (the value's blanks squeezed) and
// held to its slot's length by position.
//
// The request is read right after the settings, before the record file is
// opened, so that the run knows whether it will write and takes the right
// lock. What the intake prints (truncation warnings, the empty-request and
// unsupported-method pages, the too-many-items line) is kept in `page` and
// printed where the request is handled.
//
// Under spam-guard, the guard's items (html/guard_items.h) are taken out by
// name as the request is split, before any item is numbered, cut or
// counted: they take no slot, and every other item is read as without them.
// Under the modern theme an item named "page" (the page of results asked
// for) is taken off before the items are numbered, unless a field bears
// that name: the other items keep the places a classic form gives them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "config/settings.h"
#include "core/types.h"

namespace webdir {

// The CGI environment of a run. Null pointers stand for unset variables.
struct CgiInput {
  const char* requestMethod = nullptr;
  const char* queryString = nullptr;
  const char* contentLength = nullptr;
  const char* remoteAddress = nullptr;  // REMOTE_ADDR
  // Reads up to `size` bytes of the body; 0 at its end, negative on error.
  std::function<long(char* data, size_t size)> readBody;
};

struct Intake {
  FormPairs pairs{};
  int lastItem = 0;       // slot of the last item stored; 0 with none
  std::string page;       // what the intake printed
  Outcome end;            // set when the run ends after printing `page`
  bool tooLarge = false;  // the query or body was longer than RequestLimit
  // Under spam-guard: the token and the trap's text as sent (the last of
  // each), empty when not sent.
  std::string guardToken;
  std::string guardTrap;
  int resultsPage = 1;  // the page of results asked for, from 1

  std::string_view Action() const { return pairs[static_cast<size_t>(lastItem)].value; }
};

// The budget a CONTENT_LENGTH value gives: decimal, clamped to the int
// range; unset, negative or without digits is 0.
int ContentLengthBudget(const char* contentLength);

// The most bytes a query string or body may hold: max(4 MiB, 3 W + 64 KiB),
// room for an entry of every field written out in escapes. A longer one is
// not read past this.
size_t RequestLimit(const Settings& settings);

Intake ReadRequest(const Settings& settings, const CgiInput& input);

// The input of a run that may read its request twice: once under the
// settings it read first, and again under settings read again, which cut
// the items to other widths. The first reading keeps the body's bytes as it
// reads them; the second gets them again, then whatever of the body is left.
class RereadableInput {
 public:
  // `expected`: how many bytes of the body the first reading may take (its
  // budget under the first settings), kept in one block made at once.
  RereadableInput(const CgiInput& input, size_t expected) : input_(input), expected_(expected) {}
  RereadableInput(const RereadableInput&) = delete;
  RereadableInput& operator=(const RereadableInput&) = delete;

  // The input for the next reading; valid while this object lives.
  CgiInput Next();

 private:
  const CgiInput& input_;
  size_t expected_;
  std::string kept_;  // the body's bytes read so far
  size_t given_ = 0;  // of them, how many this reading has had
};

}  // namespace webdir
