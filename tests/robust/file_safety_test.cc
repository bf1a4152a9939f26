// What the program does to the record file and the files around it when
// the file is not what a plain run expects: a record path that is a link,
// a link planted where the compaction writes its new file, a file or a
// folder that may not be written, a FIFO, a socket, a device or a link
// where it keeps its journal or its note, a line end inside a line, a
// record width too narrow for the header's counter, and a settings file
// whose width no longer fits the file. Each runs the built program (WEBDIR_TEST_PROGRAM
// runs another build) and checks the files byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/cgi_run.h"
#include "support/member_site.h"
#include "support/process.h"

namespace webdir::testing {
namespace {

using namespace members;
namespace fs = std::filesystem;

// ---- Compaction --------------------------------------------------------------

// Ann, Bob (deleted and counted) and Carl; with the threshold at 1 any
// request compacts it at start-up.
std::string OneDeleted() {
  const std::string stamp = StampNow();
  std::string bob = Line({"Bob", "bob@example.org", "second", stamp, "pw"});
  bob[0] = '\x01';
  return Header(1) + Line({"Ann Lee", "ann@example.org", "first", stamp, "pw"}) + bob +
         Line({"Carl", "carl@example.org", "third", stamp, "pw"});
}

// The same compacted: the counter written as 0 over its first bytes, Bob's
// line gone.
std::string OneDeletedCompacted() {
  const std::string before = OneDeleted();
  std::string after = before.substr(0, kLineSize) + before.substr(kLineSize, kLineSize) +
                      before.substr(3 * kLineSize, kLineSize);
  after.replace(0, 2, std::string("0\x01"));
  return after;
}

// Entries expire after a hundred years (none of these does), and the file
// is compacted at one deleted line.
const SettingsFile kCompactAtOne = Settings(36500, 1);

// The names in `folder` but `keep` and the note of the expiry pass.
std::vector<std::string> Others(const std::string& folder, const std::vector<std::string>& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == ".records.dat.note") continue;
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(name);
  }
  return names;
}

// A display, its stderr kept.
struct Logged {
  Ran ran;
  std::string log;
};
Logged Display(const Installation& site) {
  Launch launch = site.LaunchFor(CgiRequest::Get("act=display"));
  launch.logFile = site.Root() + "/stderr.log";
  fs::remove(launch.logFile);
  Logged logged;
  logged.ran = Run(launch, "", std::chrono::seconds(20));
  logged.log = ReadFile(launch.logFile);
  return logged;
}

void ExpectServed(const Logged& run) {
  EXPECT_EQ(run.ran.exit.Status(), 0) << run.ran.output;
  EXPECT_FALSE(Contains(run.ran.output, kDamaged)) << run.ran.output;
  EXPECT_TRUE(EndsWith(run.ran.output, kFrameEnd)) << run.ran.output;
  // The two live entries are listed.
  EXPECT_TRUE(Contains(run.ran.output, "ann@example.org")) << run.ran.output;
  EXPECT_TRUE(Contains(run.ran.output, "carl@example.org")) << run.ran.output;
}

TEST(Compaction, RecordPathThatIsALinkStaysALinkToTheCompactedFile) {
  struct Case {
    const char* what;
    bool relative;
  };
  for (const Case& c : {Case{"absolute link", false}, Case{"relative link", true}}) {
    SCOPED_TRACE(c.what);
    Installation site(kCompactAtOne);
    const std::string realFolder = site.Root() + "/real";
    fs::create_directories(realFolder);
    const std::string real = realFolder + "/records.dat";
    WriteFile(real, OneDeleted());
    const std::string target = c.relative ? "../real/records.dat" : real;
    fs::create_symlink(target, site.RecordsPath());

    Logged run = Display(site);
    ExpectServed(run);
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(site.RecordsPath())))
        << "the record path is no link any more";
    EXPECT_EQ(fs::read_symlink(site.RecordsPath()).string(), target);
    EXPECT_EQ(ReadFile(real), OneDeletedCompacted()) << "the real file was not compacted";
    EXPECT_EQ(Others(realFolder, {"records.dat"}), std::vector<std::string>{});
    EXPECT_EQ(Others(site.Root() + "/data", {"records.dat"}), std::vector<std::string>{});
  }
}

