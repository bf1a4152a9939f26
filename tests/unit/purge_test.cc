// The expiry purge at start-up and the compaction of the record file: ages
// of the four time-stamp forms, the scan from the front and where it stops,
// the diagnostic line of the day-name form, the threshold rule, and the
// bytes a compaction leaves.
#include "store/purge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "store/time_stamp.h"
#include "support/cgi_run.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

std::tm Day(int year, int month, int day) { return testing::CalendarTime(year, month, day, 12); }

TEST(TimeStampAge, AgesInDaysOfEveryForm) {
  struct Case {
    const char* stamp;
    std::tm today;
    std::optional<int64_t> age;  // nullopt: the stamp stops the purge
  };
  const std::tm jan5 = Day(2024, 1, 5);
  const Case cases[] = {
      // Last December 20, in every form.
      {"12/20/2023", jan5, 16},
      {"Wed, 12/20/23", jan5, 16},
      {"Wedn, 12/20/23", jan5, 16},
      {"Wedne, 12/20/23", jan5, 16},
      {"12/20/2023, 03:15", jan5, 16},
      {"12/20/23, 03:15 PM", jan5, 16},
      // Two years ago: the whole years count.
      {"12/20/2022", jan5, 381},
      {"Tue, 12/20/22", jan5, 381},
      {"12/20/2022, 11:59", jan5, 381},
      {"12/20/22, 11:59 AM", jan5, 381},
      // March 31: February 28 and March 1 of the same year.
      {"02/28/2023", Day(2023, 3, 31), 31},
      {"03/01/2023", Day(2023, 3, 31), 30},
      // Leap days count.
      {"02/28/2024", Day(2024, 3, 1), 2},
      {"02/29/2024", Day(2024, 3, 1), 1},
      {"02/29/2020", Day(2024, 2, 29), 1461},
      {"03/01/2023", Day(2024, 3, 1), 366},
      {"01/05/2024", jan5, 0},
      {"01/06/2024", jan5, -1},
      // Two-digit years: 20yy, or 19yy when 20yy lies after this year.
      {"12/31/99, 10:00 PM", jan5, 8771},
      {"01/06/24, 10:00 PM", jan5, -1},
      {"Thu, 01/01/25", Day(2024, 12, 31), 36524},
      // Unknown lengths and impossible dates.
      {"", jan5, std::nullopt},
      {"1/5/2024", jan5, std::nullopt},
      {"12/20/2023 ", jan5, std::nullopt},
      {"Wednesday, 12/20/23", jan5, std::nullopt},
      {"13/01/2023", jan5, std::nullopt},
      {"00/01/2023", jan5, std::nullopt},
      {"12/32/2023", jan5, std::nullopt},
      {"12/00/2023", jan5, std::nullopt},
      {"Wed, 13/20/23", jan5, std::nullopt},
      {"ab/cd/efgh", jan5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(TimeStampAge(c.stamp, c.today), c.age);
  }
}

// Name, E-mail, Comment, Date (room for every form), Password.
constexpr std::array<uint16_t, 5> kWidths = {12, 12, 12, 20, 8};

Settings MakeSettings(const std::string& path) {
  return testing::FiveFieldSettings(path, kWidths, 1000);
}

std::string Line(const std::vector<std::string>& fields) {
  return testing::RecordLine(kWidths, fields);
}

constexpr size_t kLineSize = 12 + 12 + 12 + 20 + 8 + 2;

// The header line with `counter` as its first bytes (then "0" and the field
// end mark as at creation).
std::string Header(const std::string& counter) {
  std::string line = Line({"0\x01", "0", "0", "01/01/2020", "0"});
  return counter + line.substr(counter.size());
}

std::string Entry(const std::string& name, const std::string& stamp, bool deleted = false) {
  std::string line = Line({name, name + "@x", "", stamp, "pw"});
  if (deleted) line[0] = '\x01';
  return line;
}

class PurgeTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the record file, opens it as a run does and purges
  // it on `today`. Returns what the purge printed.
  std::string Purge(const std::string& bytes, const std::tm& today) {
    testing::WriteFile(path_, bytes);
    RecordFile file(path_, RecordLayout::From(settings_));
    EXPECT_FALSE(file.Open(settings_, true, today).endMessage);
    file.ForgetNote();  // each case is a file of its own
    PurgeReport report = PurgeExpired(file, settings_, today);
    EXPECT_TRUE(report.status.ok()) << report.status.Describe();
    lineCount_ = file.LineCount();
    return report.dayNameNote;
  }
  std::string Records() const { return testing::ReadFile(path_); }

  testing::TempFolder dir_{"webdir-purge"};
  std::string path_ = dir_.File("records.dat");
  Settings settings_ = MakeSettings(path_);
  int64_t lineCount_ = 0;
};

