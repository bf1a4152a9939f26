// I/O failures under the writes of webdir-admin, each command run
// in-process over a file system whose Nth call fails (once, from then on,
// or cutting the failing write in half), for N = 1, 2, ... until a run gets
// through without reaching its Nth call. After each run: a command that
// says it is done has the new file behind it (and migrate its new settings
// in the old ones' place); one that failed leaves the old file and the old
// settings (or, once the record file itself cannot be put back, a file that
// the program's next opening makes the old one or the new one; or, when
// only migrate's rename of the new settings failed, the new file and a
// message to put them in place); no sibling file is left behind; and the
// command run again without faults gives the new file from what the failed
// run left. The header line's deleted-line
// counter is a hint (a wrong one only moves the next compaction), as in the
// program's own fault test: files are compared without it, and a counter
// that differs is noted, not refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "admin/commands.h"
#include "store/record_file.h"
#include "support/fault_files.h"
#include "support/fixtures.h"
#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

using faults::FaultPlan;
using faults::FaultyFileSystem;
using faults::OpSet;

constexpr int kMostPoints = 400;

std::time_t FixedNow() { return ClockAt(2024, 6, 15, 10, 30); }

std::string Deleted(std::string line) {
  line[0] = '\x01';
  return line;
}

const std::string& OldFile() {
  static const std::string bytes =
      RecordLine(kMemberWidths, {"1", "0", "0", "0", "0", "01/02/2020, 10:00", "0"}) +
      RecordLine(kMemberWidths,
                 {"Ann", "ann@example.org", "", "Springfield", "", "03/04/2024, 09:30"}) +
      Deleted(RecordLine(kMemberWidths, {"Old"})) +
      RecordLine(kMemberWidths, {"Bob", "bob@example.org", "", "Elsewhere", "long comment here"});
  return bytes;
}

// A folder with the settings (old and new) and the record file.
struct FaultSite {
  TempFolder folder{"webdir-admin-fault"};
  std::string settings = folder.File("site.ini");
  std::string wider = folder.File("wider.ini");
  std::string csv = folder.File("in.csv");
  std::string records = folder.File("records.dat");
  std::string settingsText;

  FaultSite() {
    SettingsFile s = MemberSite();
    s.recordFile = records;
    settingsText = s.Text();
    SettingsFile w = s;
    for (SettingsField& field : w.fields) field.width += 6;
    WriteFile(wider, w.Text());
    WriteFile(csv, "Name,E-mail,Comment\r\nCy,cy@example.org,\"two\r\nlines\"\r\nAnn,again,x\r\n");
  }
  // The old file and the old settings again, and nothing beside them.
  void Reset() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 1 && name[0] == '.') std::filesystem::remove(entry.path());
    }
    std::filesystem::remove(settings + ".previous");
    WriteFile(settings, settingsText);
    WriteFile(records, OldFile());
  }
  // The files a run left beside the record file.
  std::vector<std::string> Siblings() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      // The note may stay, and so may an emptied journal, which is none.
      if (name.size() > 1 && name[0] == '.' && name.find(".note") == std::string::npos &&
          std::filesystem::file_size(entry.path()) > 0) {
        names.push_back(name);
      }
    }
    return names;
  }
};

// The file without the counter's bytes at the start of its header line.
std::string WithoutCounter(std::string bytes) {
  constexpr size_t kCounterBytes = 8;
  bytes.erase(0, std::min(bytes.size(), kCounterBytes));
  return bytes;
}

struct Outcome {
  int status;
  std::string err;
};

using Command = std::function<Status(const admin::Context&, const FaultSite&)>;

Outcome RunIn(FileSystem& files, const FaultSite& site, const Command& command) {
  std::ostringstream out;
  std::ostringstream err;
  admin::Console console{out, err, [](std::string_view) { return std::string("tulip7"); }};
  const admin::Context context{console, files, FixedNow};
  const int status = admin::Finish(command(context, site), err);
  return {status, err.str()};
}

// The file the program's next opening leaves (a cut-off add taken away).
std::string AsTheProgramOpensIt(const FaultSite& site) {
  Settings settings;
  if (!LoadSettings(site.settings, settings).ok()) return "";
  RecordFile file(site.records, RecordLayout::From(settings));
  (void)file.Open(settings, true, RequestTime(FixedNow));
  return ReadFile(site.records);
}

struct CommandCase {
  std::string name;
  Command run;
};

