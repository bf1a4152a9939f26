// webdir-admin migrate widening a field of a large record file while a
// visitor starts an add every 20 ms (each add a run of the built program,
// as a web server starts it, not waiting for the one before). Whatever the add overlapped (the
// rewrite, the settings taking the old ones' place), its page is the added page, never a damaged
// one; every add that said so is in the final file once, with the comment its page says it stored;
// the file is whole lines of the new width. Prints how many adds were made, acknowledged, found,
// said damaged, and overlapped the migration.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include "support/member_site.h"
#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

using namespace members;
using Clock = std::chrono::steady_clock;

// Enough entries that the rewrite takes a good part of a second.
constexpr int kMembers = kSanitized ? 40000 : 300000;
constexpr auto kAddEvery = std::chrono::milliseconds(20);
constexpr int kAddsBefore = 10;  // adds made before migrate starts
constexpr int kAddsAfter = 10;   // and after it returns
// The widths after the migration: Comment 40 -> 61.
constexpr int kNewWidths[] = {20, 30, 61, 20, 10};
constexpr size_t kNewLineSize = 20 + 30 + 61 + 20 + 10 + 2;
// A comment that fits only the new width: the old settings cut it to 39
// bytes and say so on the page.
constexpr size_t kCommentSize = 50;

struct Add {
  std::string name;
  std::string comment;
  Clock::time_point start;
  Clock::time_point end;  // when the run was reaped
  Ran ran;
};

std::string_view NewSlot(std::string_view line, int field) {
  size_t offset = 0;
  for (int i = 0; i < field; ++i) offset += static_cast<size_t>(kNewWidths[i]);
  return line.substr(offset, static_cast<size_t>(kNewWidths[field]));
}

TEST(MigrateRace, AddsDuringAMigrationAreServedAndKeptInTheNewWidths) {
  Installation site(Settings());
  site.WriteRecords(MemberFile(kMembers));
  SettingsFile wider = Settings();
  wider.fields[2].width = kNewWidths[2];
  wider.recordFile = site.RecordsPath();
  const std::string newSettings = site.Root() + "/wider.ini";
  WriteFile(newSettings, wider.Text());

  // The visitor starts an add every 20 ms, each without waiting for the
  // last: during the migration they queue for the record file's lock.
  std::atomic<bool> migrated{false};
  std::atomic<int> made{0};
  std::vector<std::future<Add>> running;  // the visitor's until it ends
  std::thread visitor([&] {
    int after = 0;
    Clock::time_point next = Clock::now();
    for (int k = 0; after < kAddsAfter; ++k, ++made) {
      std::this_thread::sleep_until(next);
      next += kAddEvery;
      if (migrated) ++after;
      running.push_back(std::async(std::launch::async, [&site, k] {
        char name[32];
        std::snprintf(name, sizeof name, "Visitor %04d", k);
        Add add;
        add.name = name;
        add.comment = std::string(kCommentSize - 4, 'c') + std::to_string(1000 + k);
        const CgiRequest request = CgiRequest::Post(EntryBody(add.name, add.comment, "add"));
        add.start = Clock::now();
        add.ran = testing::Run(site.LaunchFor(request), request.body, std::chrono::seconds(60));
        add.end = Clock::now();
        return add;
      }));
    }
  });
  while (made < kAddsBefore) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const Clock::time_point migrateStart = Clock::now();
  const AdminResult migrate = RunAdmin({"migrate", site.SettingsPath(), newSettings});
  const Clock::time_point migrateEnd = Clock::now();
  migrated = true;
  visitor.join();
  std::vector<Add> adds;
  for (std::future<Add>& add : running) adds.push_back(add.get());
  ASSERT_EQ(migrate.status, 0) << migrate.out << migrate.err;

  // The file: whole lines of the new width.
  const std::string bytes = site.ReadRecords();
  ASSERT_EQ(bytes.size() % kNewLineSize, 0U) << "length " << bytes.size();
  std::map<std::string, std::vector<std::string>> byName;
  for (size_t at = kNewLineSize; at < bytes.size(); at += kNewLineSize) {
    const std::string line = bytes.substr(at, kNewLineSize);
    ASSERT_TRUE(line.ends_with("\r\n")) << "line at " << at;
    const std::string_view name = NewSlot(line, 0);
    byName[std::string(name.substr(0, name.find('\x01')))].push_back(line);
  }

  int acknowledged = 0;
  int found = 0;
  int damaged = 0;
  int overlapping = 0;
  int servedUnderNew = 0;
  for (const Add& add : adds) {
    SCOPED_TRACE(add.name);
    const std::string& page = add.ran.output;
    const bool overlapped = add.end >= migrateStart && add.start <= migrateEnd;
    overlapping += overlapped ? 1 : 0;
    damaged += Contains(page, kDamaged) ? 1 : 0;
    const bool added = !add.ran.cut && add.ran.exit.Status() == 0 && Contains(page, kAdded) &&
                       EndsWith(page, kFrameEnd);
    EXPECT_TRUE(added) << (overlapped ? "during the migration: " : "") << page.substr(0, 1500);
    acknowledged += added ? 1 : 0;
    const auto lines = byName.find(add.name);
    const size_t stored = lines == byName.end() ? 0 : lines->second.size();
    found += stored > 0 ? 1 : 0;
    EXPECT_EQ(stored, added ? 1U : 0U);
    if (stored != 1) continue;
    // Served under the old settings, the page said the comment was cut;
    // under the new ones it is stored whole.
    const bool cut = Contains(page, "was truncated because it's longer than allowed number (39)");
    servedUnderNew += cut ? 0 : 1;
    // An add still running when migrate had ended got the lock after it:
    // migrate could not have taken the lock before such an add let it go
    // (at its exit), nor ended before.
    if (add.end > migrateEnd) {
      EXPECT_FALSE(cut) << "served under the old settings after the migration";
    }
    const std::string comment = cut ? add.comment.substr(0, 39) : add.comment;
    EXPECT_EQ(NewSlot(lines->second[0], 2), Slot(comment, kNewWidths[2]));
    EXPECT_EQ(NewSlot(lines->second[0], 1), Slot(add.name + "@example.org", kNewWidths[1]));
  }
  EXPECT_EQ(byName.size(), static_cast<size_t>(kMembers + found)) << "members lost or doubled";
  EXPECT_EQ(damaged, 0);
  EXPECT_GT(overlapping, 0) << "no add overlapped the migration: the test shows nothing";
  std::cout << adds.size() << " adds made, " << acknowledged << " acknowledged, " << found
            << " found in the file, " << damaged << " said damaged; " << overlapping
            << " overlapped the migration ("
            << std::chrono::duration<double, std::milli>(migrateEnd - migrateStart).count()
            << " ms), " << servedUnderNew << " were served under the new settings\n";
}

}  // namespace
}  // namespace webdir::testing
