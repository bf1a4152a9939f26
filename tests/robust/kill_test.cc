// Runs killed with SIGKILL at random moments while they add, change, delete
// or compact. After every kill the record file must still be a whole number
// of lines, open without the damaged-file message, and hold every add,
// change and delete whose page came back complete.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>

#include "support/cgi_run.h"
#include "support/member_site.h"
#include "support/process.h"

namespace webdir::testing {
namespace {

using namespace members;

enum Kind { kAdd, kChange, kDelete, kCompact, kKinds };
const char* const kKindNames[] = {"add", "change", "delete", "compaction"};

struct Outcome {
  bool killed = false;  // the kill came before the run ended
  std::string page;
  std::chrono::microseconds took{0};
};

// Runs the program on a POST body like a web server, and kills it with
// SIGKILL after `delay` unless it has ended by then.
Outcome RunAndKill(const Installation& site, const std::string& body,
                   std::chrono::microseconds delay) {
  Ran ran = Run(site.LaunchFor(CgiRequest::Post(body)), body, delay);
  Outcome outcome;
  outcome.took = ran.took;
  outcome.killed = ran.exit.Killed();
  if (!outcome.killed) {
    EXPECT_EQ(ran.exit.code, 0) << "body: " << body;
  }
  outcome.page = std::move(ran.output);
  return outcome;
}

bool Complete(const std::string& page, std::string_view message) {
  return Contains(page, message) && EndsWith(page, kFrameEnd);
}

TEST(Kill, RunsKilledAtRandomMomentsLoseNothingAndNeverDamageTheFile) {
  constexpr int kMembers = kSanitized ? 2000 : 20000;
  constexpr int kKillsPerKind = 50;
  Installation site(Settings());
  site.WriteRecords(MemberFile(kMembers));
  const SettingsFile steady = Settings();
  const SettingsFile compacting = Settings(36500, 1);  // nothing expires; compact at 1

  unsigned seed = 20240315;
  if (const char* given = std::getenv("WEBDIR_KILL_SEED"))
    seed = static_cast<unsigned>(std::stoul(given));
  std::mt19937 random(seed);
  // What the file must show: adds, changes and deletes whose page was complete.
  std::map<std::string, std::string> added;  // name -> comment
  std::map<std::string, std::string> changed;
  std::set<std::string> deleted;
  int nextMember = 1;                   // each member is changed or deleted at most once
  std::vector<long> durations[kKinds];  // microseconds of uninterrupted runs
  int killed[kKinds] = {};
  int completed[kKinds] = {};

  // Trials go on, in random order of kinds, until every kind has had its
  // share of runs killed before they ended.
  for (int trial = 0;; ++trial) {
    std::vector<int> open;
    for (int k = 0; k < kKinds; ++k) {
      if (killed[k] < kKillsPerKind) open.push_back(k);
    }
    if (open.empty()) break;
    ASSERT_LT(trial, 4 * kKinds * kKillsPerKind) << "too few runs were caught before their end";
    const int kind = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(random)];
    char member[32];
    std::snprintf(member, sizeof member, "Member %05d", nextMember);
    const std::string newName = "Added " + std::to_string(trial);
    const std::string newComment = "added in trial " + std::to_string(trial);
    std::string body;
    std::string_view success;
    std::string changedText;
    if (kind == kAdd || kind == kCompact) {
      body = EntryBody(newName, newComment, "add");
      success = kAdded;
    } else if (kind == kChange) {
      ++nextMember;
      body = EntryBody(member, "changed in trial " + std::to_string(trial), "newinfo");
      changedText = Changed(member);
      success = changedText;
    } else {
      ++nextMember;
      body = "name=" + Plus(member) + "&act=delete";
      success = kDeleted;
    }
    if (kind == kCompact) {
      // A compaction needs a counter of at least 1: delete one entry first.
      if (CounterIs(LinesOf(site.ReadRecords()), 0)) {
        std::snprintf(member, sizeof member, "Member %05d", nextMember++);
        CgiResult prepared = site.Run(CgiRequest::Post("name=" + Plus(member) + "&act=delete"));
        ASSERT_TRUE(Complete(prepared.page, kDeleted)) << prepared.page;
        deleted.insert(member);
      }
      site.WriteSettings(compacting);
    }

    // The first three runs of each kind go uninterrupted and set the time
    // scale; later ones are killed anywhere within 1.2 times the median of
    // the uninterrupted runs.
    std::chrono::microseconds delay = std::chrono::seconds(20);
    if (durations[kind].size() >= 3) {
      std::vector<long> runs = durations[kind];
      std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
      std::uniform_int_distribution<long> pick(0, runs[runs.size() / 2] * 12 / 10);
      delay = std::chrono::microseconds(pick(random));
    }
    Outcome outcome = RunAndKill(site, body, delay);
    if (kind == kCompact) site.WriteSettings(steady);

    const bool complete = Complete(outcome.page, success);
    if (outcome.killed) {
      ++killed[kind];
    } else {
      ASSERT_TRUE(complete) << kKindNames[kind] << " ended without its page:\n" << outcome.page;
      ++completed[kind];
      durations[kind].push_back(outcome.took.count());
    }
    if (complete && (kind == kAdd || kind == kCompact)) added[newName] = newComment;
    if (complete && kind == kChange) changed[member] = "changed in trial " + std::to_string(trial);
    if (complete && kind == kDelete) deleted.insert(member);

    const std::string bytes = site.ReadRecords();
    const RecordLines file = LinesOf(bytes);
    ASSERT_TRUE(file.whole) << "trial " << trial << " (" << kKindNames[kind] << ", killed "
                            << outcome.killed << "): length " << bytes.size();
    CgiResult check = site.Run(CgiRequest::Get("keyword=Nobody+Here&act=profile"));
    ASSERT_FALSE(Contains(check.page, kDamaged)) << "trial " << trial;
    ASSERT_TRUE(Complete(check.page, kNotFoundHeading)) << "trial " << trial << ":\n" << check.page;
    for (const auto& [name, comment] : added) {
      ASSERT_EQ(Named(file, name), 1) << "trial " << trial << ": add of " << name << " lost";
      ASSERT_EQ(Matching(file, PostedLine(name, comment)), 1)
          << "trial " << trial << ": add of " << name << " stored otherwise";
    }
    for (const auto& [name, comment] : changed) {
      ASSERT_EQ(Named(file, name), 1) << "trial " << trial << ": " << name << " gone";
      ASSERT_EQ(Matching(file, PostedLine(name, comment)), 1)
          << "trial " << trial << ": change lost";
    }
    for (const std::string& name : deleted) {
      ASSERT_EQ(Named(file, name), 0) << "trial " << trial << ": " << name << " is back";
    }
  }

  int total = 0;
  for (int k = 0; k < kKinds; ++k) {
    total += killed[k] + completed[k];
    std::cout << kKindNames[k] << ": " << killed[k] << " killed mid-run, " << completed[k]
              << " ended before the kill\n";
  }
  std::cout << total << " trials (seed " << seed << ")\n";
}

}  // namespace
}  // namespace webdir::testing
