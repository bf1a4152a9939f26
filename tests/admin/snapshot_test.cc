// The writing commands plan under the shared lock and write under the
// exclusive lock only when the record file is as they planned on: a run
// that changed the file between the two (an add, a delete in place, a
// compaction that moves the lines) makes them plan again, so that import
// stores no name a live entry bears and delete and passwd write the entry
// they were given. Run in-process over a record file in memory, whose
// version tells every change.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "admin/commands.h"
#include "store/memory_files.h"
#include "support/fixtures.h"
#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

constexpr const char* kRecords = "/memory/records.dat";

// The memory file system, which runs `between` when the record file is
// opened the second time: after the plan, before the exclusive lock.
class ChangedBetween : public FileSystem {
 public:
  ChangedBetween(MemoryFileSystem& inner, std::string records, std::function<void()> between)
      : inner_(inner), records_(std::move(records)), between_(std::move(between)) {}
  int Opens() const { return opens_; }

  Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) override {
    if (path == records_ && ++opens_ == 2 && between_) between_();
    return inner_.OpenOrCreate(path, file);
  }
  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override {
    return inner_.CreateTruncated(path, mode, file);
  }
  Status ResolvePath(const std::string& path, std::string* resolved) override {
    return inner_.ResolvePath(path, resolved);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }
  Status Remove(const std::string& path) override { return inner_.Remove(path); }
  Status SyncFolderOf(const std::string& path) override { return inner_.SyncFolderOf(path); }
  Status ReadNote(const std::string& path, std::string* text) override {
    return inner_.ReadNote(path, text);
  }
  Status WriteNote(const std::string& path, std::string_view text) override {
    return inner_.WriteNote(path, text);
  }
  bool NonRegularAt(const std::string& path) override { return inner_.NonRegularAt(path); }

 private:
  MemoryFileSystem& inner_;
  std::string records_;
  std::function<void()> between_;
  int opens_ = 0;
};

std::string Line(const std::string& name) { return RecordLine(kMemberWidths, {name}); }

std::string Deleted(std::string line) {
  line[0] = '\x01';
  return line;
}

struct Case {
  std::string name;
  std::string between;  // the file as another run leaves it between the plan and the write
  std::vector<std::string> added;
};

TEST(ImportPlan, IsMadeAgainWhenTheFileChangedBeforeTheExclusiveLock) {
  const std::string header = RecordLine(kMemberWidths, {"0"});
  const std::string before = header + Line("Bob");
  const Case cases[] = {
      {"unchanged", "", {"Bob-1", "Bob-2"}},
      {"an add of the name planned", before + Line("Bob-1"), {"Bob-2", "Bob-3"}},
      {"a delete in place", "1\x01" + header.substr(2) + Deleted(Line("Bob")), {"Bob", "Bob-1"}},
  };
  TempFolder folder("webdir-import-plan");
  SettingsFile s = MemberSite();
  s.recordFile = kRecords;
  s.dateFormat = 0;  // no time stamp: the lines do not depend on the clock
  WriteFile(folder.File("site.ini"), s.Text());
  WriteFile(folder.File("in.csv"), "Name\r\nBob\r\nBob\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem memory;
    memory.Put(kRecords, before);
    ChangedBetween files(memory, kRecords, [&] {
      if (!c.between.empty()) memory.Put(kRecords, c.between);
    });
    std::ostringstream out;
    std::ostringstream err;
    admin::Console console{out, err, nullptr};
    const admin::Context context{console, files, [] { return ClockAt(2024, 6, 15, 10, 30); }};
    const Status imported =
        admin::Import(context, {folder.File("site.ini"), folder.File("in.csv"), false});
    ASSERT_TRUE(imported.ok()) << imported.Describe() << err.str();
    EXPECT_EQ(files.Opens(), 2) << "planned under one lock, written under the other";
    std::string expected = c.between.empty() ? before : c.between;
    for (const std::string& name : c.added) expected += Line(name);
    EXPECT_EQ(memory.Bytes(kRecords), expected);
    EXPECT_NE(out.str().find("added 2 entries"), std::string::npos) << out.str();
  }
}

// Between the lookup and the write a compaction takes the deleted line
// away: Bob moves from line 2 to line 1, and Cy takes line 2.
TEST(DeleteAndPasswd, WriteTheEntryNamedWhenACompactionMovedIt) {
  const std::string header = RecordLine(kMemberWidths, {"0"});
  const std::string before = "1\x01" + header.substr(2) + Deleted(Line("Old")) + Line("Bob");
  const std::string compacted = header + Line("Bob") + Line("Cy");
  TempFolder folder("webdir-snapshot");
  // These commands want a record file that is there; the one they open is
  // the one in memory at the same path.
  const std::string records = folder.File("records.dat");
  WriteFile(records, "");
  SettingsFile s = MemberSite();
  s.recordFile = records;
  s.dateFormat = 0;
  WriteFile(folder.File("site.ini"), s.Text());
  struct Run {
    std::string name;
    std::function<Status(const admin::Context&)> command;
    std::string after;
  };
  std::string withPassword = RecordText(kMemberWidths, {"Bob", "", "", "", "", "", "tulip7"});
  const Run runs[] = {
      {"delete",
       [&](const admin::Context& context) {
         return admin::Delete(context, {folder.File("site.ini"), {"Bob"}, {}, true});
       },
       header + Deleted(Line("Bob")) + Line("Cy")},
      {"passwd",
       [&](const admin::Context& context) {
         return admin::Passwd(context, {folder.File("site.ini"), "Bob"});
       },
       header + withPassword + "\r\n" + Line("Cy")},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    MemoryFileSystem memory;
    memory.Put(records, before);
    ChangedBetween files(memory, records, [&] { memory.Put(records, compacted); });
    std::ostringstream out;
    std::ostringstream err;
    admin::Console console{out, err, [](std::string_view) { return std::string("tulip7"); }};
    const admin::Context context{console, files, [] { return ClockAt(2024, 6, 15, 10, 30); }};
    const Status done = run.command(context);
    ASSERT_TRUE(done.ok()) << done.Describe() << err.str();
    EXPECT_EQ(files.Opens(), 2) << "looked up under one lock, written under the other";
    // The counter of a delete is a hint the comparison leaves out.
    EXPECT_EQ(memory.Bytes(records).substr(8), run.after.substr(8));
  }
}

}  // namespace
}  // namespace webdir::testing
