// The record file over a file system that fails its reads on purpose, in
// memory: every read pattern says where it stopped and hands out only lines
// it read; an opening never makes anew or cuts what it could not read; a
// compaction stopped by a read names the read and leaves the file as it
// was; an expiry pass stopped by a read is not noted as done, so the next
// run passes again.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/line_reader.h"
#include "store/memory_files.h"
#include "store/purge.h"
#include "store/record_file.h"
#include "support/fault_files.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

using testing::faults::FaultPlan;
using testing::faults::FaultyFileSystem;
using testing::faults::Op;

// Wide lines, so that a thousand of them take three blocks of a scan.
constexpr std::array<uint16_t, 5> kWidths = {200, 200, 200, 20, 8};
constexpr size_t kLineSize = 200 + 200 + 200 + 20 + 8 + 2;
constexpr int kEntries = 1000;
const std::string kPath = "/site/records.dat";

Settings MakeSettings() { return testing::FiveFieldSettings(kPath, kWidths, 1000000); }

std::tm Today() { return testing::CalendarTime(2024, 1, 5, 12); }

std::string Line(const std::vector<std::string>& fields) {
  return testing::RecordLine(kWidths, fields);
}

std::string Header(int counter) {
  return Line({std::to_string(counter) + '\x01', "0", "0", "01/01/2020", "0"});
}

// Entry k: every third one old enough to expire, every seventh deleted.
bool Old(int k) { return k % 3 == 0; }
bool Deleted(int k) { return k % 7 == 0; }
std::string Entry(int k) {
  std::string line = Line({"Member " + std::to_string(k), "m@example.org", "a comment",
                           Old(k) ? "11/01/2023" : "01/02/2024", "pw"});
  if (Deleted(k)) line[0] = '\x01';
  return line;
}

std::string Members(int counter = 0) {
  std::string bytes = Header(counter);
  for (int k = 1; k <= kEntries; ++k) bytes += Entry(k);
  return bytes;
}

// The text of line i of `bytes` as a read of it gives it.
std::string TextOf(const std::string& bytes, size_t i) {
  return bytes.substr(i * kLineSize, kLineSize - 2);
}

// One record file in memory, opened by a run whose reads fail from the
// `failAt`th read after the opening on (none when 0).
class FaultyRecords {
 public:
  FaultyRecords(std::string bytes, int failAt) {
    memory_.Put(kPath, std::move(bytes));
    if (failAt > 0) {
      // How many reads the opening makes, counted on a copy.
      MemoryFileSystem copy;
      copy.Put(kPath, memory_.Bytes(kPath));
      FaultyFileSystem counter(FaultPlan{.watched = {Op::Read}}, copy);
      RecordFile counted(kPath, RecordLayout::From(settings_), counter);
      (void)counted.Open(settings_, true, Today());
      plan_.failAt = counter.Counted() + failAt;
    }
    faulty_.emplace(plan_, memory_);
    file_.emplace(kPath, RecordLayout::From(settings_), *faulty_);
    opened_ = file_->Open(settings_, true, Today());
  }

  RecordFile& File() { return *file_; }
  const OpenResult& Opened() const { return opened_; }
  MemoryFileSystem& Memory() { return memory_; }
  const Settings& Site() const { return settings_; }
  // Whether the run's reads reached the failure.
  bool Failed() const { return faulty_->Triggered(); }

 private:
  Settings settings_ = MakeSettings();
  MemoryFileSystem memory_;
  FaultPlan plan_{.watched = {Op::Read}, .persistent = true};
  std::optional<FaultyFileSystem> faulty_;
  std::optional<RecordFile> file_;
  OpenResult opened_;
};

void ExpectTheInjectedRead(const Status& status) {
  EXPECT_EQ(status.kind(), Status::Kind::IoError) << status.Describe();
  EXPECT_EQ(status.step(), Status::Step::Read);
  EXPECT_EQ(status.error(), EIO);
  EXPECT_EQ(status.path(), kPath);
}

