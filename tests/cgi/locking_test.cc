// Runs that overlap: a run that may write waits for every other run on the
// record file, runs that only read do not wait for each other, and many
// adds at once leave whole lines holding every entry exactly once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <set>

#include "actions_fixture.h"

namespace webdir::testing::actions {
namespace {

using std::chrono::milliseconds;

const Entry kAnn{"Ann Lee", "ann@example.org", "ann.example.org", "Tea", "01/02/2026", "add"};
// Posted without a stamp, because the program supplies it; AddedPage fills it in on a copy before
// building the expected form.
const Entry kDora{"Dora Kim", "dora@example.org", "", "", "", ""};

std::string AddedPage() {
  Entry stored = kDora;
  stored.stamp = kStamp;
  stored.password = "add";
  return Page(kAdded + EntryForm(stored, Posts::Change, kOpenLook, "Dora Kim"));
}

std::string ProfilePage() {
  return Page(kProfileFound + EntryForm(kAnn, Posts::Change, kOpenLook, "Ann Lee"));
}

// The test holds a lock on the record file itself and starts a run in a second thread. The run
// must still be waiting after 800 ms, leave the file as it was, and give its usual page once the
// lock goes. An add waits even for a shared lock, a profile for an exclusive one.
TEST(Locking, RunsWaitWhileTheyCouldMeetAWriter) {
  const struct {
    const char* what;
    int held;
    CgiRequest request;
    std::string page;
  } cases[] = {
      {"add while another writer holds the file", LOCK_EX,
       CgiRequest::Post(EntryBody(kDora, "add", false)), AddedPage()},
      {"add while a reader holds the file", LOCK_SH,
       CgiRequest::Post(EntryBody(kDora, "add", false)), AddedPage()},
      {"profile while a writer holds the file", LOCK_EX,
       CgiRequest::Get("keyword=Ann+Lee&act=profile"), ProfilePage()},
  };
  for (const auto& c : cases) {
    Installation site(SiteSettings());
    const std::string before = Records({Line(kAnn)});
    site.WriteRecords(before);
    // Taken before the run starts, and asserted, since without it the run would finish at once and
    // the wait below would fail for the wrong reason.
    HeldLock lock(site.RecordsPath(), c.held);
    ASSERT_TRUE(lock.locked()) << c.what;
    // The async policy matters: a deferred task would not start before get(), and wait_for would
    // report deferred instead of timeout.
    auto run = std::async(std::launch::async, [&] { return RunAt(site, c.request); });
    EXPECT_EQ(run.wait_for(milliseconds(800)), std::future_status::timeout) << c.what;
    EXPECT_EQ(site.ReadRecords(), before) << c.what;
    // Must come before the second wait, since the run is blocked on this very lock.
    lock.Release();
    ASSERT_EQ(run.wait_for(milliseconds(15000)), std::future_status::ready) << c.what;
    CgiResult result = run.get();
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.page, c.page) << c.what;
  }
}

// The shared lock stays held to the end of the test, so both reads have to finish beside it.
TEST(Locking, ReadersDoNotWaitForEachOther) {
  Installation site(SiteSettings());
  site.WriteRecords(Records({Line(kAnn)}));
  HeldLock lock(site.RecordsPath(), LOCK_SH);
  ASSERT_TRUE(lock.locked());
  const std::pair<CgiRequest, std::string> reads[] = {
      {CgiRequest::Get("keyword=Ann+Lee&act=profile"), ProfilePage()},
      {CgiRequest::Post(SearchBody("Tea")),
       Page(kOneFound + EntryForm(kAnn, Posts::Change, kOpenLook, kAnn.name))},
  };
  for (const auto& [read, page] : reads) {
    const CgiRequest& request = read;  // a lambda cannot capture a structured binding in C++20
    auto run = std::async(std::launch::async, [&] { return RunAt(site, request); });
    ASSERT_EQ(run.wait_for(milliseconds(15000)), std::future_status::ready);
    CgiResult result = run.get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, page);
  }
}

// Eight workers, each adding 25 entries of its own names to one
// installation at the same time.
TEST(Locking, ParallelAddsKeepEveryLineWholeAndEveryNameOnce) {
  constexpr int kWorkers = 8;
  constexpr int kAddsEach = 25;
  Installation site(SiteSettings());
  site.WriteRecords(Records({}));
  // Names must differ between workers and between adds, because an add of a name already present
  // is stored under a numbered name.
  auto nameOf = [](int worker, int add) {
    return "Worker " + std::to_string(worker) + " entry " + std::to_string(add);
  };

  // Each worker waits for its own runs; the runs of all workers overlap.
  std::vector<std::future<int>> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // w is copied because the loop variable moves on; site and nameOf can be references because
    // get() below waits for the workers.
    workers.push_back(std::async(std::launch::async, [&site, &nameOf, w] {
      int failures = 0;
      for (int a = 0; a < kAddsEach; ++a) {
        Entry e{nameOf(w, a), "w@example.org", "", "", "", ""};
        CgiResult result = site.Run(CgiRequest::Post(EntryBody(e, "add", false)));
        if (result.status != 0 ||
            result.page.find("Your entry has been added!") == std::string::npos) {
          ++failures;
        }
      }
      return failures;
    }));
  }
  for (std::future<int>& worker : workers) {
    EXPECT_EQ(worker.get(), 0) << "a worker's add failed";
  }

  const std::string records = site.ReadRecords();
  // The header and 8 * 25 = 200 entries make 201 lines; a torn line breaks the multiple, a lost
  // one the count.
  ASSERT_EQ(records.size() % kLineSize, 0U) << records.size();
  ASSERT_EQ(records.size() / kLineSize, size_t{1 + kWorkers * kAddsEach});
  std::map<std::string, int> seen;
  for (size_t at = kLineSize; at < records.size(); at += kLineSize) {
    std::string line = records.substr(at, kLineSize);
    EXPECT_EQ(line.substr(kW), "\r\n") << at;
    // The name ends at the first \x01 of its slot, so the key is the bare name without what fills
    // the rest.
    ++seen[line.substr(0, line.find('\x01'))];
  }
  for (int w = 0; w < kWorkers; ++w) {
    for (int a = 0; a < kAddsEach; ++a) EXPECT_EQ(seen[nameOf(w, a)], 1) << nameOf(w, a);
  }
  // The lookups above insert a zero for a missing name, so a larger size here means a name that no
  // worker posted, such as a garbled or numbered one.
  EXPECT_EQ(seen.size(), size_t{kWorkers * kAddsEach});
}

}  // namespace
}  // namespace webdir::testing::actions
