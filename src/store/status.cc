/*
 * Builds the one-line text for a result: a stored message wins, and a file failure without one is
 * put together from its step, path and errno.
 */
#include "store/status.h"

#include <cstring>

namespace webdir {

std::string Status::Describe() const {
  // Success carries no message, so it leaves here empty, as does an Outcome given no text.
  if (kind_ != Kind::File || !message_.empty()) return message_;
  const char* doing = "";
  switch (step_) {
    case Step::None:
      break;
    case Step::Open:
      doing = "opening ";
      break;
    case Step::Create:
      doing = "creating ";
      break;
    case Step::Read:
      doing = "reading ";
      break;
    case Step::Write:
      doing = "writing ";
      break;
    case Step::Sync:
      doing = "syncing ";
      break;
    case Step::Truncate:
      doing = "truncating ";
      break;
    case Step::Lock:
      doing = "locking ";
      break;
    case Step::Stat:
      doing = "reading the size of ";
      break;
    case Step::Rename:
      doing = "renaming ";
      break;
  }
  std::string line = doing + path_;
  // With errno 0 the line ends at the path.
  if (error_ != 0) {
    line += ": ";
    line += std::strerror(error_);
  }
  return line;
}

}  // namespace webdir
