// The result of a step: success, or a failure as a value. A failure has a
// kind, which the code that called the step decides on (try again, show a
// page, refuse, pick an exit status), and the facts a log line names: what
// was being done, the system's reason (errno) and the path; an operation's
// own outcome (a refusal of settings or input, an entry not found, a usage
// error, a check's findings) carries the text that tells a person why
// instead. Carried up from the file layer and the settings loader to the
// operation, which picks the page, and to the front door, which names the
// failure for the webmaster or the site owner.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace webdir {

class [[nodiscard]] Status {
 public:
  // What kind of failure.
  enum class Kind : uint8_t {
    Ok,
    IoError,     // a call of the system failed; error() says why
    NotFound,    // nothing stands at the path (ENOENT), or what was asked for is not there
    Corruption,  // the bytes read are not what the record format says
    Refused,     // not done on purpose, and nothing was touched
    Usage,       // the request or the command line makes no sense
    Warnings,    // a check found warnings, and no errors
    Errors,      // a check found errors
  };
  // What was being done when a step on a file failed.
  enum class Step : uint8_t { None, Open, Create, Read, Write, Sync, Truncate, Lock, Stat, Rename };

  Status() = default;  // success
  // A call of the system failed with `error`: NotFound for ENOENT, an
  // IoError for any other errno.
  static Status Failed(Step step, int error, std::string path);
  // The bytes at `path` are not what the format says: a line cut short, or
  // lines that do not stand at their places.
  static Status Corruption(Step step, std::string path) {
    return Status(Kind::Corruption, step, 0, std::move(path), {});
  }
  // A step refused on purpose (a file opened for reading only, a path that
  // holds no regular file); `error` is the errno a log line gives for it.
  static Status Refused(Step step, int error, std::string path) {
    return Status(Kind::Refused, step, error, std::move(path), {});
  }
  // Settings or input the program does not take; `why` is the whole text
  // of the refusal.
  static Status Refused(std::string why) { return Outcome(Kind::Refused, std::move(why)); }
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
