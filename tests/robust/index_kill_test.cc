// Runs killed with SIGKILL at random moments while they write the record
// file and its search index (adds, deletes, compactions). After every kill
// the next requests answer as the record file says: their pages are those
// of a site without an index serving a copy of the same record file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include "support/cgi_run.h"
#include "support/member_site.h"
#include "support/process.h"

namespace webdir::testing {
namespace {

using namespace members;

#ifndef WEBDIR_ADMIN_PROGRAM
#define WEBDIR_ADMIN_PROGRAM ""
#endif

// Runs webdir-admin with `args`; its exit status.
int RunAdmin(const std::vector<std::string>& args) {
  Launch launch;
  launch.program = WEBDIR_ADMIN_PROGRAM;
  launch.pipes = true;
  launch.argv = {"webdir-admin"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  return Run(launch, "", std::chrono::seconds(60)).exit.code;
}

std::string WithIndex(const SettingsFile& settings, bool on) {
  return settings.Text() + "\n[Options]\nindex = " + (on ? "auto" : "off") +
         "\nindex-min-entries = 1\n";
}

TEST(IndexKill, AfterEveryKillTheNextPagesAreThoseOfTheScan) {
  if (std::string(WEBDIR_ADMIN_PROGRAM).empty()) GTEST_SKIP() << "built without webdir-admin";
  constexpr int kMembers = kSanitized ? 2000 : 20000;
  constexpr int kTrials = 60;
  const SettingsFile steady = Settings(0, 100000);
  const SettingsFile compacting = Settings(0, 1);
  Installation indexed(WithIndex(steady, true));
  Installation scanned(WithIndex(steady, false));
  indexed.WriteRecords(MemberFile(kMembers));
  // Past its threshold already: the owner builds the index.
  ASSERT_EQ(RunAdmin({"index", indexed.SettingsPath()}), 0);
  ASSERT_EQ(indexed.Run(CgiRequest::Post(EntryBody("First Added", "built", "add"))).status, 0);
  ASSERT_EQ(::access((indexed.Root() + "/data/.records.dat.index").c_str(), F_OK), 0);

  std::mt19937 random(27);
  const std::vector<std::string> questions = {
      "keyword=Member+00012&act=search", "keyword=added+trial&act=search",
      "keyword=m1&act=search",           "keyword=example.org+Member+0002&act=search",
      "name=Member+00031&act=profile",   "name=Added+7&act=profile",
      "name=first+added&act=profile"};
  int killed = 0;
  int usedAfter = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const int kind = trial % 3;
    std::string body;
    if (kind == 0) {
      body = EntryBody("Added " + std::to_string(trial % 10), "added trial", "add");
    } else {
      char member[32];
      std::snprintf(member, sizeof member, "Member %05d", 10 + trial);
      body = "name=" + Plus(member) + "&act=delete";
      if (kind == 2) indexed.WriteSettings(WithIndex(compacting, true));
    }
    // Killed anywhere in the first few milliseconds, where the writes are.
    const std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 6000)(random));
    const Ran ran = testing::Run(indexed.LaunchFor(CgiRequest::Post(body)), body, delay);
    if (ran.exit.Killed()) ++killed;
    if (kind == 2) indexed.WriteSettings(WithIndex(steady, true));

    scanned.WriteRecords(indexed.ReadRecords());
    std::string logs;
    for (const std::string& question : questions) {
      const CgiResult a = indexed.Run(CgiRequest::Post(question));
      const CgiResult b = scanned.Run(CgiRequest::Post(question));
      ASSERT_EQ(a.page, b.page) << "trial " << trial << " (killed " << ran.exit.Killed()
                                << "): " << question;
      ASSERT_EQ(a.status, b.status);
      logs += a.log;
    }
    if (logs.empty()) ++usedAfter;
    // A kill between the record file's write and the index's leaves an
    // index that is not used; it is rebuilt as the owner would.
    if (Contains(logs, "does not describe the record file")) {
      ASSERT_EQ(RunAdmin({"index", indexed.SettingsPath()}), 0);
    }
  }
  std::cout << killed << " of " << kTrials << " runs killed; the index was used after " << usedAfter
            << "\n";
  EXPECT_GT(killed, 0);
  EXPECT_GT(usedAfter, 0);
}

}  // namespace
}  // namespace webdir::testing
