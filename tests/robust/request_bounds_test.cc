// What a request may cost the other requests and the machine: a reader
// that does not read its page holds no lock while it dawdles, and a body of
// a gigabyte is refused after the program has read past its limit of
// 4 MiB, without ever holding more than that in memory. Both run the built
// program (WEBDIR_TEST_PROGRAM runs another build).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/cgi_run.h"
#include "support/member_site.h"
#include "support/process.h"

namespace webdir::testing {
namespace {

using namespace members;
using Clock = std::chrono::steady_clock;

// Reads what `fd` holds until its end.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A display of 3,000 entries (a page of about a megabyte) to a reader that
// does not read for 10 s. The page waits in the program until the run has
// let go of the lock, so an add made meanwhile goes through at once.
TEST(SlowReader, DoesNotHoldTheLockWhileItDoesNotRead) {
  constexpr int kEntries = 3000;
  constexpr auto kReaderSleeps = std::chrono::seconds(10);
  // An add takes milliseconds; one that waited for the reader would take
  // the reader's 10 s. Half of that tells the two apart with room for a
  // slow, loaded machine.
  constexpr auto kAddBound = std::chrono::seconds(5);
  Installation site(Settings());
  site.WriteRecords(MemberFile(kEntries));

  const Clock::time_point start = Clock::now();
  Child display(site.LaunchFor(CgiRequest::Get("act=display")));
  display.CloseInput();
  // The reader is stuck once the pipe is full: the program is blocked in a
  // write of its page.
  const int capacity = ::fcntl(display.Output(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  int queued = 0;
  while (queued < capacity && Clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::ioctl(display.Output(), FIONREAD, &queued), 0);
  }
  ASSERT_EQ(queued, capacity) << "the display never filled its pipe";
  const Clock::duration fullAfter = Clock::now() - start;
  ASSERT_FALSE(display.Ended()) << "the display ended with its page unread";

  // The add runs beside the test, which goes on not reading.
  Ran add;
  std::thread adder([&] {
    const std::string body = EntryBody("Late Comer", "came later", "add");
    add = testing::Run(site.LaunchFor(CgiRequest::Post(body)), body, std::chrono::seconds(30));
  });
  std::this_thread::sleep_until(start + kReaderSleeps);
  const bool stillBlocked = !display.Ended();
  const std::string page = ReadAll(display.Output());
  const Exit shown = display.Wait();
  adder.join();

  std::printf("slow reader: pipe of %d bytes full after %.3f s; add took %.3f s; page %zu bytes\n",
              capacity, Seconds(fullAfter), Seconds(add.took), page.size());
  EXPECT_TRUE(stillBlocked) << "the display did not wait for its reader";
  EXPECT_FALSE(add.cut);
  EXPECT_EQ(add.exit.Status(), 0);
  EXPECT_TRUE(Contains(add.output, kAdded)) << add.output;
  EXPECT_LT(add.took, kAddBound) << "the add waited for the reader";
  // The display's page is whole, and of the file before the add.
  EXPECT_EQ(shown.Status(), 0);
  EXPECT_TRUE(EndsWith(page, kFrameEnd));
  EXPECT_TRUE(Contains(page, "m1@example.org") && Contains(page, "m3000@example.org"));
  EXPECT_FALSE(Contains(page, "Late Comer"));
  EXPECT_EQ(Named(LinesOf(site.ReadRecords()), "Late Comer"), 1);
}

// Peak resident size, in KiB, of the program on `request` with `body` on
// its stdin, fed as fast as it reads; the run's page, status and time too.
struct Measured {
  Ran ran;
  long peakKiB = 0;
  size_t fed = 0;  // bytes written to its stdin before it closed it
};

Measured Measure(const Installation& site, const CgiRequest& request, size_t bodyBytes) {
  static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
  Measured m;
  const Clock::time_point start = Clock::now();
  Child child(site.LaunchFor(request));
  std::atomic<size_t> fed{0};
  std::thread feeder([&] {
    const std::string chunk = "keyword=" + std::string((1 << 20) - 8, 'x');
    size_t done = 0;
    while (done < bodyBytes) {
      const size_t want = std::min(chunk.size(), bodyBytes - done);
      const ssize_t put = ::write(child.Input(), chunk.data(), want);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;  // the program closed its stdin: it stopped reading
      done += static_cast<size_t>(put);
    }
    fed = done;
    child.CloseInput();
  });
  m.ran.output = ReadAll(child.Output());
  feeder.join();
  m.ran.exit = child.Wait();
  m.ran.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  m.peakKiB = child.Usage().ru_maxrss;
  m.fed = fed;
  return m;
}

TEST(LargeBody, GigabyteIsRefusedWithinTheMemoryOfItsLimit) {
  constexpr size_t kLimit = size_t{4} << 20;  // the program's limit for these narrow fields
  constexpr size_t kGigabyte = size_t{1} << 30;
  // A bound on a hang only: the refusal reads 4 MiB, which takes
  // milliseconds.
  constexpr auto kHangBound = std::chrono::seconds(60);
  Installation site(Settings());
  const std::string records = MemberFile(10);
  site.WriteRecords(records);

  // The program's floor: its peak for a small request, the largest of a few.
  long floorKiB = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string body = "keyword=Nobody&act=profile";
    Ran ran = testing::Run(site.LaunchFor(CgiRequest::Post(body)), body, kHangBound);
    ASSERT_EQ(ran.exit.Status(), 0);
    floorKiB = std::max(floorKiB, ran.usage.ru_maxrss);
  }
  ASSERT_GT(floorKiB, 0) << "no resource usage came back";

  CgiRequest huge;
  huge.method = "POST";
  huge.contentLength = std::to_string(kGigabyte);
  Measured m = Measure(site, huge, kGigabyte);
  const long slackKiB = 4 << 10;
  const long boundKiB = floorKiB + static_cast<long>(2 * kLimit / 1024) + slackKiB;
  std::printf(
      "large body: floor %ld KiB; a 1 GiB body: peak %ld KiB (bound %ld KiB), %zu bytes fed "
      "before the program closed its stdin, %.3f s\n",
      floorKiB, m.peakKiB, boundKiB, m.fed, Seconds(m.ran.took));
  EXPECT_EQ(m.ran.exit.Status(), 1);
  EXPECT_EQ(m.ran.output, FailureFrameStart("Club", kTooLargeLine) + "The request is too large.");
  EXPECT_LT(m.ran.took, kHangBound);
  // Under AddressSanitizer the program's resident size holds shadow memory
  // and freed blocks held back, so it measures nothing of what the program
  // keeps; the bytes fed still show that the body was not read.
  if (!kSanitized) {
    EXPECT_LE(m.peakKiB, boundKiB) << "the body was held in memory";
  }
  EXPECT_LT(m.fed, kGigabyte) << "the whole body was read";
  EXPECT_EQ(site.ReadRecords(), records);
}

}  // namespace
}  // namespace webdir::testing
