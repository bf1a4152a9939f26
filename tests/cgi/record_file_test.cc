// Opening the record file through the built program: creation of a missing
// or too short file, the refusal of a file that is not a whole number of
// lines, and the repair of a header line that does not start with a digit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "actions_fixture.h"

namespace webdir::testing::actions {
namespace {

const Entry kAnn{"Ann Lee", "ann@example.org", "ann.example.org", "Tea", "01/02/2026", "add"};
const Entry kCarl{"Carl Diaz", "carl@example.org", "carl.example.org",
                  "Paris",     "02/03/2026",       "add"};
const Entry kDora{"Dora Kim", "dora@example.org", "", "", "", ""};

std::string CreatedPage() { return FrameStart(kSite) + CreatedMessage(kOpenLook); }
std::string DamagedPage() { return FailureFrameStart(kSite) + DamagedMessage(kOpenLook); }

TEST(RecordFileCreation, MissingFileIsCreatedWithItsHeaderLineAndTheRequestWaits) {
  Installation site(SiteSettings());
  ASSERT_FALSE(site.RecordsExist());
  // An add: the run only creates the file, the entry is not added.
  CgiResult result = PostAt(site, EntryBody(kDora, "add", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, CreatedPage());
  ASSERT_TRUE(result.recordsExist);
  EXPECT_EQ(result.records.size(), kLineSize);
  EXPECT_EQ(result.records, HeaderLine());
  // Counter 0 and two marks, then the slots: "0" in each, the stamp in the
  // time-stamp slot.
  EXPECT_EQ(result.records.substr(0, 20), std::string("0\x01\x01", 3) + std::string(17, ' '));
  EXPECT_EQ(result.records.substr(20, 3), std::string("0\x01 ", 3));
  EXPECT_EQ(result.records.substr(120, 12), std::string("03/31/2026\x01 ", 12));
  EXPECT_EQ(result.records.substr(132), std::string("0\x01", 2) + std::string(8, ' ') + "\r\n");

  // The entries' own passwords lie in the file: nobody else may read it.
  struct stat info {};
  ASSERT_EQ(::stat(site.RecordsPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  // The next run finds no entries.
  result = RunAt(site, CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(NotFound(kOpenLook)));
  EXPECT_EQ(result.records, HeaderLine());
}

TEST(RecordFileCreation, FileShorterThanOneLineIsReplaced) {
  for (size_t size : {size_t{0}, size_t{1}, kW / 2, kW + 1}) {
    Installation site(SiteSettings());
    site.WriteRecords(std::string(size, 'x'));
    CgiResult result = RunAt(site, CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 0) << size;
    EXPECT_EQ(result.page, CreatedPage()) << size;
    EXPECT_EQ(result.records, HeaderLine()) << size;
  }
}

// A tail that cannot be the start of a line (an LF in it, or a CR before
// the line end's place) is damage, not a line cut off: reported, left alone.
TEST(RecordFileOpening, FileOfPartLinesIsDamagedAndLeftAlone) {
  const std::string whole = Records({Line(kAnn)});
  std::string lfInside = Line(kCarl).substr(0, kLineSize - 1);
  lfInside[5] = '\n';
  for (const std::string& records :
       {whole + "x\n", lfInside.insert(0, whole), whole + "\r\n", whole + "ab\rcd"}) {
    Installation site(SiteSettings());
    site.WriteRecords(records);
    // Even a request that would write gets only the message.
    CgiResult result = PostAt(site, EntryBody(kDora, "add", false));
    EXPECT_EQ(result.status, 0) << records.size();
    EXPECT_EQ(result.page, DamagedPage()) << records.size();
    EXPECT_EQ(result.records, records) << records.size();
  }
}

// The header's first byte is not a digit: the counter is reset to 0 in its
// two bytes, and the same request is then served normally.
TEST(RecordFileOpening, CounterRepairIsFollowedByTheRequest) {
  std::string header = HeaderLine("12");
  header[0] = ' ';
  std::string repaired = header;
  repaired.replace(0, 2, std::string("0\x01", 2));

  {
    // A reader that finds it must write.
    Installation site(SiteSettings());
    site.WriteRecords(Records({Line(kAnn), Line(kCarl)}, header));
    CgiResult result = RunAt(site, CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, Page(CounterResetMessage(kOpenLook) +
                                ResultList(ListHeading::Everyone, {kAnn, kCarl}, kOpenLook)));
    EXPECT_EQ(result.records, Records({Line(kAnn), Line(kCarl)}, repaired));
  }
  {
    // A writer, on a header that starts with the deleted mark.
    header[0] = '\x01';
    Installation site(SiteSettings());
    site.WriteRecords(Records({Line(kAnn)}, header));
    CgiResult result = PostAt(site, EntryBody(kDora, "add", false));
    Entry stored = kDora;
    stored.stamp = kStamp;
    stored.password = "";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, Page(CounterResetMessage(kOpenLook) + kAdded +
                                EntryForm(stored, Posts::Change, kOpenLook, "Dora Kim")));
    EXPECT_EQ(result.records, Records({Line(kAnn), Line(stored)}, repaired));
  }
}

}  // namespace
}  // namespace webdir::testing::actions
