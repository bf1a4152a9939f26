// Who waits for whom on the record file's lock. Runs that only read share
// it, on a site whose entries expire too once the day's pass is made; runs
// that wait for it while the file is replaced at its path (as a compaction
// or a restore replaces it) write the new file, never the one they first
// opened, and a run that reads shows one whole state of the directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/cgi_run.h"
#include "support/member_site.h"
#include "support/process.h"

namespace webdir::testing {
namespace {

using namespace members;

// The number of lock requests that wait on the file with inode `inode`
// (the "->" lines of /proc/locks).
int WaitersOn(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string tail = ":" + std::to_string(inode) + " ";
  int waiting = 0;
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(tail) != std::string::npos) ++waiting;
  }
  return waiting;
}

TEST(ReplacedWhileWaiting, TheWriterWritesTheNewFileAndTheReaderShowsOneWholeState) {
  Installation site(Settings());
  const std::string before = MemberFile(3);
  site.WriteRecords(before);
  // The replacement holds a fourth member.
  const std::string replacement = MemberFile(4);

  // This test holds the lock, as a compaction does while it writes.
  const int held = ::open(site.RecordsPath().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  struct stat info {};
  ASSERT_EQ(::fstat(held, &info), 0);

  const std::string add = EntryBody("Newcomer", "came while the file was replaced", "add");
  Child writer(site.LaunchFor(CgiRequest::Post(add)));
  const std::string list = "keyword=example&search+field=all&sort+option=Name&act=search";
  Child reader(site.LaunchFor(CgiRequest::Get(list)));
  ASSERT_EQ(::write(writer.Input(), add.data(), add.size()), static_cast<ssize_t>(add.size()));
  writer.CloseInput();
  reader.CloseInput();

  // Both runs have opened the file and wait for its lock.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (WaitersOn(info.st_ino) < 2) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the runs never waited for the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string fresh = site.RecordsPath() + ".new";
  WriteFile(fresh, replacement);
  ASSERT_EQ(::rename(fresh.c_str(), site.RecordsPath().c_str()), 0);
  ASSERT_EQ(::flock(held, LOCK_UN), 0);

  const std::string written = ReadAll(writer.Output());
  const std::string shown = ReadAll(reader.Output());
  EXPECT_EQ(writer.Wait().code, 0);
  EXPECT_EQ(reader.Wait().code, 0);
  EXPECT_TRUE(Contains(written, "Newcomer")) << written;

  // The add went into the file the path names, beside the fourth member.
  const RecordLines now = LinesOf(site.ReadRecords());
  ASSERT_TRUE(now.whole);
  EXPECT_EQ(Named(now, "Member 00004"), 1);
  EXPECT_EQ(Matching(now, PostedLine("Newcomer", "came while the file was replaced")), 1);
  EXPECT_EQ(now.entries.size(), 5U);
  // The file it first opened, replaced, was left as it was.
  std::string old(before.size() + 1, '\0');
  EXPECT_EQ(::pread(held, old.data(), old.size(), 0), static_cast<ssize_t>(before.size()));
  old.resize(before.size());
  EXPECT_EQ(old, before);
  ::close(held);

  // The search shows the directory before the replacement or after it,
  // with or without the newcomer, never a mixture.
  ASSERT_TRUE(EndsWith(shown, kFrameEnd)) << shown;
  EXPECT_TRUE(Contains(shown, "Member 00001")) << shown;
  if (!Contains(shown, "Member 00004")) {
    EXPECT_FALSE(Contains(shown, "Newcomer")) << shown;
  }
}

TEST(ReadersShareTheLock, OnAnExpiringSiteOnceTheDaysPassIsMade) {
  Installation site(Settings(/*expiry=*/30));
  site.WriteRecords(MemberFile(3));
  const std::string note = site.Root() + "/data/.records.dat.note";
  const CgiRequest search =
      CgiRequest::Get("keyword=Member&search+field=all&sort+option=Name&act=search");
  const auto wait = [&](const CgiRequest& request, int milliseconds) {
    return testing::Run(site.LaunchFor(request), request.body,
                        std::chrono::milliseconds(milliseconds));
  };

  // The day's first run makes the pass and notes it.
  Ran first = wait(search, 20000);
  ASSERT_EQ(first.exit.code, 0) << first.output;
  ASSERT_FALSE(ReadFile(note).empty()) << "no note of the day's pass";

  {
    HeldLock reading(site.RecordsPath(), LOCK_SH);
    ASSERT_TRUE(reading.locked());
    // Another reader goes on beside this one.
    Ran beside = wait(search, 20000);
    EXPECT_FALSE(beside.cut) << "a search waited for a reader";
    EXPECT_EQ(beside.exit.code, 0);
    EXPECT_TRUE(Contains(beside.output, "Member 00003")) << beside.output;
    // A run that writes waits for it.
    const std::string body = EntryBody("Newcomer", "waits for the readers", "add");
    Ran add = wait(CgiRequest::Post(body), 300);
    EXPECT_TRUE(add.cut) << "an add did not wait for a reader: " << add.output;
    // And so does a reader that finds the day's pass not made.
    ASSERT_EQ(std::remove(note.c_str()), 0);
    Ran due = wait(search, 300);
    EXPECT_TRUE(due.cut) << "a search made the day's pass beside a reader: " << due.output;
  }
  Ran after = wait(search, 20000);
  EXPECT_EQ(after.exit.code, 0);
  EXPECT_FALSE(ReadFile(note).empty()) << "the pass was not made once the lock was free";
  // The add that was stopped while it waited wrote nothing.
  const RecordLines lines = LinesOf(site.ReadRecords());
  EXPECT_TRUE(lines.whole);
  EXPECT_EQ(lines.entries.size(), 3U);
  EXPECT_EQ(Named(lines, "Newcomer"), 0);
}

}  // namespace
}  // namespace webdir::testing