TEST_F(PurgeTest, MarksEveryOldEntryWhereverItStands) {
  struct Case {
    const char* what;
    std::tm today;
    int expiryDays;
    std::string counter;             // the header's counter bytes before
    std::vector<std::string> lines;  // entries, line 1 first
    std::vector<int> marked;         // lines the purge marks deleted
    std::string counterAfter;        // the header's first bytes after
  };
  const std::tm jan5 = Day(2024, 1, 5);
  const std::string oldLine = Entry("Old", "01/01/2000");
  const Case cases[] = {
      {"March 31: age 31 goes, age 30 stays, an old one behind it goes",
       Day(2023, 3, 31),
       30,
       "0\x01",
       {Entry("Feb", "02/28/2023"), Entry("Mar", "03/01/2023"), oldLine},
       {1, 3},
       "2\x01"},
      {"last December 20 is 16 days old",
       jan5,
       15,
       "3\x01",
       {Entry("Dec", "12/20/2023")},
       {1},
       "4\x01"},
      {"16 days is not more than 16", jan5, 16, "3\x01", {Entry("Dec", "12/20/2023")}, {}, "3\x01"},
      {"December 20 two years ago is 381 days old",
       jan5,
       100,
       "0\x01",
       {Entry("Dec22", "12/20/2022"), Entry("Dec23", "12/20/2023")},
       {1},
       "1\x01"},
      {"a leap day counts",
       Day(2024, 3, 1),
       1,
       "0\x01",
       {Entry("Feb28", "02/28/2024"), Entry("Feb29", "02/29/2024")},
       {1},
       "1\x01"},
      {"an empty time stamp is kept and stops nothing; the counter is rewritten",
       jan5,
       30,
       "02\x01",
       {Entry("Empty", ""), oldLine},
       {2},
       "3\x01\x01"},
      {"a time stamp of unknown length is kept and stops nothing",
       jan5,
       30,
       "02\x01",
       {oldLine, Entry("Short", "1/1/2000"), oldLine},
       {1, 3},
       "4\x01\x01"},
      {"an impossible month is kept and stops nothing",
       jan5,
       30,
       "0\x01",
       {oldLine, Entry("Bad", "13/01/2000"), oldLine},
       {1, 3},
       "2\x01"},
      {"deleted lines are stepped over, old ones behind a young one go",
       jan5,
       30,
       "2\x01",
       {Entry("Gone", "", true), Entry("Gone2", "junk", true), oldLine, Entry("New", "01/04/2024"),
        oldLine},
       {3, 5},
       "4\x01"},
      {"a negative expiry purges every entry of age 0 or more",
       jan5,
       -1,
       "0\x01",
       {Entry("Today", "01/05/2024"), Entry("Yday", "01/04/2024"), Entry("Tmrw", "01/06/2024"),
        oldLine},
       {1, 2, 4},
       "3\x01"},
      {"every entry old: the scan runs to the end",
       jan5,
       30,
       "0\x01",
       {oldLine, Entry("Dec", "12/01/2023", true), oldLine},
       {1, 3},
       "2\x01"},
      {"a file without entries", jan5, 30, "5\x01", {}, {}, "5\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.expiryDays = c.expiryDays;
    std::string before = Header(c.counter);
    for (const std::string& line : c.lines) before += line;
    EXPECT_EQ(Purge(before, c.today), "");
    std::string expected = before;
    for (int i : c.marked) expected[static_cast<size_t>(i) * kLineSize] = '\x01';
    expected.replace(0, c.counterAfter.size(), c.counterAfter);
    EXPECT_EQ(Records(), expected);
    EXPECT_EQ(lineCount_, static_cast<int64_t>(c.lines.size()) + 1);
  }
}

// One full pass a day is enough, since ages are whole days: a second run on
// the same day skips the scan; the next day, a file put in the record
// file's place, or another expiry pass again; a negative expiry passes on
// every run.
TEST_F(PurgeTest, OneFullPassADay) {
  const std::string young = Entry("Young", "01/04/2024");
  const std::string old = Entry("Old", "01/01/2000");
  std::string marked = old;
  marked[0] = '\x01';
  auto run = [&](const std::tm& today) {
    RecordFile file(path_, RecordLayout::From(settings_));
    EXPECT_FALSE(file.Open(settings_, true, today).endMessage);
    EXPECT_TRUE(PurgeExpired(file, settings_, today).status.ok());
  };
  // Rewrites the file in place: the same file, as a hand edit leaves it.
  auto edit = [&](const std::string& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  };
  settings_.expiryDays = 30;
  testing::WriteFile(path_, Header("0\x01") + young + young);
  run(Day(2024, 1, 5));
  edit(Header("0\x01") + young + old);
  run(Day(2024, 1, 5));
  EXPECT_EQ(Records(), Header("0\x01") + young + old) << "passed twice on one day";
  run(Day(2024, 1, 6));
  EXPECT_EQ(Records(), Header("1\x01") + young + marked);

  // A new file in the record file's place is passed the same day.
  const std::string replacement = path_ + ".new";
  testing::WriteFile(replacement, Header("0\x01") + old + young);
  ASSERT_EQ(std::rename(replacement.c_str(), path_.c_str()), 0);
  run(Day(2024, 1, 6));
  EXPECT_EQ(Records(), Header("1\x01") + marked + young);

  // Another expiry is another pass.
  edit(Header("0\x01") + young + young);
  settings_.expiryDays = 1;
  run(Day(2024, 1, 6));
  std::string youngMarked = young;
  youngMarked[0] = '\x01';
  EXPECT_EQ(Records(), Header("2\x01") + youngMarked + youngMarked);

  // With a negative expiry an entry added today is already old.
  settings_.expiryDays = -1;
  testing::WriteFile(path_, Header("0\x01") + young);
  run(Day(2024, 1, 6));
  edit(Header("0\x01") + young + Entry("Today", "01/06/2024"));
  run(Day(2024, 1, 6));
  std::string today = Entry("Today", "01/06/2024");
  today[0] = '\x01';
  EXPECT_EQ(Records(), Header("2\x01") + youngMarked + today);
}

// A run that only reads asks PurgeDue whether it must take the exclusive
// lock: after a day's pass, not until that local day ends (by the clock
// alone), and again for another file, another expiry, a missing or foreign
// note, a negative expiry, or a counter at the threshold.
TEST_F(PurgeTest, PurgeDueUntilTheNotedDayEnds) {
  settings_.expiryDays = 30;
  testing::WriteFile(path_, Header("0\x01") + Entry("Young", "01/04/2024"));
  RecordFile file(path_, RecordLayout::From(settings_));
  ASSERT_FALSE(file.Open(settings_, true, Day(2024, 1, 5)).endMessage);
  const auto due = [&](std::time_t now) {
    return PurgeDue(file, settings_, RequestTime([now] { return now; }));
  };
  const std::time_t noon = testing::ClockAt(2024, 1, 5, 12);
  EXPECT_TRUE(due(noon)) << "no pass made yet";
  ASSERT_TRUE(PurgeExpired(file, settings_, Day(2024, 1, 5)).status.ok());

  struct Case {
    const char* when;
    std::time_t now;
    bool due;
  };
  const Case cases[] = {
      {"at noon, after the pass", noon, false},
      {"at 23:59", testing::ClockAt(2024, 1, 5, 23, 59), false},
      {"at midnight", testing::ClockAt(2024, 1, 6, 0, 0), true},
      {"a day later", testing::ClockAt(2024, 1, 6, 12), true},
  };
  for (const Case& c : cases) EXPECT_EQ(due(c.now), c.due) << c.when;

  settings_.expiryDays = 31;
  EXPECT_TRUE(due(noon)) << "another expiry";
  settings_.expiryDays = -1;
  EXPECT_TRUE(due(noon)) << "a negative expiry";
  settings_.expiryDays = 30;
  settings_.compactThreshold = 0;
  EXPECT_TRUE(due(noon)) << "the counter at the threshold";
  settings_.compactThreshold = 1000;
  ASSERT_FALSE(due(noon));

  const std::string note = dir_.File(".records.dat.note");
  const std::string made = testing::ReadFile(note);
  const std::string others[] = {"", made.substr(0, made.size() - 1), made + "x",
                                "expiry pass 2024-01-05\n",
                                std::string(made).replace(made.find(" until ") + 7, 1, "x")};
  for (const std::string& other : others) {
    testing::WriteFile(note, other);
    EXPECT_TRUE(due(noon)) << "note: " << other;
  }
  testing::WriteFile(note, made);
  EXPECT_FALSE(due(noon));

  // Another file at the path: its identity differs from the noted one.
  const std::string replacement = path_ + ".new";
  testing::WriteFile(replacement, testing::ReadFile(path_));
  ASSERT_EQ(std::rename(replacement.c_str(), path_.c_str()), 0);
  RecordFile other(path_, RecordLayout::From(settings_));
  ASSERT_FALSE(other.Open(settings_, false, Day(2024, 1, 5)).endMessage);
  EXPECT_TRUE(PurgeDue(other, settings_, RequestTime([noon] { return noon; })));
}

TEST_F(PurgeTest, StrayLineEndInsideALineDoesNotShiftWhichLineIsMarked) {
  // Line 1 carries an LF in its password slot (a damaged file of whole
  // length): lines are still read and marked where they start.
  std::string damaged = Entry("Ann", "01/01/2000");
  damaged[kLineSize - 4] = '\n';
  const std::string old = Entry("Bob", "01/01/2000");
  const std::string young = Entry("Cy", "01/01/2024");
  Purge(Header("0\x01") + damaged + old + young, Day(2024, 1, 5));

  std::string expectedDamaged = damaged;
  expectedDamaged[0] = '\x01';
  std::string expectedOld = old;
  expectedOld[0] = '\x01';
  EXPECT_EQ(Records(), Header("2\x01") + expectedDamaged + expectedOld + young);
}

TEST_F(PurgeTest, DiagnosticLineForTheFirstLiveDayNameStampReached) {
  auto diagnostic = [](const std::string& stampYear, const std::string& thisYear) {
    return "atoi(TimeStamp.Right(2))=" + stampYear +
           "(CurrentTime.GetYear() - CurrentTime.GetYear() / 100 * 100)=" + thisYear;
  };
  settings_.expiryDays = 10;
  std::string before = Header("0\x01") +
                       Entry("Gone", "Mon, 01/01/20", true) +  // deleted: not reached
                       Entry("Dec1", "Fri, 12/01/23") +        // purged, noted
                       Entry("Dec2", "12/02/2023") +           // purged, another form
                       Entry("Jan4", "Thurs, 01/04/24") +      // young: kept, not noted again
                       Entry("Dec1b", "Fri, 12/01/23");        // behind it: purged
  EXPECT_EQ(Purge(before, Day(2024, 1, 5)), diagnostic("23", "24"));
  std::string records = Records();
  EXPECT_EQ(records[2 * kLineSize], '\x01');
  EXPECT_EQ(records[3 * kLineSize], '\x01');
  EXPECT_EQ(records[4 * kLineSize], 'J');
  EXPECT_EQ(records[5 * kLineSize], '\x01');

  // The numbers print without leading zeros.
  EXPECT_EQ(Purge(Header("0\x01") + Entry("Jan5", "Thur, 01/05/05"), Day(2005, 1, 5)),
            diagnostic("5", "5"));
}

TEST_F(PurgeTest, ThresholdReachedCompactsTheFile) {
  // Counter 4, threshold 5: three purged entries make 7, so the file is
  // rewritten without its deleted lines and the counter starts at 0.
  settings_.compactThreshold = 5;
  const std::string young = Entry("New", "01/04/2024");
  const std::string other = Entry("Other", "12/30/2023");
  std::string before = Header("4\x01") + Entry("Old1", "01/01/2000") + Entry("Old2", "06/01/2001") +
                       young + Entry("Gone", "01/03/2024", true) + other +
                       Entry("Old3", "12/01/2000");
  EXPECT_EQ(Purge(before, Day(2024, 1, 5)), "");
  EXPECT_EQ(Records(), Header("0\x01") + young + other);
  EXPECT_EQ(lineCount_, 3);
}

TEST_F(PurgeTest, ThresholdZeroOrBelowCompactsOnEveryRun) {
  for (int threshold : {0, -5}) {
    SCOPED_TRACE(threshold);
    settings_.compactThreshold = threshold;
    const std::string a = Entry("A", "01/04/2024");
    const std::string b = Entry("B", "01/02/2024");
    const std::string c = Entry("C", "01/03/2024");
    // Nothing is purged (all are young); the deleted line goes all the same.
    EXPECT_EQ(Purge(Header("0\x01") + a + Entry("Gone", "", true) + b + c, Day(2024, 1, 5)), "");
    EXPECT_EQ(Records(), Header("0\x01") + a + b + c);
    // The next run, after a delete of B raised the counter, compacts again.
    std::string afterDelete = Records();
    afterDelete[2 * kLineSize] = '\x01';
    afterDelete[0] = '1';
    EXPECT_EQ(Purge(afterDelete, Day(2024, 1, 5)), "");
    EXPECT_EQ(Records(), Header("0\x01") + a + c);
    EXPECT_EQ(lineCount_, 3);
  }
}

TEST_F(PurgeTest, CompactionMovesFortyFiveLinesUpByOne) {
  settings_.compactThreshold = 1;
  const std::string first = Entry("First", "01/04/2024");
  std::string moved;
  for (int i = 0; i < 45; ++i) moved += Entry(std::string("E") + std::to_string(i), "01/02/2024");
  std::string before = Header("1\x01") + first + Entry("Gone", "01/04/2024", true) + moved;
  ASSERT_EQ(before.size(), 48 * kLineSize);

  testing::WriteFile(path_, before);
  RecordFile file(path_, RecordLayout::From(settings_));
  ASSERT_FALSE(file.Open(settings_, true, Day(2024, 1, 5)).endMessage);
  EXPECT_TRUE(PurgeExpired(file, settings_, Day(2024, 1, 5)).status.ok());

  // Header, line 1 and the 45 moved lines, in order.
  EXPECT_EQ(Records(), Header("0\x01") + first + moved);
  EXPECT_EQ(file.LineCount(), 47);
  // The run goes on with the new file.
  EntryRecord record;
  ASSERT_TRUE(file.ReadRecord(2, &record).ok());
  EXPECT_EQ(record.Text() + "\r\n", Entry("E0", "01/02/2024"));
  ASSERT_TRUE(file.ReadRecord(46, &record).ok());
  EXPECT_EQ(record.Text() + "\r\n", Entry("E44", "01/02/2024"));
  ASSERT_TRUE(file.ReadRecord(47, &record).ok());
  EXPECT_EQ(record.Text(), "");
}

TEST_F(PurgeTest, CompactionAfterATwoDigitCounterLeavesItsOldMark) {
  settings_.compactThreshold = 10;
  const std::string a = Entry("A", "01/04/2024");
  std::string header = Header("12\x01");
  EXPECT_EQ(Purge(header + a + Entry("Gone", "", true), Day(2024, 1, 5)), "");
  std::string records = Records();
  EXPECT_EQ(records.substr(0, 4), std::string("0\x01\x01") + ' ');
  EXPECT_EQ(records, "0\x01" + header.substr(2) + a);
}

TEST_F(PurgeTest, CompactionOfAFileWithoutDeletedLinesChangesNothing) {
  settings_.compactThreshold = 0;
  std::string before = Header("0\x01\x01") + Entry("A", "01/04/2024") + Entry("B", "01/02/2024");
  EXPECT_EQ(Purge(before, Day(2024, 1, 5)), "");
  EXPECT_EQ(Records(), before);

  RecordFile file(path_, RecordLayout::From(settings_));
  ASSERT_FALSE(file.Open(settings_, true, Day(2024, 1, 5)).endMessage);
  EXPECT_TRUE(RecordFile::Batch(file).Compact().ok());
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(file.LineCount(), 3);
}

// A stray line end inside a live line would make the compacted file no
// whole number of lines, which every later run refuses as damaged: the
// compaction keeps the old file instead, wherever that line stands. The new
// file is written in pieces of a mebibyte; a line of 66 bytes whose short
// first part ends the first piece must not slip through either.
TEST_F(PurgeTest, LineOfTheWrongLengthKeepsTheOldFile) {
  settings_.fieldWidths = {16, 16, 16, 12, 4};
  settings_.compactThreshold = 1;
  auto line = [](const std::string& name, const std::string& stamp) {
    const std::array<size_t, 5> widths = {16, 16, 16, 12, 4};
    return testing::RecordLine(widths, {name, name + "@x", "comment", stamp, "pw"});
  };
  // An LF after 40 bytes, and the rest of the line read as a deleted line.
  std::string damaged = line("Damaged", "01/04/2024");
  damaged[40] = '\n';
  damaged[41] = '\x01';
  // The fewest lines before it (header included) for which its 42 bytes
  // reach the end of the first piece.
  const int boundary = ((1 << 20) - 42 + 65) / 66;
  ASSERT_LT(66 * boundary, 1 << 20);
  for (int before : {1, boundary, 20000}) {
    SCOPED_TRACE(before);
    std::string header = line("0\x01", "01/01/2020");
    header.replace(0, 2, "1\x01");
    std::string bytes = header;
    for (int i = 1; i < before; ++i)
      bytes += line(std::string("E") + std::to_string(i), "01/04/2024");
    bytes += damaged;
    bytes += line("Last", "01/04/2024");
    bytes[bytes.size() - 66] = '\x01';  // a deleted line to compact away
    EXPECT_EQ(Purge(bytes, Day(2024, 1, 5)), "");
    EXPECT_TRUE(Records() == bytes);
    EXPECT_EQ(lineCount_, before + 2);
  }
}

// The compaction reads lines by their line ends, every other read by their
// places. Where the two part (line ends lost or astray in a file of whole
// length), a rewrite could keep a deleted line with the counter at 0, or
// make a line of bytes that were no line: the old file stays as it is.
TEST_F(PurgeTest, LinesOutOfTheirPlacesKeepTheOldFile) {
  settings_.compactThreshold = 1;
  const std::string a = Entry("A", "01/04/2024");
  const std::string gone = Entry("Gone", "01/04/2024", true);
  auto withoutLineEnd = [](std::string line) { return line.replace(kLineSize - 2, 2, "xx"); };
  auto withoutCr = [](const std::string& line) { return line.substr(0, kLineSize - 2) + "\n"; };
  // Every line without its CR and the last without its LF too: as many
  // lines of the right length as the file's length holds, and one more.
  std::string noCr;
  for (int i = 0; i < static_cast<int>(kLineSize) - 2; ++i) {
    std::string line =
        withoutCr(Entry(std::string("E").append(std::to_string(i)), "01/04/2024", i == 3));
    noCr += line;
  }
  noCr += Entry("Z", "01/04/2024").substr(0, kLineSize - 2);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a lost line end hides the deleted line after it",
       Header("1\x01") + a + withoutLineEnd(Entry("B", "01/04/2024")) + gone + a},
      {"a deleted line without its line end, then a line moved down a byte",
       Header("1\x01") + a + withoutLineEnd(gone) + "\n" + withoutCr(Entry("C", "01/04/2024"))},
      {"lines without their CR", Header("1\x01") + noCr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.bytes.size() % kLineSize, 0u);
    testing::WriteFile(path_, c.bytes);
    RecordFile file(path_, RecordLayout::From(settings_));
    ASSERT_FALSE(file.Open(settings_, true, Day(2024, 1, 5)).endMessage);
    const Status compacted = RecordFile::Batch(file).Compact();
    EXPECT_EQ(compacted.kind(), Status::Kind::Corruption) << compacted.Describe();
    EXPECT_TRUE(Records() == c.bytes);
    EXPECT_FALSE(std::filesystem::exists(dir_.File(".records.dat.compact")));
  }
}

