// A compaction killed at any moment leaves the record file as it was or as
// the compaction makes it, byte for byte, and never anything in between;
// a file left half-written beside it does not disturb the next run.
//
// The real program compacts at start-up: expiry is set, the deleted-line
// counter is above the threshold, and the first entry is young, so nothing
// is purged and the file is only rewritten without its deleted lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cgi_run.h"
#include "support/fixtures.h"
#include "support/member_site.h"
#include "support/process.h"
#include "support/settings_file.h"

namespace webdir::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 100000;  // header line included
constexpr std::array<size_t, 5> kWidths = {16, 16, 16, 12, 8};

SettingsFile SiteSettings() {
  SettingsFile s;
  s.fields = {{"Name", 16}, {"E-mail", 16}, {"Comment", 16}, {"Date", 12}, {"Password", 8}};
  s.compact = 10;
  s.dateFormat = 1;
  s.expiryDays = 30;
  s.sort = {"Name"};
  s.heading = "All";
  s.table = {"Name"};
  s.spans = {1};
  s.inputs = {InputLine::Box("n", 10), InputLine::Box("e", 10), InputLine::Box("c", 10),
              InputLine::Box("d", 10), InputLine::Box("p", 4)};
  return s;
}

std::string Line(const std::vector<std::string>& fields) { return RecordLine(kWidths, fields); }

// Today in the program's time zone (the runs have TZ=UTC).
std::string Today() { return members::UtcNow("%m/%d/%Y"); }

struct Files {
  std::string before;  // the record file the run starts with
  std::string after;   // the same file compacted
};

// Every even-numbered entry line is deleted; the counter says so.
Files MakeFiles() {
  const std::string today = Today();
  const int deleted = (kLines - 1) / 2;
  std::string header = Line({"0\x01", "0", "0", today, "0"});
  std::string counter = std::to_string(deleted) + '\x01';
  header.replace(0, counter.size(), counter);
  Files files;
  files.before = header;
  // The compaction sets the counter to 0: "0" and the mark over its start.
  files.after = header;
  files.after.replace(0, 2, std::string("0\x01"));
  for (int i = 1; i < kLines; ++i) {
    std::string n = std::to_string(i);
    std::string line = Line({"Person " + n, "p" + n + "@x.org", "c" + n, today, "pw"});
    if (i % 2 == 0) {
      line[0] = '\x01';
    } else {
      files.after += line;
    }
    files.before += line;
  }
  return files;
}

// How the program is started as a web server would, its page going nowhere.
Launch Quiet(const Installation& site) {
  Launch launch = site.LaunchFor(CgiRequest::Get("act=nothing"));
  launch.pipes = false;
  return launch;
}

// Files in the record file's folder other than the record file itself.
std::vector<std::string> Siblings(const Installation& site) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(site.Root() + "/data")) {
    const std::string name = entry.path().filename().string();
    // The note of the day's expiry pass is no sibling of the compaction.
    if (entry.path() != site.RecordsPath() && name != ".records.dat.note") names.push_back(name);
  }
  return names;
}

TEST(CompactionCrash, KilledAtAnyMomentLeavesTheOldFileOrTheNewOne) {
  Installation site(SiteSettings());
  const Files files = MakeFiles();
  ASSERT_EQ(files.before.size(), kLines * 70u);
  ASSERT_NE(files.before, files.after);

  // How long a whole run takes, and that it leaves the compacted file.
  Clock::duration runTime = std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) {
    site.WriteRecords(files.before);
    Clock::time_point start = Clock::now();
    CgiResult result = site.Run(CgiRequest::Get("act=nothing"));
    runTime = std::min(runTime, Clock::now() - start);
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(result.page, FrameStart("Club") + kFrameEnd);
    ASSERT_TRUE(result.records == files.after) << "an uninterrupted run must compact the file";
    ASSERT_TRUE(Siblings(site).empty());
  }

  int oldFiles = 0;
  int newFiles = 0;
  int staleSiblings = 0;
  int finishedBeforeKill = 0;
  constexpr int kTimedTrials = 100;
  constexpr int kSiblingTrials = 50;
  for (int trial = 0; trial < kTimedTrials + kSiblingTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    site.WriteRecords(files.before);
    Child run(Quiet(site));
    bool reaped = false;
    if (trial < kTimedTrials) {
      // Spread over the whole run and a little beyond.
      std::this_thread::sleep_for(runTime * 11 / 10 * trial / kTimedTrials);
    } else {
      // Wait for the new file to appear beside the record file, then kill
      // at moments spread over the rest of the run.
      Clock::time_point deadline = Clock::now() + runTime * 4;
      while (!reaped && Siblings(site).empty() && Clock::now() < deadline) {
        reaped = run.Ended();
      }
      if (!reaped) {
        std::this_thread::sleep_for(runTime * (trial - kTimedTrials) / kSiblingTrials / 2);
      }
    }
    if (reaped || run.Ended()) ++finishedBeforeKill;
    run.Stop(SIGKILL);

    std::string records = site.ReadRecords();
    bool isOld = records == files.before;
    bool isNew = records == files.after;
    ASSERT_TRUE(isOld || isNew) << "the record file is neither the old nor the compacted one ("
                                << records.size() << " bytes)";
    ++(isOld ? oldFiles : newFiles);

    if (!Siblings(site).empty()) {
      ASSERT_TRUE(isOld) << "a file beside the compacted record file";
      ++staleSiblings;
      // The next run compacts as if nothing had happened.
      CgiResult next = site.Run(CgiRequest::Get("act=nothing"));
      ASSERT_EQ(next.status, 0);
      ASSERT_EQ(next.page, FrameStart("Club") + kFrameEnd);
      ASSERT_TRUE(next.records == files.after);
      ASSERT_TRUE(Siblings(site).empty());
    }
  }
  std::printf(
      "compaction kills: %d old files, %d compacted files, %d stale siblings, "
      "%d runs done before their kill (run time %lld ms)\n",
      oldFiles, newFiles, staleSiblings, finishedBeforeKill,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count()));
  // The kills must have landed before, inside and after the compaction.
  EXPECT_GT(oldFiles, 0);
  EXPECT_GT(newFiles, 0);
  EXPECT_GT(staleSiblings, 0);
}

}  // namespace
}  // namespace webdir::testing