TEST(Compaction, LinkPlantedAtItsNewFileIsRemovedNotFollowed) {
  struct Case {
    const char* what;
    bool victimExists;
  };
  for (const Case& c : {Case{"link to a file of someone else's", true},
                        Case{"link to a path where nothing is", false}}) {
    SCOPED_TRACE(c.what);
    Installation site(kCompactAtOne);
    site.WriteRecords(OneDeleted());
    const std::string victim = site.Root() + "/victim.txt";
    if (c.victimExists) WriteFile(victim, "not the program's to write\n");
    const std::string sibling = site.Root() + "/data/.records.dat.compact";
    fs::create_symlink(victim, sibling);

    Logged run = Display(site);
    ExpectServed(run);
    EXPECT_EQ(site.ReadRecords(), OneDeletedCompacted());
    if (c.victimExists) {
      EXPECT_EQ(ReadFile(victim), "not the program's to write\n") << "the link was followed";
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "the link was followed";
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(sibling))) << "something is left at the link";
  }
}

TEST(Compaction, FileWithoutWriteBitsIsNeverCompactedEvenByRoot) {
  struct Case {
    fs::perms mode;
    bool compacted;
  };
  using P = fs::perms;
  const Case cases[] = {
      {P::owner_read | P::group_read | P::others_read, false},                  // 0444
      {P::owner_read, false},                                                   // 0400
      {P::owner_read | P::group_read, false},                                   // 0440
      {P::owner_read | P::owner_write, true},                                   // 0600
      {P::owner_read | P::owner_write | P::group_read | P::others_read, true},  // 0644
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<unsigned>(c.mode)));
    Installation site(kCompactAtOne);
    site.WriteRecords(OneDeleted());
    fs::permissions(site.RecordsPath(), c.mode);

    Logged run = Display(site);
    ExpectServed(run);
    EXPECT_EQ(site.ReadRecords(), c.compacted ? OneDeletedCompacted() : OneDeleted());
    EXPECT_EQ(fs::status(site.RecordsPath()).permissions(), c.mode) << "the mode changed";
    EXPECT_EQ(Others(site.Root() + "/data", {"records.dat"}), std::vector<std::string>{});
  }
}

// Makes a folder unwritable for this process and undoes it on destruction:
// by its mode when not root, by the immutable attribute as root (which
// permission bits do not stop).
class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      works_ = ::chmod(path_.c_str(), 0555) == 0;
      undo_ = [this] { ::chmod(path_.c_str(), 0755); };
    } else if (SetImmutable(true)) {
      undo_ = [this] { SetImmutable(false); };
      works_ = true;
    }
    // It works when a file can no longer be made there.
    const std::string probe = path_ + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      works_ = false;
    }
  }
  ~UnwritableFolder() {
    if (undo_) undo_();
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  bool Works() const { return works_; }

 private:
  bool SetImmutable(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::string path_;
  std::function<void()> undo_;
  bool works_ = false;
};

TEST(Compaction, FolderThatCannotBeWrittenSkipsItWithADiagnosticLine) {
  Installation site(kCompactAtOne);
  site.WriteRecords(OneDeleted());
  Logged run;
  {
    UnwritableFolder folder(site.Root() + "/data");
    if (!folder.Works()) GTEST_SKIP() << "no way to make a folder unwritable here";
    run = Display(site);
  }
  ExpectServed(run);
  EXPECT_EQ(site.ReadRecords(), OneDeleted()) << "the file changed";
  EXPECT_TRUE(Contains(run.log, "dir.cgi: the record file could not be compacted")) << run.log;
  EXPECT_EQ(Others(site.Root() + "/data", {"records.dat"}), std::vector<std::string>{});
  // Once the folder may be written again, the compaction is made.
  Logged again = Display(site);
  ExpectServed(again);
  EXPECT_EQ(site.ReadRecords(), OneDeletedCompacted());
}

// ---- Files beside the record file --------------------------------------------

constexpr char kFixedNow[] = "2024-01-05 10:00";

// A link planted where a change keeps its journal is never followed: the
// next run removes it and serves the request.
TEST(Journal, LinkPlantedAtItsPathIsRemovedNotFollowed) {
  Installation site(Settings());
  site.WriteRecords(OneDeleted());
  const std::string victim = site.Root() + "/victim.txt";
  WriteFile(victim, "not the program's to write\n");
  const std::string journal = site.Root() + "/data/.records.dat.journal";
  fs::create_symlink(victim, journal);

  Logged run = Display(site);
  ExpectServed(run);
  EXPECT_EQ(site.ReadRecords(), OneDeleted());
  EXPECT_EQ(ReadFile(victim), "not the program's to write\n") << "the link was followed";
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal))) << "the link is still there";
  EXPECT_TRUE(Contains(run.log, "something that is no regular file at " + journal + " was removed"))
      << run.log;
}