TEST_F(PurgeTest, CompactedFileKeepsItsModeAndLeavesNoSibling) {
  settings_.compactThreshold = 1;
  const std::string a = Entry("A", "01/04/2024");
  testing::WriteFile(path_, Header("1\x01") + Entry("Gone", "", true) + a);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  RecordFile file(path_, RecordLayout::From(settings_));
  ASSERT_FALSE(file.Open(settings_, true, Day(2024, 1, 5)).endMessage);
  EXPECT_TRUE(PurgeExpired(file, settings_, Day(2024, 1, 5)).status.ok());
  EXPECT_EQ(Records(), Header("0\x01") + a);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // No sibling of the compaction is left; the note of the day's pass is.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".records.dat.note", "records.dat"}));
}

// Through the program: with expiry 0 only the threshold rule runs (deleted
// lines leave the disk, old entries stay); with expiry set, old entries are
// purged and the file compacted. The diagnostic of a day-name stamp never
// reaches the page.
TEST(PurgeAtStartUp, ThresholdRuleAlwaysExpiryWhenSet) {
  auto settings = [](int expiry) {
    return "[Addresses]\nmain=http://example.org/\nscript=/cgi-bin/dir.cgi\nfile=@RECORDS@\n"
           "[Webmaster]\nemail=admin@example.org\n[Passwords]\non=0\n"
           "[Fields]\ncount=5\nwidths=12,12,12,20,8\nnames=Name,E-mail,Comment,Date,Password\n"
           "compact=0\n[Dates]\nformat=1\nexpiry=" +
           std::to_string(expiry) +
           "\n[Unused]\n[Search]\nmax=100\nsort=Name\n"
           "[Pages]\nsite=Club\nheading=All\nlinewidth=70\ntable=Name\nspans=1\n"
           "n=10\ne=10\nc=10\nd=10\np=5\n";
  };
  const std::string before = Header("1234567\x01") + Entry("Old", "Sat, 01/01/00") +
                             Entry("Gone", "", true) + Entry("New", "01/04/2024");
  testing::Installation site(settings(0));
  site.WriteRecords(before);
  testing::CgiResult result =
      site.RunFixedClock("2024-01-05 10:00", testing::CgiRequest::Get("act=nothing"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, testing::FrameStart("Club") + testing::kFrameEnd);
  const std::string compactedHeader =
      "0\x01"
      "34567\x01" +
      Header("").substr(8, kLineSize - 8);
  EXPECT_EQ(result.records,
            compactedHeader + Entry("Old", "Sat, 01/01/00") + Entry("New", "01/04/2024"));

  site.WriteSettings(settings(30));
  result = site.RunFixedClock("2024-01-05 10:00", testing::CgiRequest::Get("act=nothing"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, testing::FrameStart("Club") + testing::kFrameEnd);
  EXPECT_EQ(result.records,
            "0\x01"
            "34567\x01" +
                Header("").substr(8, kLineSize - 8) + Entry("New", "01/04/2024"));
}

}  // namespace
}  // namespace webdir
