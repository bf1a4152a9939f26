/*
 * Builds a failure from an errno and turns a Status into the one line a log shows.
 */
#include "core/status.h"

#include <cerrno>
#include <cstring>

namespace webdir {

Status Status::Failed(Step step, int error, std::string path) {
  return Status(error == ENOENT ? Kind::NotFound : Kind::IoError, step, error, std::move(path), {});
}

std::string Status::Describe() const {
  // A Step::None failure gives its message even when that is empty, so an empty line does not
  // prove success; ok() does.
  if (ok()) return "";
  if (step_ == Step::None || !message_.empty()) return message_;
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
  // Corruption carries error 0, so its line ends after the path, as in "reading members.dat".
  if (error_ != 0) {
    line += ": ";
    line += std::strerror(error_);
  }
  return line;
}

}  // namespace webdir