// Each read pattern, failing at its first, second and third read: what it
// hands out is the file's own lines, in order, fewer than all, and the
// failure comes back; without a failure it hands out every line.
TEST(RecordFileFaults, EveryReadSaysWhereItStoppedAndHandsOutOnlyLinesItRead) {
  using Pattern = std::function<Status(const RecordFile&, std::vector<std::string>*)>;
  const struct {
    const char* what;
    Pattern read;
  } patterns[] = {
      {"lines by offset",
       [](const RecordFile& file, std::vector<std::string>* lines) {
         return file.VisitLinesByOffset(1, [&](int64_t, std::string_view line) {
           lines->emplace_back(line);
           return true;
         });
       }},
      {"blocks of lines",
       [](const RecordFile& file, std::vector<std::string>* lines) {
         return file.VisitLineBlocks(1, [&](int64_t, const char* bytes, size_t size) {
           for (size_t at = 0; at < size; at += kLineSize) {
             lines->emplace_back(bytes + at, kLineSize - 2);
           }
           return true;
         });
       }},
      {"the scan by line ends",
       [](const RecordFile& file, std::vector<std::string>* lines) {
         LineScanner scanner = file.ScanFrom(1);
         std::string_view line;
         while (scanner.Next(line)) lines->emplace_back(line);
         return scanner.status();
       }},
      {"lines by number",
       [](const RecordFile& file, std::vector<std::string>* lines) {
         std::vector<int32_t> wanted;
         for (int32_t i = 1; i <= kEntries; ++i) wanted.push_back(i);
         LineReader reader(file, wanted);
         for (int32_t i : wanted) {
           if (std::string_view line = reader.Line(i); !line.empty()) lines->emplace_back(line);
         }
         return reader.status();
       }},
      {"one line after another",
       [](const RecordFile& file, std::vector<std::string>* lines) {
         for (int i = 1; i <= kEntries; ++i) {
           EntryRecord record;
           if (Status read = file.ReadRecord(i, &record); !read.ok()) {
             EXPECT_EQ(record.Text(), "") << "a failed read handed out a line";
             return read;
           }
           lines->push_back(record.Text());
         }
         return Status();
       }},
  };
  const std::string bytes = Members();
  for (const auto& pattern : patterns) {
    for (int failAt : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(pattern.what) + ", failing read " + std::to_string(failAt));
      FaultyRecords records(bytes, failAt);
      ASSERT_FALSE(records.Opened().endMessage);
      std::vector<std::string> lines;
      const Status status = pattern.read(records.File(), &lines);
      if (failAt == 0) {
        EXPECT_TRUE(status.ok()) << status.Describe();
        EXPECT_EQ(lines.size(), static_cast<size_t>(kEntries));
      } else {
        ExpectTheInjectedRead(status);
        EXPECT_LT(lines.size(), static_cast<size_t>(kEntries));
      }
      // The scan by line ends hands out the bytes before a failed read as a
      // last, short line; every other line is the file's.
      for (size_t k = 0; k < lines.size(); ++k) {
        const std::string expected = TextOf(bytes, k + 1);
        if (k + 1 == lines.size() && failAt > 0 && lines[k].size() < expected.size()) {
          EXPECT_EQ(lines[k], expected.substr(0, lines[k].size()));
        } else {
          ASSERT_EQ(lines[k], expected) << "line " << k + 1;
        }
      }
    }
  }
}

TEST(RecordFileFaults, TheLiveLinesAndTheCounterSayWhenTheyCannotBeRead) {
  FaultyRecords records(Members(5), 2);
  ASSERT_FALSE(records.Opened().endMessage);
  std::vector<int32_t> live;
  ExpectTheInjectedRead(records.File().AppendLiveLines(live));
  ASSERT_FALSE(live.empty());
  EXPECT_LT(live.size(), static_cast<size_t>(kEntries));
  for (size_t k = 0; k < live.size(); ++k) EXPECT_FALSE(Deleted(live[k])) << live[k];

  // The counter the opening read is known; once a write forgets it, it is
  // read again, and that read fails too.
  int count = -1;
  ASSERT_TRUE(records.File().ReadDeletedCount(&count).ok());
  EXPECT_EQ(count, 5);
  RecordFile::Batch batch(records.File());
  ASSERT_TRUE(batch.StoreDeletedCount(6).ok());
  ExpectTheInjectedRead(records.File().ReadDeletedCount(&count));
  EXPECT_EQ(count, 0);
}