// Something that is no regular file where the program keeps its journal or
// its note is never waited on or followed: the request finishes with the
// page and the file the same request gives without it, the thing is gone
// and the error log names its path. Readers and writers alike.
TEST(Siblings, NoRegularFileAtTheirPathIsRemovedAndTheRequestServed) {
  struct Case {
    const char* what;
    Oddity oddity;
    const char* sibling;  // the file's name in the data folder
    int expiry;           // days; 0: entries never expire and the note is unused
    std::string body;
  };
  const std::string display = "act=display";
  const Case cases[] = {
      {"display", Oddity::Fifo, ".records.dat.journal", 0, display},
      {"add", Oddity::Fifo, ".records.dat.journal", 0, EntryBody("New One", "hello", "add")},
      {"display, expiry on", Oddity::Fifo, ".records.dat.note", 36500, display},
      {"delete, expiry on", Oddity::Fifo, ".records.dat.note", 36500, "name=Carl&act=delete"},
      {"change", Oddity::Socket, ".records.dat.journal", 0, EntryBody("Carl", "moved", "newinfo")},
      {"display, expiry on", Oddity::Socket, ".records.dat.note", 36500, display},
      {"display, expiry on", Oddity::Link, ".records.dat.note", 36500, display},
      {"display", Oddity::Device, ".records.dat.journal", 0, display},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.oddity)) + " at " + c.sibling + ", " + c.what);
    CgiRequest request = CgiRequest::Post(c.body);
    request.timeoutSeconds = 10;  // a run that waits on the thing is cut off
    Installation plain(Settings(c.expiry));
    plain.WriteRecords(OneDeleted());
    const CgiResult expected = plain.RunFixedClock(kFixedNow, request);
    ASSERT_EQ(expected.status, 0) << expected.page;

    Installation site(Settings(c.expiry));
    site.WriteRecords(OneDeleted());
    const std::string victim = site.Root() + "/victim.txt";
    WriteFile(victim, "not the program's to write\n");
    const std::string path = site.Root() + "/data/" + c.sibling;
    if (!Plant(c.oddity, path, victim)) {
      ASSERT_EQ(c.oddity, Oddity::Device) << "cannot plant it";
      continue;  // no right to make a device here
    }
    const CgiResult result = site.RunFixedClock(kFixedNow, request);
    if (result.status == -2) {
      ADD_FAILURE() << "the request never finished";
      continue;
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, expected.page);
    EXPECT_EQ(result.records, expected.records);
    // Gone, or, for the note, made anew as the plain run made it.
    EXPECT_EQ(fs::symlink_status(path).type(),
              fs::symlink_status(plain.Root() + "/data/" + c.sibling).type())
        << "it is still there";
    EXPECT_EQ(ReadFile(victim), "not the program's to write\n") << "the link was followed";
    EXPECT_TRUE(
        Contains(result.log, "something that is no regular file at " + path + " was removed"))
        << result.log;
  }
}

// Where the folder may not be written the thing stays, unused: the request
// is served all the same and the log says it could not be removed.
TEST(Siblings, NoRegularFileInAFolderThatCannotBeWrittenIsLeftAndNotUsed) {
  Installation site(Settings());
  site.WriteRecords(OneDeleted());
  const std::string fifo = site.Root() + "/data/.records.dat.journal";
  ASSERT_TRUE(Plant(Oddity::Fifo, fifo));
  Logged run;
  {
    UnwritableFolder folder(site.Root() + "/data");
    if (!folder.Works()) GTEST_SKIP() << "no way to make a folder unwritable here";
    run = Display(site);
  }
  ASSERT_FALSE(run.ran.cut) << "the request never finished";
  ExpectServed(run);
  EXPECT_EQ(site.ReadRecords(), OneDeleted());
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(
      Contains(run.log, "something that is no regular file at " + fifo + " could not be removed"))
      << run.log;
}

