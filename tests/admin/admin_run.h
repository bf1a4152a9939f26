// Running the built webdir-admin as a site owner runs it: arguments, a
// standard input, and what it prints on standard output and standard error
// kept apart. Plus the sites the admin tests share: the two example
// settings files with their record file in a test's folder, and a small
// member directory built from named values.
#pragma once

#include <string>
#include <vector>

#include "support/cgi_run.h"

namespace webdir::testing {

// Paths of the built tool, set by CMake. WEBDIR_TEST_ADMIN and
// WEBDIR_TEST_FIXED_CLOCK_ADMIN, when set, name other builds to run instead.
std::string AdminPath();            // build/webdir-admin
std::string FixedClockAdminPath();  // the same tool; WEBDIR_TEST_NOW fixes its clock

struct AdminResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128+signal
};

// Runs webdir-admin with `args` (argv[1]...), `input` on standard input, in
// the test's working folder, with TZ=UTC.
AdminResult RunAdmin(const std::vector<std::string>& args, const std::string& input = "");
// The same, with the clock fixed at `now` ("YYYY-MM-DD HH:MM", UTC).
AdminResult RunAdminAt(const std::string& now, const std::vector<std::string>& args,
                       const std::string& input = "");

// An example settings file of the repository (examples/...), with its
// record file path replaced by `recordFile`.
std::string ExampleSettings(const std::string& relativePath, const std::string& recordFile);

// A member directory open to all: Name (20, required), E-mail (30),
// Homepage (30), City (a drop-down), Comment (a text area), Time Stamp
// (20, date format 3), Password (10); the record file is the
// Installation's. Tests change what they need.
SettingsFile MemberSite();
// The field widths of MemberSite().
inline constexpr int kMemberWidths[] = {20, 30, 30, 16, 60, 20, 10};

// The 1-based number of the first line of `text` that contains `part`; 0
// when none does.
int LineOf(const std::string& text, const std::string& part);

// The record file's lines (each without its CR LF), the header line first.
std::vector<std::string> RecordLines(const std::string& bytes);

// A POST body of form items, each name and value percent-encoded.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace webdir::testing