std::vector<CommandCase> Commands() {
  return {
      {"import",
       [](const admin::Context& context, const FaultSite& site) {
         return admin::Import(context, {site.settings, site.csv, false});
       }},
      {"migrate",
       [](const admin::Context& context, const FaultSite& site) {
         return admin::Migrate(context, {site.settings, site.wider, false, {}, {}, false});
       }},
      {"compact", [](const admin::Context& context,
                     const FaultSite& site) { return admin::Compact(context, {site.settings}); }},
      {"passwd",
       [](const admin::Context& context, const FaultSite& site) {
         return admin::Passwd(context, {site.settings, "Bob"});
       }},
  };
}

struct PlanCase {
  const char* name;
  bool persistent;
  bool torn;
};

constexpr PlanCase kPlans[] = {
    {"one call fails", false, false},
    {"every call from the Nth on fails", true, false},
    {"a failing write is cut in half", false, true},
};

class IoFault : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(IoFault, LeavesTheOldFileOrTheNewOne) {
  const CommandCase command = Commands()[std::get<0>(GetParam())];
  const PlanCase plan = kPlans[std::get<1>(GetParam())];
  SCOPED_TRACE(command.name + ": " + plan.name);
  FaultSite site;
  site.Reset();
  const Outcome clean = RunIn(FileSystem::Posix(), site, command.run);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string fresh = ReadFile(site.records);
  ASSERT_NE(fresh, OldFile());
  const std::string freshSettings = ReadFile(site.settings);

  int failed = 0;
  int countersOff = 0;
  int settingsLeft = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, kMostPoints) << "no run got through";
    SCOPED_TRACE("failing call " + std::to_string(n));
    site.Reset();
    FaultyFileSystem files(FaultPlan{OpSet::All(), n, plan.persistent, plan.torn});
    const Outcome outcome = RunIn(files, site, command.run);
    const std::string after = ReadFile(site.records);
    const std::string settingsAfter = ReadFile(site.settings);
    if (!files.Triggered()) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(after, fresh);
      EXPECT_EQ(settingsAfter, freshSettings);
      std::printf("%s, %s: %d failure points, %d runs failed\n", command.name.c_str(), plan.name,
                  n - 1, failed);
      break;
    }
    const bool isOld = WithoutCounter(after) == WithoutCounter(OldFile());
    const bool isNew = WithoutCounter(after) == WithoutCounter(fresh);
    if ((isOld && after != OldFile()) || (isNew && after != fresh)) ++countersOff;
    if (outcome.status == 0) {
      EXPECT_TRUE(isNew) << "done, so the new file: " << outcome.err;
      EXPECT_EQ(settingsAfter, freshSettings) << "done, so the new settings";
    } else {
      ++failed;
      EXPECT_FALSE(outcome.err.empty()) << "a failure says why";
      EXPECT_EQ(settingsAfter, site.settingsText) << "failed, so the old settings";
      if (!isOld) {
        // The record file could not be put back: the next opening must make
        // it one of the two.
        const std::string opened = WithoutCounter(AsTheProgramOpensIt(site));
        EXPECT_TRUE(opened == WithoutCounter(OldFile()) || opened == WithoutCounter(fresh))
            << outcome.err;
        // Or it is rewritten and only the rename of the new settings failed,
        // which cannot be taken back: the owner is told to put them in place.
        const bool settingsLeftToTheOwner =
            isNew && outcome.err.find("put it there now") != std::string::npos;
        EXPECT_TRUE(plan.persistent || plan.torn || settingsLeftToTheOwner)
            << "one failure is always taken back: " << outcome.err;
        settingsLeft += settingsLeftToTheOwner ? 1 : 0;
      }
    }
    if (!plan.persistent) {
      EXPECT_EQ(site.Siblings(), std::vector<std::string>{}) << outcome.err;
    }
    // Nothing the failed run left is in the way of the next run.
    if (after == OldFile()) {
      const Outcome again = RunIn(FileSystem::Posix(), site, command.run);
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(ReadFile(site.records), fresh);
    }
  }
  EXPECT_GT(failed, 0) << "some failure point made the command fail";
  if (settingsLeft > 0) {
    std::printf("note: %d runs rewrote the file and left the new settings to the owner\n",
                settingsLeft);
  }
  if (countersOff > 0) {
    std::printf("note: %d runs left a deleted-line counter that fits neither file\n", countersOff);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, IoFault,
                         ::testing::Combine(::testing::Range<size_t>(0, Commands().size()),
                                            ::testing::Range<size_t>(0, std::size(kPlans))));

}  // namespace
}  // namespace webdir::testing
