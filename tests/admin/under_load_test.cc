// webdir-admin import, delete --yes and migrate while eight clients drive
// the program under lighttpd (adds, searches, changes and deletes of their
// own entries). The migration widens the Comment field, and migrate puts
// the new settings in the old ones' place itself. Afterwards: no page said
// the file was damaged; every add whose page said success is in the file
// with its last comment, in the new widths; every entry the clients or the
// tool deleted is gone; every imported entry is there; the file is a whole
// number of sound new-width lines whose counter counts its deleted lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "support/lighttpd_launcher.h"
#include "support/member_site.h"
#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

using namespace members;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 240;
constexpr int kMembers = 600;
constexpr int kImported = 40;
constexpr int kAdminDeletes = 6;  // Member 00001 and on
// The widths after the migration: Comment 40 -> 61.
constexpr int kNewWidths[] = {20, 30, 61, 20, 10};
constexpr size_t kNewLineSize = 20 + 30 + 61 + 20 + 10 + 2;

enum Kind { kAdd, kSearch, kChange, kDelete, kKinds };

struct Damage {
  Clock::time_point start;
  Clock::time_point end;
  std::string what;
};

struct Client {
  std::vector<std::string> live;
  std::set<std::string> deleted;
  std::map<std::string, std::string> comments;  // live name -> its last comment
  std::vector<std::string> failures;            // anything but a damaged page
  std::vector<Damage> damaged;                  // damaged pages, kept apart
  int requests[kKinds] = {};
};

// Requests done by all clients together: the tool starts its work when the
// load is under way.
std::atomic<int> done{0};

void RunClient(int id, int port, Client& me) {
  std::mt19937 random(static_cast<unsigned>(7000 + id));
  int nextName = 0;
  for (int k = 0; k < kRequestsPerClient; ++k, ++done) {
    const int roll = static_cast<int>(random() % 100);
    const Kind kind = me.live.empty() || roll < 40 ? kAdd
                      : roll < 65                  ? kSearch
                      : roll < 85                  ? kChange
                                                   : kDelete;
    ++me.requests[kind];
    std::string target;
    std::string comment;
    std::string expect;
    HttpResponse r;
    size_t pick = 0;
    bool lookForDeleted = false;
    const Clock::time_point start = Clock::now();
    if (kind == kAdd) {
      char name[32];
      std::snprintf(name, sizeof name, "L%dx%03d", id, nextName++);
      target = name;
      comment = "note " + std::to_string(k);
      expect = kAdded;
      r = HttpRequest(port, "/dir.cgi", EntryBody(target, comment, "add"));
    } else if (kind == kSearch) {
      lookForDeleted = !me.deleted.empty() && random() % 3 == 0;
      if (lookForDeleted) {
        auto it = me.deleted.begin();
        std::advance(it, random() % me.deleted.size());
        target = *it;
      } else {
        target = me.live[random() % me.live.size()];
      }
      expect = lookForDeleted ? kNotFoundHeading : kOneFound;
      r = HttpRequest(
          port, "/dir.cgi?keyword=" + target + "&search+field=all&sort+option=Name&act=search");
    } else {
      pick = random() % me.live.size();
      target = me.live[pick];
      if (kind == kChange) {
        comment = "changed " + std::to_string(k);
        expect = Changed(target);
        r = HttpRequest(port, "/dir.cgi", EntryBody(target, comment, "newinfo"));
      } else {
        expect = kDeleted;
        r = HttpRequest(port, "/dir.cgi", "name=" + target + "&act=delete");
      }
    }
    const Clock::time_point end = Clock::now();
    const std::string what = std::string(kind == kAdd      ? "add"
                                         : kind == kSearch ? "search"
                                         : kind == kChange ? "change"
                                                           : "delete") +
                             " of " + target;
    if (r.status == 500 && Contains(r.body, kDamaged)) {
      me.damaged.push_back({start, end, what});
      continue;
    }
    const bool ok =
        r.status == 200 && Contains(r.body, expect) && EndsWith(r.body, kFrameEnd) &&
        (kind != kSearch || Contains(r.body, "value=\"" + target + "\"") != lookForDeleted);
    if (!ok) {
      me.failures.push_back(what + ": status " + std::to_string(r.status) + " " + r.error + "\n" +
                            r.body.substr(0, 2000));
      continue;
    }
    if (kind == kAdd) {
      me.live.push_back(target);
      me.comments[target] = comment;
    } else if (kind == kChange) {
      me.comments[target] = comment;
    } else if (kind == kDelete) {
      me.live.erase(me.live.begin() + static_cast<std::ptrdiff_t>(pick));
      me.deleted.insert(target);
      me.comments.erase(target);
    }
  }
}

