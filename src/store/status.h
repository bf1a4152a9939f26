// The result of a step: success, or what failed. A step on a file carries
// what was being done, the system's reason (errno) and the file's path; an
// operation's own outcome (a damaged file, an entry not found, a refusal, a
// usage error, a check's findings) carries its kind and the text that tells
// a person why. Carried up from the file layer to the operation, which
// picks the page, and to the front door, which names the failure for the
// webmaster or the site owner and turns it into an exit status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace webdir {

class Status {
 public:
  // What was being done when a step on a file failed.
  enum class Step : uint8_t { None, Open, Create, Read, Write, Sync, Truncate, Lock, Stat, Rename };
  // What kind of result it is.
  enum class Kind : uint8_t {
    Ok,
    File,        // a step on a file failed (step, errno and path say which)
    Corruption,  // a file's bytes are not what they must be
    NotFound,    // what was asked for is not there
    Refused,     // what was given (settings, input) cannot be taken
    Usage,       // the request or the command line makes no sense
    Warnings,    // a check found warnings, and no errors
    Errors,      // a check found errors
  };

  Status() = default;  // success
  static Status Failed(Step step, int error, std::string path) {
    return Status(Kind::File, step, error, std::move(path), {});
  }
  // An outcome of `kind` (not Ok) told by `message`, which may be empty
  // when the one who decided has told it already.
  static Status Outcome(Kind kind, std::string message) {
    return Status(kind, Step::None, 0, {}, std::move(message));
  }

  bool ok() const { return kind_ == Kind::Ok; }
  Kind kind() const { return kind_; }
  Step step() const { return step_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }

  // One line: the message when there is one, otherwise for a step on a
  // file "writing /var/lib/webdir/members.dat: No space left on device".
  // Empty for success.
  std::string Describe() const;

 private:
  Status(Kind kind, Step step, int error, std::string path, std::string message)
      : kind_(kind),
        step_(step),
        error_(error),
        path_(std::move(path)),
        message_(std::move(message)) {}

  Kind kind_ = Kind::Ok;
  Step step_ = Step::None;
  int error_ = 0;
  std::string path_;
  std::string message_;
};

}  // namespace webdir