// Bytes the opening cannot read are never taken for a line cut off: a
// short file is not made anew and a tail is not cut away; the run cannot
// open the file and it stays as it was.
TEST(RecordFileFaults, AnOpeningNeverRepairsWhatItCouldNotRead) {
  const std::string header = Header(0);
  const std::string whole = header + Entry(1) + Entry(2);
  const std::string tornTail = whole + Entry(3).substr(0, 40);
  const struct {
    const char* what;
    std::string bytes;
    int failAt;  // the opening's own read that fails, from 1; 0 none
    std::optional<FileMessage> message;
    std::string after;
  } cases[] = {
      {"a short file, read", header.substr(0, 30), 0, FileMessage::Created, ""},
      {"a short file, unread", header.substr(0, 30), 1, FileMessage::CannotOpen,
       header.substr(0, 30)},
      {"a tail cut off, read", tornTail, 0, std::nullopt, whole},
      {"a tail cut off, unread", tornTail, 1, FileMessage::CannotOpen, tornTail},
      {"a tail cut off, the lines before it unread", tornTail, 2, FileMessage::CannotOpen,
       tornTail},
      {"a header line that does not start with a digit, unread", std::string("x") + whole.substr(1),
       1, FileMessage::CannotOpen, std::string("x") + whole.substr(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem memory;
    memory.Put(kPath, c.bytes);
    FaultyFileSystem faulty(
        FaultPlan{.watched = {Op::Read}, .failAt = c.failAt, .persistent = true}, memory);
    RecordFile file(kPath, RecordLayout::From(MakeSettings()), faulty);
    const OpenResult opened = file.Open(MakeSettings(), true, Today());
    EXPECT_EQ(opened.endMessage, c.message);
    if (c.failAt > 0) {
      ExpectTheInjectedRead(opened.status);
      EXPECT_EQ(memory.Bytes(kPath), c.after);
    } else if (c.message == FileMessage::Created) {
      EXPECT_EQ(memory.Bytes(kPath).size(), kLineSize);
    } else {
      EXPECT_EQ(memory.Bytes(kPath), c.after);
      EXPECT_NE(opened.repairs, "");
    }
  }
}

// A compaction whose Nth read fails, for N = 1, 2, ... until one gets
// through: each failure is the read's (not a file out of shape), the file
// stays as it was and no new file is left beside it.
TEST(RecordFileFaults, ACompactionStoppedByAReadNamesItAndLeavesTheFile) {
  const std::string bytes = Members(1);
  std::string compacted = "0\x01" + Header(1).substr(2);
  for (int k = 1; k <= kEntries; ++k) {
    if (!Deleted(k)) compacted += Entry(k);
  }
  bool done = false;
  for (int failAt = 1; !done && failAt < 50; ++failAt) {
    SCOPED_TRACE(failAt);
    FaultyRecords records(bytes, failAt);
    ASSERT_FALSE(records.Opened().endMessage);
    RecordFile::Batch batch(records.File());
    const Status status = batch.Compact();
    done = !records.Failed();
    if (done) {
      ASSERT_TRUE(status.ok()) << status.Describe();
      EXPECT_TRUE(records.Memory().Bytes(kPath) == compacted);
    } else {
      ExpectTheInjectedRead(status);
      EXPECT_TRUE(records.Memory().Bytes(kPath) == bytes);
    }
    EXPECT_FALSE(records.Memory().Has("/site/.records.dat.compact"));
  }
  EXPECT_TRUE(done) << "no compaction got through";
}

// An expiry pass whose Nth read fails keeps the marks it made, counts them,
// and writes no note of a whole pass: the next run passes again and marks
// the rest, so that every old entry goes, as after a pass without a fault.
TEST(RecordFileFaults, AnExpiryPassStoppedByAReadIsMadeAgainByTheNextRun) {
  const std::string bytes = Members();
  std::string expired = bytes;
  int marked = 0;
  for (int k = 1; k <= kEntries; ++k) {
    if (Old(k) && !Deleted(k)) {
      expired[static_cast<size_t>(k) * kLineSize] = '\x01';
      ++marked;
    }
  }
  expired.replace(0, std::to_string(marked).size() + 1, std::to_string(marked) + '\x01');
  const std::string notePath = "/site/.records.dat.note";
  bool done = false;
  for (int failAt = 1; !done && failAt < 50; ++failAt) {
    SCOPED_TRACE(failAt);
    FaultyRecords records(bytes, failAt);
    ASSERT_FALSE(records.Opened().endMessage);
    const PurgeReport report = PurgeExpired(records.File(), records.Site(), Today());
    done = !records.Failed();
    if (done) {
      ASSERT_TRUE(report.status.ok()) << report.status.Describe();
    } else {
      ExpectTheInjectedRead(report.status);
      EXPECT_FALSE(records.Memory().Has(notePath)) << "a pass cut short was noted as whole";
      // The next run, whose reads work.
      RecordFile next(kPath, RecordLayout::From(records.Site()), records.Memory());
      ASSERT_FALSE(next.Open(records.Site(), true, Today()).endMessage);
      ASSERT_TRUE(PurgeDue(next, records.Site(), Today()));
      ASSERT_TRUE(PurgeExpired(next, records.Site(), Today()).status.ok());
    }
    EXPECT_TRUE(records.Memory().Bytes(kPath) == expired);
    EXPECT_TRUE(records.Memory().Has(notePath));
  }
  EXPECT_TRUE(done) << "no pass got through";
}

}  // namespace
}  // namespace webdir
