// Status: the kind a failure is of, and the one line a log gives for it.
#include "core/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace webdir {
namespace {

// Each row pairs a Status built by one of its factories with the kind and log line expected of it.
// Through Failed, ENOENT gives NotFound, while ENOSPC and EIO give IoError.
TEST(Status, EachFailureHasItsKindAndItsLogLine) {
  using Kind = Status::Kind;
  using Step = Status::Step;
  const std::string path = "/var/lib/webdir/members.dat";
  // The expected lines hold the step's wording, the path, then a colon and the system's text for
  // the error number. Corruption carries no error number, so its line ends at the path; a refusal
  // made from a sentence is logged as that sentence alone.
  const struct {
    const char* what;
    Status status;
    Kind kind;
    std::string line;
  } cases[] = {
      {"success", Status(), Kind::Ok, ""},
      {"a full disk", Status::Failed(Step::Write, ENOSPC, path), Kind::IoError,
       "writing " + path + ": No space left on device"},
      {"nothing there", Status::Failed(Step::Open, ENOENT, path), Kind::NotFound,
       "opening " + path + ": No such file or directory"},
      {"a size that cannot be asked", Status::Failed(Step::Stat, EIO, path), Kind::IoError,
       "reading the size of " + path + ": Input/output error"},
      {"a line cut short", Status::Corruption(Step::Read, path), Kind::Corruption,
       "reading " + path},
      {"a file opened for reading only", Status::Refused(Step::Write, EACCES, path), Kind::Refused,
       "writing " + path + ": Permission denied"},
      {"settings refused", Status::Refused("The first field (the name) must be 3 bytes wide."),
       Kind::Refused, "The first field (the name) must be 3 bytes wide."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.status.kind(), c.kind);
    // ok() must agree with the kind, so a refusal or a corrupt line cannot pass for success.
    EXPECT_EQ(c.status.ok(), c.kind == Kind::Ok);
    EXPECT_EQ(c.status.Describe(), c.line);
  }
}

}  // namespace
}  // namespace webdir
