// Clients that go away in the middle of their POST, through a real web
// server: lighttpd streams each request body to the program as it comes
// (server.stream-request-body = 2), so the program is already running when
// the client resets its connection. Most aborts send the headers of a large
// add and a part of its body, then reset; some send a whole add and reset
// before the answer, so that the server ends the program while it works.
// Between them, plain adds whose answers come back. Afterwards no request
// says the file is damaged, every add whose answer came back is there
// once, and an add that was cut off is there whole or not at all.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "support/cgi_run.h"
#include "support/lighttpd_launcher.h"
#include "support/member_site.h"

namespace webdir::testing {
namespace {

using namespace members;
using Clock = std::chrono::steady_clock;

// Sends `head` and the first `sent` bytes of `body`, then resets the
// connection (SO_LINGER of 0: the close sends RST). False when the
// connection could not be made.
bool SendAndReset(int port, const std::string& head, const std::string& body, size_t sent) {
  const int fd = Connect(port);
  if (fd < 0) return false;
  std::string bytes = head + body.substr(0, sent);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put <= 0) break;  // the server may have given up on us already
    done += static_cast<size_t>(put);
  }
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return true;
}

std::string PostHead(size_t length) {
  return "POST /dir.cgi HTTP/1.0\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

TEST(RemoteAbort, ClientsResettingTheirPostsNeverDamageTheFileNorLoseAnAdd) {
  if (!Lighttpd::Installed()) {
    GTEST_SKIP() << kLighttpd << " is not installed (scripts/install-deps installs it)";
  }
  constexpr int kAborts = 2000;
  constexpr int kAddEvery = 20;  // a plain add after every 20 aborts
  Installation site(Settings());
  site.WriteRecords(MemberFile(50));
  const std::string program = site.Root() + "/cgi/dir.cgi";
  std::filesystem::copy_file(ProgramPath(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  Lighttpd server(site.Root(), site.Root() + "/cgi", "server.stream-request-body = 2\n");
  ASSERT_TRUE(server.Running()) << "lighttpd did not start:\n"
                                << ReadFile(site.Root() + "/lighttpd.out") << server.ErrorLog();

  std::mt19937 random(4242);
  // A large add: its comment of a megabyte comes before the action, so a
  // body cut anywhere in it names no action.
  const std::string large =
      "Name=Big+Abort&E-mail=big%40example.org&Comment=" + std::string(1 << 20, 'x') +
      "&Time+stamp=&act=add";
  std::map<std::string, std::string> acknowledged;  // name -> comment
  std::map<std::string, std::string> cutOff;        // whole adds reset before the answer
  int partial = 0;
  int whole = 0;
  int connectFailures = 0;
  std::vector<std::string> failures;
  const Clock::time_point start = Clock::now();
  for (int k = 0; k < kAborts; ++k) {
    if (random() % 4 == 0) {
      // A whole add, reset at once: the program runs on while the server
      // notices the client is gone.
      const std::string name = "Cut " + std::to_string(k);
      const std::string comment = "cut off " + std::to_string(k);
      const std::string body = EntryBody(name, comment, "add");
      connectFailures +=
          SendAndReset(server.Port(), PostHead(body.size()), body, body.size()) ? 0 : 1;
      cutOff[name] = comment;
      ++whole;
    } else {
      const size_t sent = std::uniform_int_distribution<size_t>(0, large.size() - 20)(random);
      connectFailures += SendAndReset(server.Port(), PostHead(large.size()), large, sent) ? 0 : 1;
      ++partial;
    }
    if ((k + 1) % kAddEvery == 0) {
      const std::string name = "Kept " + std::to_string(k);
      const std::string comment = "kept " + std::to_string(k);
      HttpResponse r = HttpRequest(server.Port(), "/dir.cgi", EntryBody(name, comment, "add"));
      if (r.status == 200 && Contains(r.body, kAdded) && EndsWith(r.body, kFrameEnd)) {
        acknowledged[name] = comment;
      } else if (failures.size() < 5) {
        failures.push_back("add of " + name + ": status " + std::to_string(r.status) + " " +
                           r.error + "\n" + r.body.substr(0, 1000));
      }
      if (Contains(r.body, kDamaged))
        failures.push_back("damaged after abort " + std::to_string(k));
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The last runs the server ended may still be on their way out: a list
  // takes the lock after them.
  HttpResponse list = HttpRequest(server.Port(), "/dir.cgi?act=display");
  std::printf(
      "remote aborts: %d in %.1f s (%d part bodies of a 1 MB add, %d whole adds reset before the "
      "answer, %d connections refused); %zu plain adds came back\n",
      kAborts, seconds, partial, whole, connectFailures, acknowledged.size());
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  EXPECT_EQ(connectFailures, 0);
  EXPECT_EQ(acknowledged.size(), static_cast<size_t>(kAborts / kAddEvery));
  EXPECT_EQ(list.status, 200);
  EXPECT_FALSE(Contains(list.body, kDamaged)) << list.body.substr(0, 2000);
  EXPECT_TRUE(EndsWith(list.body, kFrameEnd)) << list.body.substr(0, 2000);

  const std::string bytes = site.ReadRecords();
  const RecordLines file = LinesOf(bytes);
  ASSERT_TRUE(file.whole) << "length " << bytes.size();
  for (const auto& [name, comment] : acknowledged) {
    EXPECT_EQ(Named(file, name), 1) << name;
    EXPECT_EQ(Matching(file, PostedLine(name, comment)), 1) << name;
  }
  int cutKept = 0;
  for (const auto& [name, comment] : cutOff) {
    const int there = Named(file, name);
    EXPECT_LE(there, 1) << name;
    if (there == 1) {
      EXPECT_EQ(Matching(file, PostedLine(name, comment)), 1) << name << " stored in part";
      ++cutKept;
    }
  }
  EXPECT_EQ(Named(file, "Big Abort"), 0) << "an add cut off in its body was made";
  std::printf("remote aborts: %d of the %d whole adds reset before the answer were made\n", cutKept,
              whole);
  // No page the server logged speaks of a damaged file, and no sanitizer
  // report is among the programs' output.
  const std::string logs = ReadFile(site.Root() + "/lighttpd.out") + server.ErrorLog();
  EXPECT_FALSE(Contains(logs, "is damaged")) << logs.substr(0, 2000);
  EXPECT_FALSE(Contains(logs, "Sanitizer") || Contains(logs, "runtime error"));
}

}  // namespace
}  // namespace webdir::testing