// ---- A line end inside a line -------------------------------------------------

// Ann's comment holds a line end (a file edited by hand): a reader that
// splits lines at line ends sees one line more before Bob, and would take
// Carl's line for Bob's.
std::string StrayLineEnd() {
  const std::string stamp = StampNow();
  return Header() + Line({"Ann Lee", "ann@example.org", "one\ntwo", stamp, "pw"}) +
         Line({"Bob", "bob@example.org", "second", stamp, "pw"}) +
         Line({"Carl", "carl@example.org", "third", stamp, "pw"});
}

TEST(StrayLineEnd, WritesHitTheLineOfTheNameTheyAreFor) {
  const std::string before = StrayLineEnd();
  const size_t bob = 2 * kLineSize;
  const size_t carl = 3 * kLineSize;
  struct Case {
    const char* what;
    std::string body;
    std::string page;
    size_t line;        // the offset of the line the request is for
    bool marks = true;  // a delete; else a change of the comment to "moved"
  };
  const Case cases[] = {
      {"delete Bob", "name=Bob&act=delete", kDeleted, bob},
      {"delete Carl", "name=Carl&act=delete", kDeleted, carl},
      {"change Bob", EntryBody("Bob", "moved", "newinfo"), Changed("Bob"), bob, false},
      {"change Carl", EntryBody("Carl", "moved", "newinfo"), Changed("Carl"), carl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(Settings());
    site.WriteRecords(before);
    CgiResult result = site.Run(CgiRequest::Post(c.body));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.page, c.page)) << result.page;
    ASSERT_EQ(result.records.size(), before.size());
    std::string expected = before;
    if (c.marks) {
      expected[c.line] = '\x01';
      expected.replace(0, 2, "1\x01");
    } else {
      // The line keeps its name; its comment is the new one, its stamp the
      // minute of the change.
      const std::string changed = result.records.substr(c.line, kLineSize);
      EXPECT_EQ(SlotOf(changed, 0), SlotOf(before.substr(c.line, kLineSize), 0));
      EXPECT_EQ(SlotOf(changed, 2), Slot("moved", kWidths[2]));
      expected.replace(c.line, kLineSize, changed);
    }
    EXPECT_EQ(result.records, expected) << "a line other than the one of the name was written";
  }
}

TEST(StrayLineEnd, ProfileShowsTheEntryOfTheNameAsked) {
  Installation site(Settings());
  site.WriteRecords(StrayLineEnd());
  for (const auto& [name, mail] :
       {std::pair{"Bob", "bob@example.org"}, std::pair{"Carl", "carl@example.org"}}) {
    SCOPED_TRACE(name);
    CgiResult result = site.Run(CgiRequest::Get(std::string("keyword=") + name + "&act=profile"));
    EXPECT_TRUE(Contains(result.page, kProfileFound)) << result.page;
    EXPECT_TRUE(Contains(result.page, mail)) << result.page;
    EXPECT_EQ(result.records, StrayLineEnd());
  }
}

// ---- Record widths ------------------------------------------------------------

// Three fields of the given widths: name, time stamp, password.
SettingsFile Narrow(int name, int stamp, int password) {
  SettingsFile s;
  s.fields = {{"N", name}, {"T", stamp}, {"P", password}};
  s.sort = {"N"};
  s.table = {"N"};
  s.spans = {1};
  s.inputs = {InputLine::Box("n", 3), InputLine::Box("t", 3), InputLine::Box("p", 3)};
  return s;
}

