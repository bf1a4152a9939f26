// Moderation through the built tools: entries the program kept for
// approval listed, approved (numbered among the names live at approval)
// and rejected by webdir-admin, and expired as entries expire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_run.h"

namespace webdir::testing {
namespace {

// Builds the site's settings text with an [Options] section put after everything MemberSite
// writes, so the sections before it keep their order. It returns text, not a SettingsFile, because
// the addition is made to the finished text.
std::string ModeratedSite(int expiryDays = 0) {
  SettingsFile s = MemberSite();
  s.expiryDays = expiryDays;
  return s.Text() + "[Options]\nmoderation = on\n";
}

// Sends one add request with the clock held at `now`, which lets a test give its entries different
// ages. Entries differ only by name, and the page is returned so a caller can check that the entry
// was held for approval.
CgiResult AddAt(const Installation& site, const std::string& now, const std::string& name) {
  return site.RunFixedClock(now, CgiRequest::Post(FormBody({{"Name", name},
                                                            {"E-mail", ""},
                                                            {"Homepage", ""},
                                                            {"City", "Springfield"},
                                                            {"Comment", ""},
                                                            {"Time Stamp", ""},
                                                            {"password", ""},
                                                            {"act", "add"}})));
}

// The site with its record file made (the first run makes it and stops).
void Open(const Installation& site) {
  site.RunFixedClock("2026-04-01 07:00", CgiRequest::Get("keyword=&act=display"));
}

std::string PendingPath(const Installation& site) {
  return site.Root() + "/data/.records.dat.pending";
}

// Line numbers here are positions in what still waits, so they move up as entries leave. The queue
// goes from Ann, Ann, Bob, Cy to Ann, Cy, then to Cy alone, and each later step depends on the one
// before it.
TEST(Pending, ApproveNumbersAtApprovalAndRejectRemoves) {
  Installation site(ModeratedSite());
  Open(site);
  const std::string settings = site.SettingsPath();
  for (const char* name : {"Ann", "Ann", "Bob", "Cy"}) {
    ASSERT_NE(AddAt(site, "2026-04-02 08:00", name).page.find("approved it"), std::string::npos);
  }
  EXPECT_EQ(RecordLines(site.ReadRecords()).size(), 1U);  // the header line alone

  AdminResult listed = RunAdmin({"pending", settings});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("line 1: Ann ("), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("line 4: Cy ("), std::string::npos);
  EXPECT_NE(listed.out.find("4 pending entries"), std::string::npos);

  // A name that fits two entries selects neither and ends with status 1. Naming no entry at all
  // ends with status 2.
  AdminResult ambiguous = RunAdmin({"approve", settings, "Ann"});
  EXPECT_EQ(ambiguous.status, 1);
  EXPECT_NE(ambiguous.err.find("2 pending entries are named \"Ann\""), std::string::npos);
  AdminResult nothing = RunAdmin({"approve", settings});
  EXPECT_EQ(nothing.status, 2);

  // Bob is named first, yet the records below show Ann stored before Bob: the order of the queue
  // decides, not the order of the arguments.
  AdminResult first = RunAdminAt("2026-04-03 09:00", {"approve", settings, "Bob", "--line", "1"});
  EXPECT_EQ(first.status, 0) << first.err;
  AdminResult second = RunAdminAt("2026-04-03 09:00", {"approve", settings, "--line", "1"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("stored as \"Ann-1\""), std::string::npos) << second.out;
  std::vector<std::string> lines = RecordLines(site.ReadRecords());
  ASSERT_EQ(lines.size(), 4U);
  // The \x01 after the name is part of the comparison, so a numbered name such as Ann-1 could not
  // pass for Ann.
  EXPECT_EQ(lines[1].substr(0, 4), "Ann\x01");
  EXPECT_EQ(lines[2].substr(0, 4), "Bob\x01");
  EXPECT_EQ(lines[3].substr(0, 6), "Ann-1\x01");
  // The stored date is the day of approval, April 3, not April 2 when the entry was sent.
  EXPECT_NE(lines[3].find("04/03/2026"), std::string::npos) << lines[3];

  AdminResult rejected = RunAdmin({"reject", settings, "--all"});
  EXPECT_EQ(rejected.status, 0);
  EXPECT_NE(rejected.out.find("rejected line 1: Cy"), std::string::npos) << rejected.out;
  EXPECT_EQ(ReadFile(PendingPath(site)), "");
  EXPECT_NE(RunAdmin({"pending", settings}).out.find("0 pending entries"), std::string::npos);
  EXPECT_EQ(RunAdmin({"reject", settings, "--line", "1"}).status, 1);
}

// With an expiry of 5 days, on April 8 Old is 7 days old and goes, while New is 3 days old and
// stays.
TEST(Pending, PendingEntriesExpireAsEntriesDo) {
  Installation site(ModeratedSite(5));
  Open(site);
  AddAt(site, "2026-04-01 08:00", "Old");
  AddAt(site, "2026-04-05 08:00", "New");
  // Both must still be waiting here, or Old's absence later would not show that the run of April 8
  // removed it.
  ASSERT_NE(RunAdmin({"pending", site.SettingsPath()}).out.find("2 pending entries"),
            std::string::npos);
  // The day's first run, seven days on: the older waits no longer.
  site.RunFixedClock("2026-04-08 08:00", CgiRequest::Get("keyword=&act=display"));
  AdminResult listed = RunAdmin({"pending", site.SettingsPath()});
  EXPECT_EQ(listed.out.find("Old"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("line 1: New"), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace webdir::testing
