// Parallel load through a real web server: clients at once, each sending
// a few hundred mixed requests to the program under lighttpd (adds of names
// of its own, searches, changes and deletes of its own entries). No request
// may fail, no add may be lost, the file never reads as damaged, and the
// deleted-line counter equals the lines that carry the deleted mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "support/cgi_run.h"
#include "support/lighttpd_launcher.h"
#include "support/member_site.h"

namespace webdir::testing {
namespace {

using namespace members;

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 300;
constexpr int kMembers = 2000;

enum Kind { kAdd, kSearch, kChange, kDelete, kKinds };

// What one client did and saw.
struct Client {
  std::vector<std::string> live;
  std::set<std::string> deleted;
  std::map<std::string, std::string> lines;  // live name -> the line it must have
  std::vector<std::string> failures;
  int requests[kKinds] = {};
};

void RunClient(int id, int port, Client& me) {
  std::mt19937 random(static_cast<unsigned>(1000 + id));
  auto fail = [&](const std::string& what, const HttpResponse& r) {
    me.failures.push_back(what + ": status " + std::to_string(r.status) + " " + r.error + "\n" +
                          r.body.substr(0, 2000));
  };
  auto pageOk = [](const HttpResponse& r, std::string_view message) {
    return r.status == 200 && Contains(r.body, message) && EndsWith(r.body, kFrameEnd) &&
           !Contains(r.body, kDamaged);
  };
  int nextName = 0;
  for (int k = 0; k < kRequestsPerClient; ++k) {
    int roll = static_cast<int>(random() % 100);
    Kind kind = me.live.empty() || roll < 40 ? kAdd
                : roll < 65                  ? kSearch
                : roll < 85                  ? kChange
                                             : kDelete;
    ++me.requests[kind];
    char name[32];
    if (kind == kAdd) {
      std::snprintf(name, sizeof name, "C%dx%03d", id, nextName++);
      const std::string comment = "note " + std::to_string(k);
      HttpResponse r = HttpRequest(port, "/dir.cgi", EntryBody(name, comment, "add"));
      if (!pageOk(r, kAdded)) {
        fail(std::string("add of ") + name, r);
        continue;
      }
      me.live.push_back(name);
      me.lines[name] = PostedLine(name, comment);
      continue;
    }
    if (kind == kSearch) {
      // Its own entries: a live one is found alone, a deleted one not at all.
      bool lookForDeleted = !me.deleted.empty() && random() % 3 == 0;
      std::string target;
      if (lookForDeleted) {
        auto it = me.deleted.begin();
        std::advance(it, random() % me.deleted.size());
        target = *it;
      } else {
        target = me.live[random() % me.live.size()];
      }
      HttpResponse r = HttpRequest(
          port, "/dir.cgi?keyword=" + target + "&search+field=all&sort+option=Name&act=search");
      if (!pageOk(r, lookForDeleted ? kNotFoundHeading : kOneFound) ||
          Contains(r.body, "value=\"" + target + "\"") == lookForDeleted) {
        fail("search for " + target, r);
      }
      continue;
    }
    const size_t pick = random() % me.live.size();
    const std::string target = me.live[pick];
    if (kind == kChange) {
      const std::string comment = "changed " + std::to_string(k);
      HttpResponse r = HttpRequest(port, "/dir.cgi", EntryBody(target, comment, "newinfo"));
      if (!pageOk(r, Changed(target))) {
        fail("change of " + target, r);
        continue;
      }
      me.lines[target] = PostedLine(target, comment);
    } else {
      HttpResponse r = HttpRequest(port, "/dir.cgi", "name=" + target + "&act=delete");
      if (!pageOk(r, kDeleted)) {
        fail("delete of " + target, r);
        continue;
      }
      me.live.erase(me.live.begin() + static_cast<std::ptrdiff_t>(pick));
      me.deleted.insert(target);
      me.lines.erase(target);
    }
  }
}

TEST(Load, ParallelClientsThroughLighttpdLoseNothing) {
  if (!Lighttpd::Installed()) {
    GTEST_SKIP() << kLighttpd << " is not installed (scripts/install-deps installs it)";
  }
  Installation site(Settings());
  site.WriteRecords(MemberFile(kMembers));
  // The program as the server runs it: dir.cgi beside its settings file dir.ini.
  const std::string program = site.Root() + "/cgi/dir.cgi";
  std::filesystem::copy_file(ProgramPath(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  Lighttpd server(site.Root(), site.Root() + "/cgi");
  ASSERT_TRUE(server.Running()) << "lighttpd did not start:\n"
                                << ReadFile(site.Root() + "/lighttpd.out") << server.ErrorLog();

  auto start = std::chrono::steady_clock::now();
  std::vector<Client> clients(kClients);
  std::vector<std::thread> threads;
  for (int id = 0; id < kClients; ++id) {
    threads.emplace_back(RunClient, id, server.Port(), std::ref(clients[static_cast<size_t>(id)]));
  }
  for (std::thread& t : threads) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int requests[kKinds] = {};
  size_t failures = 0;
  size_t adds = 0;
  for (const Client& c : clients) {
    for (int k = 0; k < kKinds; ++k) requests[k] += c.requests[k];
    failures += c.failures.size();
    adds += c.live.size();
    for (size_t i = 0; i < c.failures.size() && i < 3; ++i) ADD_FAILURE() << c.failures[i];
  }
  std::cout << kClients << " clients, " << kClients * kRequestsPerClient << " requests in "
            << seconds << " s: " << requests[kAdd] << " adds, " << requests[kSearch]
            << " searches, " << requests[kChange] << " changes, " << requests[kDelete]
            << " deletes; " << failures << " failed\n";
  EXPECT_EQ(failures, 0u);

  const std::string bytes = site.ReadRecords();
  const RecordLines file = LinesOf(bytes);
  ASSERT_TRUE(file.whole) << "length " << bytes.size();
  // Deleted lines go at the threshold's compactions; every live one stays.
  EXPECT_EQ(bytes.size() / kLineSize - static_cast<size_t>(DeletedLines(file)), 1 + kMembers + adds)
      << "lines lost or doubled";
  EXPECT_TRUE(CounterIs(file, DeletedLines(file)))
      << DeletedLines(file) << " deleted lines, header " << file.header.substr(0, 8);
  for (const Client& c : clients) {
    for (const std::string& name : c.live) {
      ASSERT_EQ(Named(file, name), 1) << name;
      EXPECT_EQ(Matching(file, c.lines.at(name)), 1) << name;
    }
    for (const std::string& name : c.deleted) EXPECT_EQ(Named(file, name), 0) << name;
  }
  HttpResponse list = HttpRequest(server.Port(), "/dir.cgi?act=display");
  EXPECT_EQ(list.status, 200);
  EXPECT_FALSE(Contains(list.body, kDamaged));
  EXPECT_TRUE(EndsWith(list.body, kFrameEnd));
  // What the programs wrote to stderr lands in the server's logs: no
  // sanitizer report may be among it.
  const std::string logs = ReadFile(site.Root() + "/lighttpd.out") + server.ErrorLog();
  EXPECT_FALSE(Contains(logs, "Sanitizer") || Contains(logs, "runtime error")) << logs;
}

}  // namespace
}  // namespace webdir::testing
