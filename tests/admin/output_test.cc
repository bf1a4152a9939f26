// What webdir-admin's output ends with when its reader stops early, as
// `webdir-admin list X | head` does (done, quietly, whether or not the
// caller ignores SIGPIPE), and when standard output cannot be written (a
// failure with its message); and the counts it prints in the singular.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

// A record file of `count` live entries: far more than a pipe holds.
std::string ManyEntries(int count) {
  std::string records = RecordLine(kMemberWidths, {"0"});
  for (int i = 0; i < count; ++i) {
    records += RecordLine(
        kMemberWidths, {"Person" + std::to_string(i), "p" + std::to_string(i) + "@example.org", "",
                        "", "a comment long enough to fill the pipe"});
  }
  return records;
}

struct ShellResult {
  std::string out;  // standard output of the whole pipeline
  int adminStatus = -1;
  std::string adminErr;
};

// Runs `script` with /bin/sh in `folder`; the script leaves the tool's exit
// status in ./status and its standard error in ./err.
ShellResult RunShell(const std::string& folder, const std::string& script) {
  const std::string command = "cd '" + folder + "' && { " + script + "; }";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  ShellResult result;
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  (void)::pclose(pipe);
  const std::string status = ReadFile(folder + "/status");
  if (!status.empty()) result.adminStatus = std::stoi(status);
  result.adminErr = ReadFile(folder + "/err");
  return result;
}

TEST(Output, CutShortByItsReaderEndsQuietlyAsDone) {
  Installation installation(MemberSite());
  installation.WriteRecords(ManyEntries(4000));
  const std::string tool = "'" + AdminPath() + "'";
  const std::string settings = "'" + installation.SettingsPath() + "'";
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"list", "line  Name"},
      {"export", "Name,E-mail"},
      {"export --format json", "["},
      {"export --format vcard", "BEGIN:VCARD"},
  };
  for (const std::string trap : {"", "trap '' PIPE; "}) {
    for (const auto& [command, firstLine] : commands) {
      SCOPED_TRACE(trap + command);
      const ShellResult result =
          RunShell(installation.Root(), trap + "{ " + tool + " " + command + " " + settings +
                                            " 2>err; echo $? >status; } | head -n 1");
      EXPECT_EQ(result.out.rfind(firstLine, 0), 0u) << result.out;
      EXPECT_EQ(result.adminStatus, 0);
      EXPECT_EQ(result.adminErr, "");
    }
  }
}

TEST(Output, AFailedWriteOfStandardOutputIsAFailure) {
  Installation installation(MemberSite());
  installation.WriteRecords(ManyEntries(3));
  const std::string tool = "'" + AdminPath() + "'";
  const std::string settings = "'" + installation.SettingsPath() + "'";
  for (const std::string command : {"list", "export", "export --format vcard"}) {
    SCOPED_TRACE(command);
    const ShellResult result =
        RunShell(installation.Root(),
                 tool + " " + command + " " + settings + " >/dev/full 2>err; echo $? >status");
    EXPECT_EQ(result.adminStatus, 1);
    EXPECT_EQ(result.adminErr, "webdir-admin: writing standard output failed\n");
  }
}

TEST(Output, ImportCountsOneEntryInTheSingular) {
  Installation installation(MemberSite());
  installation.WriteRecords(RecordLine(kMemberWidths, {"0"}));
  WriteFile(installation.Root() + "/in.csv", "Name\r\nAnn\r\n");
  const std::string csv = installation.Root() + "/in.csv";
  const AdminResult dry = RunAdmin({"import", "--dry-run", installation.SettingsPath(), csv});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out.rfind("would add 1 entry to ", 0), 0u) << dry.out;
  const AdminResult done = RunAdmin({"import", installation.SettingsPath(), csv});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out.rfind("added 1 entry to ", 0), 0u) << done.out;
}

}  // namespace
}  // namespace webdir::testing