void WaitForRequests(int count) {
  while (done.load() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string MemberName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "Member %05d", k);
  return name;
}

std::string ImportedName(int k) { return "Imported " + std::to_string(k); }

// The new-width slot of `field` in a line.
std::string_view NewSlot(std::string_view line, int field) {
  size_t offset = 0;
  for (int i = 0; i < field; ++i) offset += static_cast<size_t>(kNewWidths[i]);
  return line.substr(offset, static_cast<size_t>(kNewWidths[field]));
}

// Lines of the new file that carry these values in every slot but the time
// stamp (which holds the minute of the write).
int NewMatching(const std::vector<std::string>& lines, const std::vector<std::string>& values) {
  const std::string want = RecordLine(kNewWidths, values);
  int count = 0;
  for (const std::string& line : lines) {
    bool same = line.size() == want.size();
    for (int field = 0; same && field < 5; ++field) {
      if (field != 3) same = NewSlot(line, field) == NewSlot(want, field);
    }
    count += same && line.ends_with("\r\n") ? 1 : 0;
  }
  return count;
}

int NewNamed(const std::vector<std::string>& lines, const std::string& name) {
  const std::string slot = Slot(name, static_cast<size_t>(kNewWidths[0]));
  int count = 0;
  for (const std::string& line : lines) count += NewSlot(line, 0) == slot ? 1 : 0;
  return count;
}

