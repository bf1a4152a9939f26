// Record lines: field access, the live test, time stamps, the header line,
// and lines and the deleted-line counter of a record file on disk.
#include "store/record.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/line_reader.h"
#include "store/record_file.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

// Tuesday, 5 March 2024, at the given time.
std::tm March5(int hour, int minute) { return testing::CalendarTime(2024, 3, 5, hour, minute); }

// For tests that need a layout but no full site settings. Widths {8, 5, 4, 3}, used most here,
// leave the stamp slot 4 bytes, too few for the ten of format 1, so those tests take the header
// from BuildHeaderLine instead of spelling it out.
Settings MakeSettings(const std::vector<uint16_t>& widths, int dateFormat = 1) {
  return testing::WidthsOnly(widths, dateFormat);
}

// Formats 3 and 4 run on a 12-hour clock: 14:07 gives 02:07, 00:05 gives 12:05 and noon stays
// 12:00. Only format 4 adds AM or PM, so under format 3 an afternoon time reads like a morning
// one. Values on either side of 1 to 4 give an empty string, not a default format.
TEST(FormatTimeStamp, GivesEachFormatAndNothingForOtherValues) {
  struct Case {
    int format;
    std::tm when;
    std::string expected;
  };
  const Case cases[] = {
      {1, March5(14, 7), "03/05/2024"},
      {2, March5(14, 7), "Tue, 03/05/24"},
      {3, March5(14, 7), "03/05/2024, 02:07"},
      {4, March5(14, 7), "03/05/24, 02:07 PM"},
      {4, March5(0, 5), "03/05/24, 12:05 AM"},
      {3, March5(12, 0), "03/05/2024, 12:00"},
      {0, March5(14, 7), ""},
      {5, March5(14, 7), ""},
      {-1, March5(14, 7), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatTimeStamp(c.format, c.when), c.expected);
  }
}

