// Runs stopped in the middle of writing lines of 1.1 MB: 17 fields of
// 65,535 bytes, so that one write of a line is long enough for a kill to
// land inside it.
//
// StoppedInProcess: the request runs in a child process on a file system
// that ends the process at the Nth call that changes a file, before it,
// after it, or with part of a write on the disk; then the next request,
// itself stopped at each of its own calls in turn, and a plain one after
// it. Each leaves the old file or the new one, byte for byte, and no page
// says the file is damaged.
//
// KilledBinary: the built program, killed with SIGKILL at random moments
// of adds and changes, and at the moment its write reaches the file (the
// file grows, or its modification time moves). After every kill the next
// request serves every entry whose page came back, each line is the old
// or the new one, and no page says the file is damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/entry_database.h"
#include "support/cgi_run.h"
#include "support/fault_files.h"
#include "support/member_site.h"
#include "support/process.h"
#include "text/sink.h"

namespace webdir::testing {
namespace {

using Clock = std::chrono::steady_clock;
using faults::StoppingFileSystem;
using faults::StopPlan;
using members::Contains;
using members::EndsWith;

constexpr int kFields = 17;
constexpr int kFieldWidth = 65535;
constexpr std::array<int, kFields> kBigWidths = [] {
  std::array<int, kFields> widths{};
  widths.fill(kFieldWidth);
  return widths;
}();
constexpr size_t kBigLine = size_t{kFields} * kFieldWidth + 2;
constexpr int kStampSlot = kFields - 2;

std::string FieldName(int i) {
  return i == 0             ? "Name"
         : i == kStampSlot  ? "Time stamp"
         : i == kFields - 1 ? "Password"
                            : std::string("F").append(std::to_string(i + 1));
}

SettingsFile BigSettings() {
  SettingsFile s;
  for (int i = 0; i < kFields; ++i) s.fields.push_back({FieldName(i), kFieldWidth});
  s.compact = 50;
  s.dateFormat = 3;
  s.sort = {"Name"};
  s.table = {"Name"};
  s.spans = {1};
  for (int i = 0; i < kFields; ++i) s.inputs.push_back(InputLine::Box("f", 20));
  return s;
}

// Version `v` of the entry `name`: each of its 14 text fields a run of one
// letter, a different one in every field and every version, so that a line
// written in part differs from every whole version.
std::vector<std::string> Values(const std::string& name, int v) {
  std::vector<std::string> values(kFields);
  values[0] = name;
  for (int i = 1; i < kStampSlot; ++i) {
    values[static_cast<size_t>(i)] =
        std::string(kFieldWidth - 1, static_cast<char>('a' + (v * 5 + i) % 26));
  }
  return values;
}

// The line of version `v`, its time stamp `stamp`, its password slot empty.
std::string BigLine(const std::string& name, int v, const std::string& stamp) {
  std::vector<std::string> values = Values(name, v);
  values[kStampSlot] = stamp;
  return RecordLine(kBigWidths, values);
}

// The post of version `v` for `act` (the action takes the password's place).
std::string BigBody(const std::string& name, int v, const std::string& act) {
  const std::vector<std::string> values = Values(name, v);
  std::string body = "Name=" + members::Plus(name);
  for (int i = 1; i < kStampSlot; ++i) body += "&F" + std::to_string(i + 1) + "=" + values[i];
  return body + "&Time+stamp=&act=" + act;
}

std::string_view SlotAt(std::string_view line, int i) {
  return line.substr(static_cast<size_t>(i) * kFieldWidth, kFieldWidth);
}

// Whether `line` is version `v` of `name`, whatever its time stamp and its
// password slot (which the program fills as it sees fit).
bool IsVersion(std::string_view line, const std::string& name, int v) {
  const std::string other = BigLine(name, v, "");
  if (line.size() != kBigLine || line.substr(kBigLine - 2) != "\r\n") return false;
  for (int i = 0; i < kStampSlot; ++i) {
    if (SlotAt(line, i) != SlotAt(other, i)) return false;
  }
  return true;
}

// ---- In process ---------------------------------------------------------------

// The runs' fixed clock, so that the lines they write are known byte for
// byte: 15 June 2024, 10:30 (stamps of form 3).
std::time_t FixedNow() { return ClockAt(2024, 6, 15, 10, 30); }
constexpr const char* kFixedStamp = "06/15/2024, 10:30";

std::string BigHeader() {
  std::vector<std::string> values(kFields, "0");
  values[0] = "0\x01";
  values[kStampSlot] = kFixedStamp;
  return RecordLine(kBigWidths, values);
}

struct InProcessRun {
  bool stopped = false;
  int status = -1;
  std::string page;
};

// Runs one request in a child process on a StoppingFileSystem with `plan`
// (a POST of `body`, or a GET of `query` when `body` is empty).
InProcessRun RunStopped(const Installation& site, const std::string& body, const std::string& query,
                        StopPlan plan) {
  const std::string pagePath = site.Root() + "/page.out";
  std::filesystem::remove(pagePath);
  const pid_t pid = ::fork();
  if (pid == 0) {
    StoppingFileSystem files(plan);
    StringSink out;
    CgiInput input;
    const std::string length = std::to_string(body.size());
    size_t read = 0;
    if (!body.empty()) {
      input.requestMethod = "POST";
      input.contentLength = length.c_str();
      input.readBody = [&](char* data, size_t size) -> long {
        const size_t n = std::min(size, body.size() - read);
        std::copy_n(body.data() + read, n, data);
        read += n;
        return static_cast<long>(n);
      };
    } else {
      input.requestMethod = "GET";
      input.queryString = query.c_str();
    }
    EntryDatabase database(site.SettingsPath(), out, FixedNow, input, files);
    const int status = database.Run();
    const std::string page = std::to_string(status) + "\n" + out.Text();
    const int fd = ::open(pagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    size_t done = 0;
    while (fd >= 0 && done < page.size()) {
      const ssize_t put = ::write(fd, page.data() + done, page.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::_exit(fd >= 0 && done == page.size() ? 0 : 125);
  }
  InProcessRun run;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  run.stopped = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
  if (!run.stopped) {
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "the child failed";
    const std::string saved = ReadFile(pagePath);
    const size_t newline = saved.find('\n');
    run.status = std::atoi(saved.substr(0, newline).c_str());
    run.page = newline == std::string::npos ? "" : saved.substr(newline + 1);
  }
  return run;
}

// Shares of the Nth call made before the stop: none, half of a write, all
// of a write but its last byte, all.
constexpr double kShares[] = {0, 0.5, 1 - 1e-9, 1};
// No request makes more calls than this; reaching it fails the test.
constexpr int kMostCalls = 60;

struct Operation {
  const char* name;
  std::string body;
  std::string old;    // the record file before
  std::string fresh;  // and after the request without a stop
  std::string_view success;
};

TEST(StoppedInProcess, EveryStopInAWriteOfABigLineLeavesTheOldFileOrTheNewOne) {
  Installation site(BigSettings());
  const std::string old =
      BigHeader() + BigLine("Big One", 1, kFixedStamp) + BigLine("Big Two", 2, kFixedStamp);
  const std::string changedLabel = Changed("Big Two");
  const Operation operations[] = {
      {"add", BigBody("Big Three", 3, "add"), old, old + BigLine("Big Three", 3, kFixedStamp),
       kAdded},
      {"change", BigBody("Big Two", 4, "newinfo"), old,
       BigHeader() + BigLine("Big One", 1, kFixedStamp) + BigLine("Big Two", 4, kFixedStamp),
       changedLabel},
  };
  const std::string journal = site.Root() + "/data/.records.dat.journal";
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    // The run without a stop.
    site.WriteRecords(op.old);
    InProcessRun clean = RunStopped(site, op.body, "", {});
    ASSERT_FALSE(clean.stopped);
    ASSERT_EQ(clean.status, 0) << clean.page.substr(0, 2000);
    ASSERT_TRUE(Contains(clean.page, op.success)) << clean.page.substr(0, 2000);
    ASSERT_TRUE(site.ReadRecords() == op.fresh) << "the run without a stop left another file";

    int stops = 0;
    int oldFiles = 0;
    int newFiles = 0;
    int tornTails = 0;    // stops that left a length of no whole number of lines
    int journals = 0;     // stops that left a journal beside the file
    int secondStops = 0;  // stops of the request after the stop
    bool ended = false;
    for (int n = 1; n <= kMostCalls && !ended; ++n) {
      for (double share : kShares) {
        SCOPED_TRACE("call " + std::to_string(n) + ", share " + std::to_string(share));
        site.WriteRecords(op.old);
        InProcessRun run = RunStopped(site, op.body, "", {n, share});
        if (!run.stopped) {
          EXPECT_EQ(run.status, 0);
          EXPECT_TRUE(site.ReadRecords() == op.fresh);
          ended = true;
          break;
        }
        ++stops;
        const std::string left = site.ReadRecords();
        if (left.size() % kBigLine != 0) ++tornTails;
        if (!ReadFile(journal).empty()) ++journals;
        // The next request, stopped at each of its own calls in turn; the
        // file it leaves is handed on to the next.
        for (int m = 1; m <= kMostCalls; ++m) {
          InProcessRun next = RunStopped(site, "", "act=display", {m, 0.5});
          if (!next.stopped) {
            EXPECT_EQ(next.status, 0) << next.page.substr(0, 2000);
            EXPECT_FALSE(Contains(next.page, kDamaged)) << next.page.substr(0, 2000);
            EXPECT_TRUE(EndsWith(next.page, kFrameEnd)) << next.page.substr(0, 2000);
            break;
          }
          ++secondStops;
          ASSERT_LT(m, kMostCalls) << "the next request never ended";
        }
        const std::string after = site.ReadRecords();
        const bool isOld = after == op.old;
        const bool isNew = after == op.fresh;
        EXPECT_TRUE(isOld || isNew)
            << "the file is neither the old nor the new one (" << after.size() << " bytes)";
        oldFiles += isOld ? 1 : 0;
        newFiles += isNew ? 1 : 0;
        // A journal cut off before its bytes were written is none; one
        // with bytes would undo a change the file holds.
        EXPECT_EQ(ReadFile(journal), "") << "a journal stayed";
        if (HasFailure()) return;
      }
    }
    EXPECT_TRUE(ended) << "the request made more than " << kMostCalls << " calls";
    EXPECT_GT(oldFiles, 0);
    EXPECT_GT(newFiles, 0);
    std::printf(
        "stopped %s of a %zu-byte line: %d stops (%d left a torn tail, %d a journal), %d stops of "
        "the request after; old file %d, new file %d\n",
        op.name, kBigLine, stops, tornTails, journals, secondStops, oldFiles, newFiles);
  }
}

// ---- The built program, killed ---------------------------------------------------

struct Watched {
  bool killed = false;
  std::string page;
  Exit exit;
  Clock::duration took{};
};

// Runs the program on a POST of `body`, feeding and reading it on threads
// of its own, and kills it with SIGKILL once `due` says so (polled without
// pause) unless it has ended by then.
Watched RunAndKill(const Installation& site, const std::string& body,
                   const std::function<bool(Clock::duration)>& due) {
  static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
  Watched w;
  const Clock::time_point start = Clock::now();
  Child child(site.LaunchFor(CgiRequest::Post(body)));
  std::thread feeder([&] {
    for (size_t fed = 0; fed < body.size();) {
      const ssize_t put = ::write(child.Input(), body.data() + fed, body.size() - fed);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      fed += static_cast<size_t>(put);
    }
    child.CloseInput();
  });
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(child.Output(), chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      w.page.append(chunk, static_cast<size_t>(got));
    }
    done = true;
  });
  const Clock::time_point deadline = start + std::chrono::seconds(30);
  while (!done && Clock::now() < deadline) {
    if (due(Clock::now() - start)) {
      w.killed = ::kill(child.Pid(), 0) == 0 && !child.Ended();
      break;
    }
  }
  w.exit = child.Stop(SIGKILL);
  w.killed = w.killed && w.exit.Killed();
  feeder.join();
  reader.join();
  w.took = Clock::now() - start;
  return w;
}

struct FileState {
  int64_t size = -1;
  int64_t mtime = 0;  // in nanoseconds
};
FileState StateOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Runs adds and changes until `addKills` adds and `changeKills` changes
// were killed before their end; changes go to entries added before.
void KillTrials(int addKills, int changeKills) {
  Installation site(BigSettings());
  // No file yet: the first request creates it.
  ASSERT_TRUE(Contains(site.Run(CgiRequest::Get("act=display")).page, "Database created!"));
  const std::string path = site.RecordsPath();
  const std::string journal = site.Root() + "/data/.records.dat.journal";

  unsigned seed = 20240615;
  if (const char* given = std::getenv("WEBDIR_KILL_SEED")) {
    seed = static_cast<unsigned>(std::stoul(given));
  }
  std::mt19937 random(seed);
  // Name -> the version its last page that came back said; and the version
  // a killed change may have left instead.
  std::map<std::string, int> acknowledged;
  std::map<std::string, int> maybe;
  enum Kind { kAdd, kChange };
  const char* const kKindNames[] = {"add", "change"};
  std::vector<Clock::duration> runs[2];
  int killed[2] = {};
  int completed[2] = {};
  int killedAtWrite[2] = {};
  int tornTails = 0;
  int journalsLeft = 0;
  int halfWritten = 0;  // kills that left a changed line written in part
  int nextName = 1;
  int version = 100;
  const Clock::time_point began = Clock::now();

  for (int trial = 0; killed[kAdd] < addKills || killed[kChange] < changeKills; ++trial) {
    ASSERT_LT(trial, 8 * (addKills + changeKills)) << "too few runs were caught before their end";
    // Changes need three entries first.
    Kind kind = kAdd;
    if (changeKills > 0 && acknowledged.size() >= 3) {
      kind = killed[kAdd] >= addKills || random() % 2 == 1 ? kChange : kAdd;
    }
    std::string name;
    if (kind == kAdd) {
      name = "Big " + std::to_string(nextName++);
    } else {
      auto it = acknowledged.begin();
      std::advance(it, static_cast<long>(random() % acknowledged.size()));
      name = it->first;
    }
    const int v = ++version;
    const int previous = kind == kChange ? acknowledged[name] : 0;
    const std::string body = BigBody(name, v, kind == kAdd ? "add" : "newinfo");
    const std::string success = kind == kAdd ? std::string(kAdded) : Changed(name);

    // Three runs of each kind go uninterrupted and set the time scale; then
    // every other run is killed at a random moment within 1.2 times their
    // median, the others the moment their write reaches the file.
    std::function<bool(Clock::duration)> due = [](Clock::duration) { return false; };
    bool atWrite = false;
    if (runs[kind].size() >= 3) {
      std::vector<Clock::duration> sorted = runs[kind];
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const auto median = sorted[sorted.size() / 2];
      atWrite = trial % 2 == 1;
      if (atWrite) {
        const FileState before = StateOf(path);
        // An add grows the file; a change rewrites the line in place (the
        // modification time moves as the write begins).
        due = [&path, before, kind](Clock::duration) {
          const FileState now = StateOf(path);
          return kind == kAdd ? now.size != before.size : now.mtime != before.mtime;
        };
      } else {
        const auto at = std::chrono::nanoseconds(std::uniform_int_distribution<int64_t>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(median).count() * 12 /
                   10)(random));
        due = [at](Clock::duration elapsed) { return elapsed >= at; };
      }
    }
    const Watched w = RunAndKill(site, body, due);
    const bool complete =
        Contains(w.page, success) && EndsWith(w.page, kFrameEnd) && w.exit.Status() == 0;
    if (w.killed) {
      ++killed[kind];
      killedAtWrite[kind] += atWrite ? 1 : 0;
    } else {
      ASSERT_TRUE(complete) << kKindNames[kind] << " ended without its page: status "
                            << w.exit.Status() << "\n"
                            << w.page.substr(0, 3000);
      ++completed[kind];
      runs[kind].push_back(w.took);
    }
    // The page came back: this version is the one; else either may be.
    if (complete) {
      acknowledged[name] = v;
      maybe.erase(name);
    } else {
      maybe[name] = v;  // a change or an add killed half-way: there or not
    }

    const FileState left = StateOf(path);
    if (left.size % static_cast<int64_t>(kBigLine) != 0) ++tornTails;
    if (!ReadFile(journal).empty()) ++journalsLeft;
    if (kind == kChange && w.killed) {
      // Did the kill land inside the write of the line?
      const std::string raw = site.ReadRecords();
      for (size_t at = kBigLine; at + kBigLine <= raw.size(); at += kBigLine) {
        const std::string_view line = std::string_view(raw).substr(at, kBigLine);
        if (SlotAt(line, 0).substr(0, name.size() + 1) != name + '\x01') continue;
        if (!IsVersion(line, name, previous) && !IsVersion(line, name, v)) ++halfWritten;
      }
    }

    // The next request: a list of every entry, which repairs what the kill
    // left.
    SCOPED_TRACE("trial " + std::to_string(trial) + " (" + kKindNames[kind] + " of " + name +
                 (w.killed ? ", killed" : "") + (atWrite ? " at its write" : "") + ")");
    CgiResult check = site.Run(CgiRequest::Get("act=display"));
    ASSERT_FALSE(Contains(check.page, kDamaged)) << check.page.substr(0, 3000);
    ASSERT_EQ(check.status, 0) << check.page.substr(0, 3000);
    ASSERT_TRUE(EndsWith(check.page, kFrameEnd)) << check.page.substr(0, 3000);
    ASSERT_EQ(ReadFile(journal), "") << "a journal stayed";
    const std::string& bytes = check.records;
    ASSERT_EQ(bytes.size() % kBigLine, 0u) << "length " << bytes.size();
    std::map<std::string, int> lines;
    for (size_t at = kBigLine; at < bytes.size(); at += kBigLine) {
      const std::string_view line = std::string_view(bytes).substr(at, kBigLine);
      const std::string_view slot = SlotAt(line, 0);
      const std::string owner(slot.substr(0, slot.find('\x01')));
      ++lines[owner];
      const auto known = acknowledged.find(owner);
      const auto other = maybe.find(owner);
      const bool asAcknowledged =
          known != acknowledged.end() && IsVersion(line, owner, known->second);
      const bool asMaybe = other != maybe.end() && IsVersion(line, owner, other->second);
      ASSERT_TRUE(asAcknowledged || asMaybe)
          << "the line of " << owner << " is no version of it that a run may have left";
      if (asMaybe && !asAcknowledged) {
        // A killed run's version is now the one the file holds.
        acknowledged[owner] = other->second;
      }
    }
    // The list names every entry (one entry alone shows in its form).
    for (const auto& entry : acknowledged) {
      ASSERT_EQ(lines[entry.first], 1) << entry.first << " is not in the file once";
      if (lines.size() > 1) {
        ASSERT_TRUE(Contains(check.page, NameCell(entry.first, 1, RowLink::Plain, Look{})))
            << entry.first << " is not listed";
      } else {
        ASSERT_TRUE(Contains(check.page, kOneFound)) << check.page.substr(0, 3000);
      }
    }
    maybe.clear();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  for (int k = 0; k < 2; ++k) {
    std::printf("big-line kills, %s: %d killed (%d at the write), %d ended before the kill\n",
                kKindNames[k], killed[k], killedAtWrite[k], completed[k]);
  }
  std::printf(
      "big-line kills: %d torn tails, %d journals and %d lines changed in part left by kills, all "
      "taken back by the next request; %zu entries; %.1f s (seed %u)\n",
      tornTails, journalsLeft, halfWritten, acknowledged.size(), seconds, seed);
}

TEST(KilledBinary, AddsOfBigLinesKilledAnywhereNeverLeaveADamagedFile) { KillTrials(40, 0); }

TEST(KilledBinary, ChangesOfBigLinesKilledAnywhereLeaveTheOldLineOrTheNewOne) { KillTrials(0, 40); }

}  // namespace
}  // namespace webdir::testing