TEST(RecordWidth, BelowEightIsRefusedAndNoFileIsMadeOrTouched) {
  struct Case {
    int name, stamp, password;
  };
  for (const Case& c : {Case{3, 2, 2}, Case{3, 1, 2}, Case{3, 0, 2}, Case{4, 1, 2}}) {
    const int width = c.name + c.stamp + c.password;
    SCOPED_TRACE("record width " + std::to_string(width));
    const std::string reason =
        "The fields must be at least 8 bytes wide together; the settings file gives " +
        std::to_string(width) + ".";
    for (bool existing : {false, true}) {
      Installation site(Narrow(c.name, c.stamp, c.password));
      // A file of such lines: "0" and the mark, the counter's last digits lost.
      const std::string lines = std::string("0\x01 ") + std::string(width - 3, ' ') + "\r\n";
      if (existing) site.WriteRecords(lines);
      for (const char* query : {"act=display", "keyword=x&act=profile"}) {
        CgiResult result = site.Run(CgiRequest::Get(query));
        EXPECT_EQ(result.status, 1) << result.page;
        EXPECT_TRUE(Contains(result.page, reason)) << result.page;
        EXPECT_EQ(result.recordsExist, existing);
        if (existing) {
          EXPECT_EQ(result.records, lines);
        }
      }
      CgiResult add = site.Run(CgiRequest::Post("N=abc&T=&P=x&act=add"));
      EXPECT_EQ(add.status, 1) << add.page;
      EXPECT_TRUE(Contains(add.page, reason)) << add.page;
      EXPECT_FALSE(Contains(add.page, kAdded));
      EXPECT_EQ(add.recordsExist, existing);
      if (existing) {
        EXPECT_EQ(add.records, lines);
      }
    }
  }
}

// The settings of these tests with the comment field `comment` bytes wide.
SettingsFile WithComment(int comment) {
  SettingsFile s = Settings();
  s.fields[2].width = comment;
  return s;
}

TEST(RecordWidth, ChangedWidthLeavesTheFileByteForByte) {
  const std::string stamp = StampNow();
  const std::string ann = Line({"Ann Lee", "ann@example.org", "first", stamp, "pw"});
  const std::string bob = Line({"Bob", "bob@example.org", "second", stamp, "pw"});
  struct Case {
    const char* what;
    int comment;  // the new width of the comment field (40 now)
    std::string file;
  };
  const Case cases[] = {
      {"wider, the header line alone (shorter than one new line)", 200, Header()},
      {"wider, header and one entry (shorter than one new line)", 200, Header() + ann},
      {"wider, three lines (longer than one new line)", 200, Header() + ann + bob},
      {"narrower, three lines", 10, Header() + ann + bob},
      {"one byte narrower, three lines", 39, Header() + ann + bob},
      {"one byte wider, header and one entry", 41, Header() + ann},
  };
  // A file of kLineSize + 1 lines of the present width read under settings
  // one byte wider is a whole number of the wider lines too (its length is
  // kLineSize x (kLineSize + 1)): only its line ends tell the widths apart.
  std::string fits = Header();
  while (fits.size() < (kLineSize + 1) * kLineSize) fits += ann;
  const std::vector<Case> aligned = {{"one byte wider, a length that fits both widths", 41, fits}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), aligned.begin(), aligned.end());
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    Installation site(WithComment(c.comment));
    site.WriteRecords(c.file);
    for (const std::string& body :
         {std::string("act=display"), EntryBody("New One", "hello", "add")}) {
      CgiResult result = site.Run(CgiRequest::Post(body));
      EXPECT_TRUE(Contains(result.page, kDamaged)) << result.page;
      EXPECT_FALSE(Contains(result.page, "Database created!")) << result.page;
      EXPECT_FALSE(Contains(result.page, kAdded)) << result.page;
      EXPECT_EQ(result.records, c.file) << "the file was changed";
    }
  }
}

TEST(RecordWidth, HeaderCutOffWhileItWasWrittenIsMadeAnew) {
  // A file shorter than a line that can be the start of a header line of
  // this width: a creation cut off. It is made anew.
  const SettingsFile settings = WithComment(200);
  const int width = 20 + 30 + 200 + 20 + 10;
  const std::string header =
      RecordText(std::vector<int>{20, 30, 200, 20, 10}, {"0\x01", "0", "0", StampNow(), "0"});
  for (size_t cut : {size_t{1}, size_t{8}, size_t{100}, static_cast<size_t>(width),
                     static_cast<size_t>(width) + 1}) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    Installation site(settings);
    std::string torn = (header + "\r\n").substr(0, cut);
    site.WriteRecords(torn);
    CgiResult result = site.Run(CgiRequest::Get("act=display"));
    EXPECT_TRUE(Contains(result.page, "Database created!")) << result.page;
    ASSERT_EQ(result.records.size(), static_cast<size_t>(width) + 2);
    EXPECT_EQ(result.records.substr(0, 2), "0\x01");
    EXPECT_EQ(result.records.substr(static_cast<size_t>(width)), "\r\n");
  }
}

}  // namespace
}  // namespace webdir::testing