// Widths 5, 6 and 4 put the slots at bytes 0, 5 and 11 of a 15-byte line. A field ends at the
// first \x01 in its slot, at the slot's end or at the line's end, whichever comes first.
TEST(GetField, CutsTheSlotAtItsMarkOrTakesItWhole) {
  Settings s = MakeSettings({5, 6, 4});
  RecordLayout layout = RecordLayout::From(s);
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  // In the last case the literal is split after \x01 because a hex escape takes in every hex digit
  // that follows: unsplit, the b would become part of the escape.
  const Case cases[] = {
      {std::string("ab\x01  c d \x01 wx\x01 "), {"ab", "c d ", "wx"}},  // spaces before a mark stay
      {"abcdeuvwxyz1234", {"abcde", "uvwxyz", "1234"}},                 // no marks: whole slots
      {std::string("ab\x01  xy  "), {"ab", "xy  ", ""}},  // a short last line clips its fields
      {"abc", {"abc", "", ""}},
      {"", {"", "", ""}},
      {std::string("\x01"
                   "b\x01  c\x01    z\x01  "),
       {"", "c", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EntryRecord record(c.line);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record.GetField(layout, i), c.fields[i]) << i;
    // An index one past the last slot gives an empty field, as a slot beyond the line's end does.
    EXPECT_EQ(record.GetField(layout, 3), "");
  }
}

// Only byte 0 decides. An empty record therefore counts as live, so a caller that may have read
// past the end must look at the text as well.
TEST(IsLive, OnlyALeadingMarkMeansDeleted) {
  EXPECT_TRUE(EntryRecord().IsLive());
  EXPECT_TRUE(EntryRecord("Ann\x01  ").IsLive());
  EXPECT_TRUE(EntryRecord(" \x01").IsLive());
  EXPECT_FALSE(EntryRecord("\x01nn\x01  ").IsLive());
  EXPECT_FALSE(EntryRecord("\x01").IsLive());
}

// The counter slot starts with the zero and its mark, then holds a second mark before the spaces;
// the other slots have one mark each. The stamp takes 10 of its 12 bytes, which leaves room for a
// mark and one space.
TEST(BuildHeaderLine, HoldsAZeroCounterAndAZeroInEverySlot) {
  Settings s = MakeSettings({6, 4, 12, 3}, 1);
  RecordLayout layout = RecordLayout::From(s);
  std::string header = BuildHeaderLine(s, layout, March5(14, 7));
  EXPECT_EQ(header, std::string("0\x01\x01   "
                                "0\x01  "
                                "03/05/2024\x01 "
                                "0\x01 "));
  // The width leaves out CR LF: whoever writes the line adds those two bytes.
  EXPECT_EQ(header.size(), static_cast<size_t>(layout.recordWidth));
}

TEST(RecordLayout, LinesStartAtTheirNumberTimesWidthPlusTwo) {
  Settings s = MakeSettings({8, 5, 4, 3});  // W = 20
  RecordLayout layout = RecordLayout::From(s);
  EXPECT_EQ(layout.recordWidth, 20);
  EXPECT_EQ(layout.LineOffset(3), 66);
  EXPECT_EQ(layout.offset[2], 13);
  EXPECT_EQ(layout.TimeStampField(), 2);
  EXPECT_EQ(layout.PasswordField(), 3);
}

// Line i as ReadRecord reads it, and the counter; a read that fails fails
// the test.
EntryRecord Line(const RecordFile& file, int64_t i) {
  EntryRecord record;
  const Status read = file.ReadRecord(i, &record);
  // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
  EXPECT_TRUE(read.ok()) << read.Describe();
  return record;
}

int Counter(const RecordFile& file) {
  // Starts at a value no test expects, so that a read that reports success without storing a count
  // does not pass for 0.
  int count = -1;
  const Status read = file.ReadDeletedCount(&count);
  EXPECT_TRUE(read.ok()) << read.Describe();
  return count;
}

// A record file in a temporary folder, opened as a run opens it.
class RecordFileTest : public ::testing::Test {
 protected:
  // Writes the lines, each followed by CR LF, then `tail` as it stands.
  RecordFile& Open(const Settings& s, const std::vector<std::string>& lines,
                   const std::string& tail = "") {
    {
      // The stream lives in its own block so that its bytes are flushed and the file closed before
      // the RecordFile opens it. Binary mode keeps each line end exactly CR LF.
      std::ofstream out(path_, std::ios::binary);
      for (const std::string& line : lines) out << line << "\r\n";
      out << tail;
    }
    // Replaces the file of an earlier call, so a reference returned by that call is no longer
    // valid.
    file_ = std::make_unique<RecordFile>(path_, RecordLayout::From(s));
    // Not Open, which cuts off an incomplete last line: the tests with a tail need it still there
    // to read.
    EXPECT_TRUE(file_->OpenAsItIs(true).ok());
    return *file_;
  }

  // Reads through a stream of its own, so it shows what has reached the file and not what the
  // RecordFile remembers.
  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The order of these members matters: path_ is built from dir_, and file_, declared last, is
  // destroyed before the folder object.
  testing::TempFolder dir_{"records"};
  std::string path_ = dir_.File("dir.dat");
  std::unique_ptr<RecordFile> file_;
};

TEST_F(RecordFileTest, ReadsLinesByNumberAndNothingPastTheEnd) {
  Settings s = MakeSettings({8, 5, 4, 3});
  RecordLayout layout = RecordLayout::From(s);
  std::string header = BuildHeaderLine(s, layout, March5(14, 7));
  std::string ann = std::string("Ann\x01    Oslo\x01") + "x\x01  " + "p\x01 ";
  std::string bob = std::string("\x01ob\x01    Rome\x01") + "y\x01  " + "q\x01 ";
  RecordFile& file = Open(s, {header, ann, bob});
  EXPECT_EQ(Line(file, 0).Text(), header);
  EXPECT_EQ(Line(file, 1).Text(), ann);
  EXPECT_EQ(Line(file, 2).Text(), bob);
  EXPECT_FALSE(Line(file, 2).IsLive());
  for (int64_t past : {int64_t{3}, int64_t{1000}}) {
    EntryRecord none = Line(file, past);
    EXPECT_EQ(none.Text(), "");
    EXPECT_TRUE(none.IsLive());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(none.GetField(layout, i), "");
  }
}

// The tail is 10 bytes without a line end. Slot 1 covers bytes 8 to 12, so only "Os" is left of
// it, and slot 2 would start at 13, past the end.
TEST_F(RecordFileTest, DamagedLastLineGivesFieldsClippedAtItsEnd) {
  Settings s = MakeSettings({8, 5, 4, 3});
  RecordLayout layout = RecordLayout::From(s);
  RecordFile& file = Open(s, {BuildHeaderLine(s, layout, March5(1, 2))}, "Ann\x01    Os");
  EntryRecord last = Line(file, 1);
  EXPECT_EQ(last.Text(), "Ann\x01    Os");
  EXPECT_EQ(last.GetField(layout, 0), "Ann");
  EXPECT_EQ(last.GetField(layout, 1), "Os");
  EXPECT_EQ(last.GetField(layout, 2), "");
}

TEST_F(RecordFileTest, ABatchStoresTheCounterInPlace) {
  Settings s = MakeSettings({8, 5, 4, 3});
  RecordLayout layout = RecordLayout::From(s);
  std::string header = BuildHeaderLine(s, layout, March5(14, 7));
  RecordFile& file = Open(s, {header});
  EXPECT_EQ(Counter(file), 0);

  RecordFile::Batch batch(file);
  ASSERT_TRUE(batch.StoreDeletedCount(12).ok());
  // The three bytes "12\x01" cover "0\x01\x01"; the space after them is the header's own.
  EXPECT_EQ(Bytes().substr(0, 4), "12\x01 ");
  EXPECT_EQ(Counter(file), 12);

  // A shorter number leaves the old bytes behind its mark.
  ASSERT_TRUE(batch.StoreDeletedCount(7).ok());
  EXPECT_EQ(Bytes().substr(0, 3), "7\x01\x01");
  EXPECT_EQ(Bytes().substr(3), header.substr(3) + "\r\n");
  EXPECT_EQ(Counter(file), 7);

  ASSERT_TRUE(batch.StoreDeletedCount(1234567).ok());
  // Seven digits and the mark fill the 8-byte slot exactly, without reaching the next field.
  EXPECT_EQ(Bytes().substr(0, 8), "1234567\x01");
  EXPECT_EQ(Counter(file), 1234567);

  // More than the slot holds is stored as the most it holds.
  ASSERT_TRUE(batch.StoreDeletedCount(kCounterMax + 5).ok());
  EXPECT_EQ(Bytes().substr(0, 8), "9999999\x01");

  ASSERT_TRUE(batch.StoreDeletedCount(-3).ok());
  // The upper limit has no counterpart below zero: a negative number is written with its sign.
  EXPECT_EQ(Bytes().substr(0, 3), "-3\x01");
  EXPECT_EQ(Bytes().size(), header.size() + 2);
  EXPECT_TRUE(batch.Commit().ok());
}

// The type a signal handler may write. It is global because the handler, a lambda used as a plain
// function pointer, can capture nothing.
volatile sig_atomic_t termArrived = 0;

// A batch's writes and their sync are not cut apart by the signals a web
// server sends when its client goes: they arrive once the batch ends.
TEST_F(RecordFileTest, ABatchHoldsTheServersSignalsOffUntilItEnds) {
  Settings s = MakeSettings({8, 5, 4, 3});
  RecordLayout layout = RecordLayout::From(s);
  std::string ann = std::string("Ann\x01    Oslo\x01") + "x\x01  " + "p\x01 ";
  RecordFile& file = Open(s, {BuildHeaderLine(s, layout, March5(14, 7)), ann});
  struct sigaction counting {};
  struct sigaction before {};
  counting.sa_handler = [](int) { termArrived = 1; };
  ASSERT_EQ(sigaction(SIGTERM, &counting, &before), 0);
  termArrived = 0;
  {
    RecordFile::Batch batch(file);
    // If the signal were not held off, the handler would run before raise returned, and the next
    // check would see 1.
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(termArrived, 0) << "the signal came inside the batch";
    ASSERT_TRUE(batch.MarkDeleted(1).ok());
    ASSERT_TRUE(batch.StoreDeletedCount(1).ok());
    ASSERT_TRUE(batch.Commit().ok());
    // Commit does not let the signal through; the end of the batch's scope does.
    EXPECT_EQ(termArrived, 0);
  }
  EXPECT_EQ(termArrived, 1) << "the signal held off never came";
  // Puts the former handling back, so that later tests in this process do not run with this
  // handler.
  ASSERT_EQ(sigaction(SIGTERM, &before, nullptr), 0);
  EXPECT_FALSE(Line(file, 1).IsLive());
}

TEST_F(RecordFileTest, DeletedCounterOfADamagedHeaderReadsItsLeadingDigits) {
  Settings s = MakeSettings({8, 5, 4, 3});
  struct Case {
    std::string head;
    int count;
  };
  const Case cases[] = {
      {"42\x01\x01    ", 42},
      {"\x01"
       "5\x01     ",
       0},
      {" \x01      ", 0},
      {"9x\x01     ", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    std::string header = c.head + std::string(20 - c.head.size(), ' ');
    // Each case opens a new RecordFile, so no count remembered from the case before can answer.
    // Digits behind a mark or a space do not count, and reading stops at the first byte that is
    // not a digit.
    EXPECT_EQ(Counter(Open(s, {header})), c.count);
  }
}

TEST_F(RecordFileTest, EachWriteTouchesOnlyItsBytes) {
  Settings s = MakeSettings({8, 5, 4, 3});
  RecordLayout layout = RecordLayout::From(s);
  std::string header = BuildHeaderLine(s, layout, March5(14, 7));
  std::string ann = std::string("Ann\x01    Oslo\x01") + "x\x01  " + "p\x01 ";
  std::string bob = std::string("Bob\x01    Rome\x01") + "y\x01  " + "q\x01 ";
  std::string cy = std::string("Cy\x01     Bonn\x01") + "z\x01  " + "r\x01 ";
  RecordFile& file = Open(s, {header, ann});
  ASSERT_TRUE(file.AddLine(bob).ok());
  EXPECT_EQ(Bytes(), header + "\r\n" + ann + "\r\n" + bob + "\r\n");
  EXPECT_EQ(Line(file, 2).Text(), bob);
  // The 2 stands for the header and the one entry present at opening.
  EXPECT_EQ(file.LineCount(), 2);  // an appended line is not counted in this run

  // The mark over the first byte, and the counter raised.
  ASSERT_TRUE(file.DeleteLine(1).ok());
  std::string counted = header;
  counted.replace(0, 2, "1\x01");
  EXPECT_EQ(Bytes(), counted + "\r\n\x01" + ann.substr(1) + "\r\n" + bob + "\r\n");

  // The W bytes of the line; its line end stays, and no journal is left.
  ASSERT_TRUE(file.ReplaceLine(2, cy).ok());
  EXPECT_EQ(Bytes(), counted + "\r\n\x01" + ann.substr(1) + "\r\n" + cy + "\r\n");
  EXPECT_FALSE(std::ifstream(file.JournalPath()).good());

  // A batch's mark leaves the counter to the batch.
  {
    RecordFile::Batch batch(file);
    // The counter stays at 1 although two lines are now marked: code that marks lines in a batch
    // must store the new count itself, while DeleteLine raises it on its own.
    ASSERT_TRUE(batch.MarkDeleted(2).ok());
    ASSERT_TRUE(batch.Commit().ok());
  }
  EXPECT_EQ(Bytes(), counted + "\r\n\x01" + ann.substr(1) + "\r\n\x01" + cy.substr(1) + "\r\n");
}

TEST_F(RecordFileTest, LineReaderGivesEachLineAsReadRecordDoes) {
  Settings s = MakeSettings({8, 5, 4, 3});
  RecordLayout layout = RecordLayout::From(s);
  std::string header = BuildHeaderLine(s, layout, March5(14, 7));
  std::string ann = std::string("Ann\x01    Oslo\x01") + "x\x01  " + "p\x01 ";
  std::string bob = std::string("\x01ob\x01    Rome\x01") + "y\x01  " + "q\x01 ";
  RecordFile& file = Open(s, {header, ann, bob}, "Cy\x01");
  // In any order, twice, before the file and past its end, next to lines
  // of the file.
  const std::vector<std::vector<int32_t>> asked = {
      {0, 1, 2, 3}, {3, 1, 1, 0}, {-1, 0, 1}, {2, -7, 4, 1, 1000}};
  for (const std::vector<int32_t>& lines : asked) {
    LineReader reader(file, lines);
    for (int32_t i : lines) {
      SCOPED_TRACE(i);
      EXPECT_EQ(reader.Line(i), Line(file, i).Text());
    }
  }
}

TEST_F(RecordFileTest, ScanCutsEveryLineLongerThanTheLongest) {
  Settings s = MakeSettings({8, 5, 4, 3});
  RecordLayout layout = RecordLayout::From(s);
  std::string header = BuildHeaderLine(s, layout, March5(14, 7));
  const std::string longLine(100, 'x');
  RecordFile& file = Open(s, {header, "short", longLine, "tail\r"}, "end without a line end");
  // Lines end at their line feed here, not at a fixed width. What exceeds 10 bytes is skipped up
  // to the line end and does not come back as another line. Of "tail\r\r\n" only one CR belongs to
  // the line end, so the other stays.
  const std::vector<std::string> expected = {header.substr(0, 10), "short", longLine.substr(0, 10),
                                             "tail\r", "end withou"};
  // Whether a line's end is in the buffer already or not.
  for (size_t bufferSize : {size_t{4}, size_t{11}, kScanBlockBytes}) {
    SCOPED_TRACE(bufferSize);
    LineScanner scanner(file, 0, 10, bufferSize);
    std::vector<std::string> lines;
    std::string_view line;
    while (scanner.Next(line)) lines.emplace_back(line);
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace webdir
