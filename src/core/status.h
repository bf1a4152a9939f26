// The result of a step: success, or a failure as a value. A failure has a
// kind, which the code that called the step decides on (try again, show a
// page, refuse), and the facts a log line names: what was being done, the
// system's reason (errno) and the path; a refusal of settings carries its
// reason as text instead. Carried up from the file layer and the settings
// loader to the operation, which picks the page, and to the front door,
// which names the failure for the webmaster.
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
    NotFound,    // nothing stands at the path (ENOENT)
    Corruption,  // the bytes read are not what the record format says
    Refused,     // not done on purpose, and nothing was touched
  };
  // What was being done when it failed.
  enum class Step : uint8_t { None, Open, Create, Read, Write, Sync, Truncate, Lock, Stat, Rename };

  Status() = default;  // success
  // A call of the system failed with `error`: NotFound for ENOENT, an
  // IoError for any other errno.
  static Status Failed(Step step, int error, std::string path);
  // The bytes at `path` are not what the format says: a line cut short, or
  // lines that do not stand at their places.
  static Status Corruption(Step step, std::string path) {
    return Status(Kind::Corruption, step, 0, std::move(path));
  }
  // A step refused on purpose (a file opened for reading only, a path that
  // holds no regular file); `error` is the errno a log line gives for it.
  static Status Refused(Step step, int error, std::string path) {
    return Status(Kind::Refused, step, error, std::move(path));
  }
  // Settings or input the program does not take; `why` is the whole text
  // of the refusal.
  static Status Refused(std::string why) {
    Status status(Kind::Refused, Step::None, 0, {});
    status.why_ = std::move(why);
    return status;
  }

  bool ok() const { return kind_ == Kind::Ok; }
  Kind kind() const { return kind_; }
  Step step() const { return step_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }

  // One line for a log: "writing /var/lib/webdir/members.dat: No space left
  // on device", or a refusal's text. Empty for success.
  std::string Describe() const;

 private:
  Status(Kind kind, Step step, int error, std::string path)
      : kind_(kind), step_(step), error_(error), path_(std::move(path)) {}

  Kind kind_ = Kind::Ok;
  Step step_ = Step::None;
  int error_ = 0;
  std::string path_;
  std::string why_;
};

}  // namespace webdir
