// The result of a step on a file: success, or what failed, the system's
// reason (errno) and the file's path. Carried up from the file layer to the
// operation, which picks the page, and to the front door, which can name the
// failure for the webmaster.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace webdir {

class Status {
 public:
  // What was being done when it failed.
  enum class Step : uint8_t { None, Open, Create, Read, Write, Sync, Truncate, Lock, Stat, Rename };

  Status() = default;  // success
  static Status Failed(Step step, int error, std::string path) {
    return Status(step, error, std::move(path));
  }

  bool ok() const { return step_ == Step::None; }
  Step step() const { return step_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }

  // One line for a log: "writing /var/lib/webdir/members.dat: No space left
  // on device". Empty for success.
  std::string Describe() const;

 private:
  Status(Step step, int error, std::string path)
      : step_(step), error_(error), path_(std::move(path)) {}

  Step step_ = Step::None;
  int error_ = 0;
  std::string path_;
};

}  // namespace webdir