TEST(AdminUnderLoad, ImportDeleteAndMigrateWhileClientsWorkLoseNothing) {
  if (!Lighttpd::Installed()) {
    GTEST_SKIP() << kLighttpd << " is not installed (scripts/install-deps installs it)";
  }
  Installation site(Settings());
  site.WriteRecords(MemberFile(kMembers));
  const std::string program = site.Root() + "/cgi/dir.cgi";
  std::filesystem::copy_file(ProgramPath(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  Lighttpd server(site.Root(), site.Root() + "/cgi");
  ASSERT_TRUE(server.Running()) << "lighttpd did not start:\n"
                                << ReadFile(site.Root() + "/lighttpd.out") << server.ErrorLog();

  // The new settings: the same but a wider Comment, the same record file.
  SettingsFile wider = Settings();
  wider.fields[2].width = kNewWidths[2];
  wider.recordFile = site.RecordsPath();
  const std::string newSettings = site.Root() + "/cgi/dir-new.ini";
  WriteFile(newSettings, wider.Text());
  std::string csv = "Name,E-mail,Comment\r\n";
  for (int k = 1; k <= kImported; ++k) {
    csv += ImportedName(k) + ",i" + std::to_string(k) + "@example.org,came by import\r\n";
  }
  const std::string csvPath = site.Root() + "/import.csv";
  WriteFile(csvPath, csv);

  done = 0;
  std::vector<Client> clients(kClients);
  std::vector<std::thread> threads;
  for (int id = 0; id < kClients; ++id) {
    threads.emplace_back(RunClient, id, server.Port(), std::ref(clients[static_cast<size_t>(id)]));
  }
  constexpr int kTotal = kClients * kRequestsPerClient;

  WaitForRequests(kTotal / 6);
  const AdminResult imported = RunAdmin({"import", site.SettingsPath(), csvPath});
  WaitForRequests(kTotal / 3);
  std::vector<AdminResult> deletes;
  for (int k = 1; k <= kAdminDeletes; ++k) {
    deletes.push_back(RunAdmin({"delete", site.SettingsPath(), MemberName(k), "--yes"}));
  }
  WaitForRequests(kTotal / 2);
  const Clock::time_point migrateStart = Clock::now();
  const AdminResult migrated = RunAdmin({"migrate", site.SettingsPath(), newSettings});
  const Clock::time_point migrateEnd = Clock::now();

  for (std::thread& t : threads) t.join();

  EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_NE(imported.out.find("added " + std::to_string(kImported) + " entries"), std::string::npos)
      << imported.out;
  for (const AdminResult& d : deletes) EXPECT_EQ(d.status, 0) << d.out << d.err;
  ASSERT_EQ(migrated.status, 0) << migrated.out << migrated.err;

  int requests[kKinds] = {};
  size_t failures = 0;
  size_t damaged = 0;
  for (const Client& c : clients) {
    for (int k = 0; k < kKinds; ++k) requests[k] += c.requests[k];
    failures += c.failures.size();
    damaged += c.damaged.size();
    for (size_t i = 0; i < c.failures.size() && i < 3; ++i) ADD_FAILURE() << c.failures[i];
    for (const Damage& d : c.damaged) {
      ADD_FAILURE() << d.what << " said damaged"
                    << (d.end >= migrateStart && d.start <= migrateEnd ? " during the migration"
                                                                       : "");
    }
  }
  std::cout << requests[kAdd] << " adds, " << requests[kSearch] << " searches, "
            << requests[kChange] << " changes, " << requests[kDelete] << " deletes; " << failures
            << " failed; " << damaged << " damaged pages (the migration took "
            << std::chrono::duration<double, std::milli>(migrateEnd - migrateStart).count()
            << " ms)\n";
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(damaged, 0u);

  // The file: whole new-width lines, each ending in CR LF at its place.
  const std::string bytes = site.ReadRecords();
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(bytes.size() % kNewLineSize, 0u) << "length " << bytes.size();
  std::vector<std::string> lines;
  for (size_t at = kNewLineSize; at < bytes.size(); at += kNewLineSize) {
    lines.push_back(bytes.substr(at, kNewLineSize));
  }
  int deletedLines = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_TRUE(lines[k].ends_with("\r\n")) << "line " << k + 1;
    deletedLines += lines[k][0] == '\x01' ? 1 : 0;
  }
  EXPECT_EQ(bytes.rfind(std::to_string(deletedLines) + '\x01', 0), 0u)
      << deletedLines << " deleted lines, header " << bytes.substr(0, 8);

  size_t live = 0;
  for (const Client& c : clients) {
    live += c.live.size();
    for (const std::string& name : c.live) {
      ASSERT_EQ(NewNamed(lines, name), 1) << name;
      EXPECT_EQ(NewMatching(lines, {name, name + "@example.org", c.comments.at(name), "", ""}), 1)
          << name;
    }
    for (const std::string& name : c.deleted) EXPECT_EQ(NewNamed(lines, name), 0) << name;
  }
  for (int k = 1; k <= kImported; ++k) {
    const std::string name = ImportedName(k);
    EXPECT_EQ(NewMatching(lines, {name, "i" + std::to_string(k) + "@example.org", "came by import",
                                  "", ""}),
              1)
        << name;
  }
  for (int k = 1; k <= kAdminDeletes; ++k) EXPECT_EQ(NewNamed(lines, MemberName(k)), 0) << k;
  EXPECT_EQ(NewNamed(lines, MemberName(kAdminDeletes + 1)), 1);
  EXPECT_EQ(lines.size() - static_cast<size_t>(deletedLines),
            static_cast<size_t>(kMembers - kAdminDeletes + kImported) + live)
      << "lines lost or doubled";

  // The program serves the migrated file with the new settings.
  HttpResponse list = HttpRequest(server.Port(), "/dir.cgi?act=display");
  EXPECT_EQ(list.status, 200);
  EXPECT_FALSE(Contains(list.body, kDamaged));
  EXPECT_TRUE(Contains(list.body, "came by import"));
  EXPECT_TRUE(EndsWith(list.body, kFrameEnd));
  const AdminResult check = RunAdmin({"check", "--quiet", site.SettingsPath()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::string logs = ReadFile(site.Root() + "/lighttpd.out") + server.ErrorLog();
  EXPECT_FALSE(Contains(logs, "Sanitizer") || Contains(logs, "runtime error")) << logs;
}

}  // namespace
}  // namespace webdir::testing
