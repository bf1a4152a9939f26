// I/O failures and power cuts under every write the program makes, each run
// in-process through EntryDatabase on a file system that fails on purpose.
//
// IoFault: for each write path, the Nth watched call of the run fails, for
// N = 1, 2, ... until a run gets through without reaching its Nth call.
// After each run: a page that reports success has the new file behind it;
// a page that says nothing was changed has the file as it was before the
// entry's write behind it, byte for byte (a page that says the file may
// hold the entry may stand over either); the record file is the old file,
// the new one, or a file a reader takes (see Judge); and the next plain
// request works on it. Each loop prints what its failure pages said and
// what the file held then.
//
// Restore: one failure after another of the restores (the mark and the
// counter of a delete taken back, an add cut back, a change's old line
// written back), each with the page and the file it must leave.
//
// PowerCut: a few requests in a row on a file system that loses at the Kth
// sync point whatever was not synced, for K = 1, 2, ... until the requests
// get through without reaching it. After the cut the record file is one the
// requests leave between two of their steps, and every request whose page
// said success is in it.
//
// PowerCutJournal and PowerCutKeeping: cuts that also keep the writes not
// yet synced, or all of them but the last, which is torn. A change's
// journal goes through the same file system as the record file; once the
// next request has opened the file (cutting back a torn append, putting a
// journal's old line back), the file is the one before the request that
// was cut or the one after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_database.h"
#include "store/file.h"
#include "support/fault_files.h"
#include "support/fixtures.h"
#include "text/sink.h"

namespace webdir::testing {
namespace {

using faults::FaultPlan;
using faults::FaultyFileSystem;
using faults::Op;
using faults::OpSet;
using faults::PowerCutFileSystem;

// No loop drives more failure points than this; reaching it is a failure.
constexpr int kMostPoints = 500;

// ---- The installation --------------------------------------------------------

// Five fields: Name 20, E-mail 30, Comment 40, Time stamp 20, Password 10.
constexpr int kWidths[] = {20, 30, 40, 20, 10};
constexpr size_t kRecordWidth = 120;
constexpr size_t kLineSize = kRecordWidth + 2;
// The header bytes the counter may take: up to 7 digits and the end mark.
constexpr size_t kCounterBytes = 8;

// The settings file, positional: sections in order, values by their line.
struct SiteSettings {
  int expiryDays = 0;  // 0: entries never expire, and nothing purges or compacts
  int compactThreshold = 50;

  std::string Text(const std::string& recordPath) const {
    return "[Addresses]\nmain=http://example.org/\nscript=/cgi-bin/dir.cgi\nfile=" + recordPath +
           "\n[Webmaster]\nemail=admin@example.org\n"
           "[Passwords]\non=0\n"
           "[Fields]\ncount=5\nwidths=20,30,40,20,10\n"
           "names=Name,E-mail,Comment,Time stamp,Password\ncompact=" +
           std::to_string(compactThreshold) +
           "\n[Dates]\nformat=3\nexpiry=" + std::to_string(expiryDays) +
           "\n[Unused]\n[Search]\nmax=100\nsort=Name,E-mail\n"
           "[Pages]\nsite=Club\nheading=Everyone\nlinewidth=70\ntable=Name,E-mail,Comment\n"
           "spans=1,1,1\nn=20\ne=30\nc=0,\"3,40\"\nt=20\np=10\n";
  }
};

// The runs' fixed clock: 15 June 2024, 10:30. Stamps are of form 3.
std::time_t FixedNow() { return ClockAt(2024, 6, 15, 10, 30); }
constexpr const char* kYoung = "06/14/2024, 09:00";  // a day old
constexpr const char* kOld = "01/02/2020, 09:00";    // years old

std::string HeaderLine(int counter) {
  return RecordLine(kWidths, {std::to_string(counter) + '\x01', "0", "0", kYoung, "0"});
}

// An entry line; `deleted` puts the mark over its first byte.
// The e-mail box of a name: its first word in lower case.
std::string MailOf(const std::string& name) {
  std::string mail = name.substr(0, name.find(' '));
  for (char& c : mail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return mail;
}

std::string EntryLine(const std::string& name, const std::string& stamp = kYoung,
                      bool deleted = false) {
  std::string line =
      RecordLine(kWidths, {name, MailOf(name) + "@example.org", "member", stamp, ""});
  if (deleted) line[0] = '\x01';
  return line;
}

// A temporary installation: the settings file and the record file in one
// folder.
class Site {
 public:
  explicit Site(const SiteSettings& settings) {
    WriteFile(folder_.File("dir.ini"), settings.Text(RecordsPath()));
  }
  std::string SettingsPath() const { return folder_.File("dir.ini"); }
  std::string RecordsPath() const { return folder_.File("records.dat"); }
  void Put(const std::string& bytes) const {
    WriteFile(RecordsPath(), bytes);
    for (const std::string& name : Strays()) std::filesystem::remove(folder_.File(name));
    // A new file: the note of an earlier run's expiry pass goes with the old.
    std::filesystem::remove(folder_.File(".records.dat.note"));
  }
  std::string Get() const { return faults::ReadWholeFile(RecordsPath()).value_or(""); }
  // Files in the folder other than the settings file, the record file and
  // the note the expiry pass leaves beside it.
  std::vector<std::string> Strays() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      std::string name = entry.path().filename().string();
      if (name != "dir.ini" && name != "records.dat" && name != ".records.dat.note") {
        names.push_back(name);
      }
    }
    return names;
  }

 private:
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
  }

  TempFolder folder_{"webdir-faults"};
};

// ---- Requests ------------------------------------------------------------------

// One request: a POST body, or a GET query.
struct Ask {
  std::string text;
  bool post = true;
};

Ask Add(const std::string& name) {
  std::string form = name;
  std::replace(form.begin(), form.end(), ' ', '+');
  return {"Name=" + form + "&E-mail=" + MailOf(name) +
          "%40example.org&Comment=new+here&Time+stamp=&act=add"};
}
Ask Change(const std::string& name, const std::string& comment) {
  std::string form = name;
  std::replace(form.begin(), form.end(), ' ', '+');
  std::string said = comment;
  std::replace(said.begin(), said.end(), ' ', '+');
  return {"Name=" + form + "&E-mail=moved%40example.org&Comment=" + said +
          "&Time+stamp=&act=newinfo"};
}
Ask Delete(const std::string& name) {
  std::string form = name;
  std::replace(form.begin(), form.end(), ' ', '+');
  return {"name=" + form + "&act=delete"};
}
const Ask kDisplay{"act=display", false};

struct Served {
  std::string page;
  int status = -1;
};

// Runs one request in-process on `files`.
Served Serve(const Site& site, const Ask& ask, FileSystem& files) {
  StringSink out;
  CgiInput input;
  const std::string length = std::to_string(ask.text.size());
  size_t read = 0;
  if (ask.post) {
    input.requestMethod = "POST";
    input.contentLength = length.c_str();
    input.readBody = [&](char* data, size_t size) -> long {
      const size_t n = std::min(size, ask.text.size() - read);
      std::copy_n(ask.text.data() + read, n, data);
      read += n;
      return static_cast<long>(n);
    };
  } else {
    input.requestMethod = "GET";
    input.queryString = ask.text.c_str();
  }
  EntryDatabase database(site.SettingsPath(), out, FixedNow, input, files);
  Served served;
  served.status = database.Run();
  served.page = out.Text();
  return served;
}

// ---- Reading pages and files ------------------------------------------------

constexpr std::string_view kSuccessTexts[] = {"Your entry has been added!", "Your entry is added",
                                              "Your entry was added", "\" changed!",
                                              "The following entry was deleted!"};
constexpr std::string_view kNothingChanged = "Nothing was changed";
// The failure page of a write whose old bytes could not be put back.
constexpr std::string_view kMayHold = "Please look the entry up before you try again.";
// Pages that say the record file could not be used.
constexpr std::string_view kFileTrouble[] = {
    "Database file damaged", "Database file cannot be opened", "Database file does not exist",
    "Database default entry changed back to zero"};

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
bool SaysSuccess(std::string_view page) {
  return std::any_of(std::begin(kSuccessTexts), std::end(kSuccessTexts),
                     [&](std::string_view s) { return Holds(page, s); });
}

size_t LineCount(const std::string& bytes) { return bytes.size() / kLineSize; }
std::string_view LineOf(const std::string& bytes, size_t i) {
  return std::string_view(bytes).substr(i * kLineSize, kLineSize);
}

// The counter at the head of a header line; -1 when it is not digits
// closed by the end mark within its bytes.
int CounterOf(std::string_view header) {
  const size_t mark = header.substr(0, kCounterBytes).find('\x01');
  if (mark == std::string_view::npos || mark == 0) return -1;
  int value = 0;
  for (char c : header.substr(0, mark)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

int DeletedLines(const std::string& bytes) {
  int count = 0;
  for (size_t i = 1; i < LineCount(bytes); ++i) count += LineOf(bytes, i)[0] == '\x01' ? 1 : 0;
  return count;
}

// Name -> how many live lines bear it.
std::map<std::string, int> LiveNames(const std::string& bytes) {
  std::map<std::string, int> names;
  for (size_t i = 1; i < LineCount(bytes); ++i) {
    std::string_view line = LineOf(bytes, i);
    if (line[0] == '\x01') continue;
    std::string_view slot = line.substr(0, static_cast<size_t>(kWidths[0]));
    ++names[std::string(slot.substr(0, slot.find('\x01')))];
  }
  return names;
}

// How a reader takes a file a run left.
struct Judgement {
  std::string refused;      // why a reader would refuse it; "" when it takes it
  bool counterOff = false;  // taken, but its deleted-line counter fits no step of the run
};

// Judges `file` as what a run may leave. `refs` are the files the run may
// leave, the old file first: the old file, the new one and the files
// between the run's steps.
//
// The file must be whole lines, as many as one of the references has, and
// each of its lines must be that line of one such reference: a run that
// stops between two writes leaves some lines old and some new (the purge
// marks lines one by one). The header line is that of a reference but for
// its deleted-line counter, which must be digits closed by the end mark.
// The counter itself is a hint (a wrong one only moves the next compaction):
// it should be a reference's counter or the old counter plus the deleted
// marks the file gained (a purge cut short stores the count of the marks it
// made); any other value is noted as off, not refused.
Judgement Judge(const std::string& file, const std::vector<std::string>& refs) {
  Judgement judged;
  if (file.empty() || file.size() % kLineSize != 0) {
    judged.refused =
        "the file is " + std::to_string(file.size()) + " bytes, no whole number of lines";
    return judged;
  }
  std::vector<const std::string*> same;
  for (const std::string& ref : refs) {
    if (ref.size() == file.size()) same.push_back(&ref);
  }
  if (same.empty()) {
    judged.refused = "no file the run may leave has " + std::to_string(LineCount(file)) + " lines";
    return judged;
  }
  for (size_t i = 1; i < LineCount(file); ++i) {
    const bool known = std::any_of(same.begin(), same.end(), [&](const std::string* ref) {
      return LineOf(*ref, i) == LineOf(file, i);
    });
    if (!known) {
      judged.refused = "line " + std::to_string(i) + " is that of no file the run may leave";
      return judged;
    }
  }
  const std::string_view header = LineOf(file, 0);
  const bool headerKnown = std::any_of(same.begin(), same.end(), [&](const std::string* ref) {
    return LineOf(*ref, 0).substr(kCounterBytes) == header.substr(kCounterBytes);
  });
  if (!headerKnown) {
    judged.refused = "the header line beyond its counter changed";
    return judged;
  }
  const int counter = CounterOf(header);
  if (counter < 0) {
    judged.refused = "the header's counter is no number";
    return judged;
  }
  bool counterKnown = std::any_of(same.begin(), same.end(), [&](const std::string* ref) {
    return CounterOf(LineOf(*ref, 0)) == counter;
  });
  const std::string& old = refs.front();
  if (file.size() == old.size()) {
    counterKnown = counterKnown ||
                   counter == CounterOf(LineOf(old, 0)) + DeletedLines(file) - DeletedLines(old);
  }
  judged.counterOff = !counterKnown;
  return judged;
}

// Names live in both the old and the new file that `file` lost.
std::string LostEntries(const std::string& file, const std::string& old, const std::string& fresh) {
  const std::map<std::string, int> before = LiveNames(old);
  const std::map<std::string, int> after = LiveNames(fresh);
  const std::map<std::string, int> now = LiveNames(file);
  std::string lost;
  for (const auto& [name, count] : before) {
    auto kept = after.find(name);
    if (kept == after.end()) continue;
    auto there = now.find(name);
    if ((there == now.end() ? 0 : there->second) < std::min(count, kept->second)) {
      lost += (lost.empty() ? "" : ", ") + name;
    }
  }
  return lost;
}

// The next plain request works on what the run left: no page about a
// damaged or missing file, exit status 0, the page closed.
void ExpectNextRequestWorks(const Site& site, const std::string& when) {
  Served next = Serve(site, kDisplay, FileSystem::Posix());
  EXPECT_EQ(next.status, 0) << when << "\n" << next.page;
  for (std::string_view trouble : kFileTrouble) {
    EXPECT_FALSE(Holds(next.page, trouble)) << when << "\n" << next.page;
  }
  EXPECT_TRUE(next.page.ends_with("\n</body></html>")) << when << "\n" << next.page;
}

// ---- I/O failures ----------------------------------------------------------------

// A request that writes, on the record file it starts from.
struct WritePath {
  const char* name;
  SiteSettings settings;
  std::string records;
  Ask request;
  // What the page of the run without faults says ("" for a request that
  // only reads, its writes being the start-up's).
  std::string_view cleanSays;
  // Files built here byte by byte that the run leaves when it stops after
  // one of its steps (the purge's marks without the compaction that should
  // follow, a compaction without the add after it).
  std::vector<std::string> between;
  // The request adds after a compaction at start-up. A compaction that
  // fails leaves the file as it was and the add goes on: the old file with
  // the new line after it is then what the run leaves, success page and all.
  bool addsAfterCompaction = false;
};

// Four young entries after the header, none deleted.
std::string FourEntries(int counter = 0) {
  return HeaderLine(counter) + EntryLine("Ann Lee") + EntryLine("Bob Ray") + EntryLine("Cat Poe") +
         EntryLine("Dan Fox");
}

// Three expired entries at the front, two young ones after them.
std::string ExpiredFirst() {
  return HeaderLine(0) + EntryLine("Old One", kOld) + EntryLine("Old Two", kOld) +
         EntryLine("Old Three", kOld) + EntryLine("Ann Lee") + EntryLine("Bob Ray");
}
// The same with the three expired entries marked and counted.
std::string ExpiredFirstMarked() {
  return HeaderLine(3) + EntryLine("Old One", kOld, true) + EntryLine("Old Two", kOld, true) +
         EntryLine("Old Three", kOld, true) + EntryLine("Ann Lee") + EntryLine("Bob Ray");
}

// Two deleted lines, counted, among young entries.
std::string TwoDeleted() {
  return HeaderLine(2) + EntryLine("Ann Lee") + EntryLine("Bob Ray", kYoung, true) +
         EntryLine("Cat Poe") + EntryLine("Dan Fox", kYoung, true) + EntryLine("Eve Ng");
}
// The same compacted: the counter written as 0 over its first bytes.
std::string TwoDeletedCompacted() {
  std::string header = HeaderLine(2);
  header.replace(0, 2, std::string("0\x01"));
  return header + EntryLine("Ann Lee") + EntryLine("Cat Poe") + EntryLine("Eve Ng");
}

void PrintTo(const WritePath& path, std::ostream* out) { *out << path.name; }

std::vector<WritePath> WritePaths() {
  const SiteSettings plain;
  const SiteSettings purging{.expiryDays = 30, .compactThreshold = 50};
  const SiteSettings purgeCompacts{.expiryDays = 30, .compactThreshold = 3};
  const SiteSettings counterCompacts{.expiryDays = 36500, .compactThreshold = 2};
  return {
      {"add_new_name", plain, FourEntries(), Add("Gil Roe"), kSuccessTexts[0], {}},
      {"add_taken_name", plain, FourEntries(), Add("Bob Ray"), kSuccessTexts[1], {}},
      {"change", plain, FourEntries(), Change("Cat Poe", "moved away"), kSuccessTexts[3], {}},
      {"delete", plain, FourEntries(), Delete("Bob Ray"), kSuccessTexts[4], {}},
      // The counter's digits grow from one to two: a write of three bytes.
      {"delete_counter_9_to_10", plain, FourEntries(9), Delete("Dan Fox"), kSuccessTexts[4], {}},
      {"purge", purging, ExpiredFirst(), kDisplay, "", {}},
      {"purge_then_compaction",
       purgeCompacts,
       ExpiredFirst(),
       kDisplay,
       "",
       {ExpiredFirstMarked()}},
      {"compaction_then_add",
       counterCompacts,
       TwoDeleted(),
       Add("Gil Roe"),
       kSuccessTexts[0],
       {TwoDeletedCompacted()},
       true},
  };
}

// How the Nth call fails.
struct FaultKind {
  const char* key;  // for the test's recorded properties
  const char* name;
  OpSet watched;
  bool persistent;
  bool tornWrites;
};

// Every call but reads and file sizes: the calls that change files or
// could keep a change from lasting.
constexpr OpSet kWriteSide = {Op::Open, Op::Write,  Op::Truncate, Op::Sync,
                              Op::Lock, Op::Rename, Op::Remove,   Op::FolderSync};
constexpr OpSet kReadSide = {Op::Read, Op::Stat};

// A torn write whose undo fails too leaves a torn line on purpose (the next
// run refuses the file as damaged rather than serve it), so torn writes are
// tried only with failures that pass.
const FaultKind kWriteKinds[] = {
    {"write_side_once", "write-side, once", kWriteSide, false, false},
    {"write_side_persistent", "write-side, from then on", kWriteSide, true, false},
    {"write_side_once_torn", "write-side, once, torn writes", kWriteSide, false, true},
};
const FaultKind kReadKinds[] = {
    {"read_side_once", "read-side, once", kReadSide, false, false},
    {"read_side_persistent", "read-side, from then on", kReadSide, true, false},
};

struct Tally {
  int points = 0;             // runs whose Nth watched call was reached (and failed)
  int recordWriteFailed = 0;  // of them, runs in which a write of the record file failed
  int oldFiles = 0;
  int newFiles = 0;
  int betweenFiles = 0;  // files a reader takes that are neither old nor new
  int successPages = 0;
  int failedButNew = 0;      // "Nothing was changed" while the file holds the new bytes
  int failedButChanged = 0;  // "Nothing was changed" while the file holds an in-between file
  // The restores: failure pages of the entry's write, by what they said and
  // what the file held afterwards.
  int nothingChanged = 0;  // "Nothing was changed", the file as before the write
  int mayHoldOld = 0;      // "may hold your entry", the file as before the write after all
  int mayHoldNew = 0;      // "may hold your entry", and it does
  int mayHoldOther = 0;    // "may hold your entry", the file another one a reader takes
  // (read side) "Nothing was changed" over a file whose counter the
  // start-up rewrote from a failed read
  int nothingChangedButCounter = 0;
  int strays = 0;      // runs that left a file beside the record file
  int counterOff = 0;  // files whose deleted-line counter fits no step of the run
  int partial = 0;     // (read side) runs that acted on what a failed read let them see
  bool ended = false;  // a run got through without reaching its Nth call
  // The first few runs counted above that are not failures of the test but
  // are worth a look: which call failed and what the run left.
  std::vector<std::string> notes;

  void Note(int n, const FaultyFileSystem& files, const std::string& what) {
    if (notes.size() >= 6) return;
    const faults::InjectedFault& first = files.Injected().front();
    const std::string file = first.path.substr(first.path.rfind('/') + 1);
    notes.push_back("N=" + std::to_string(n) + " " + faults::OpName(first.op) + " of " + file +
                    ": " + what);
  }
};

std::string Summary(const std::string& what, const Tally& t) {
  char line[512];
  std::snprintf(line, sizeof line,
                "%s: %d failure points (%d failed a write of the record file); files old %d, "
                "new %d, between %d; success pages %d; failure page but new file %d, failure page "
                "but file changed %d; counter off %d; files left beside %d; acted on a failed "
                "read %d",
                what.c_str(), t.points, t.recordWriteFailed, t.oldFiles, t.newFiles, t.betweenFiles,
                t.successPages, t.failedButNew, t.failedButChanged, t.counterOff, t.strays,
                t.partial);
  std::string summary = line;
  std::snprintf(line, sizeof line,
                "\n    restores: %d \"nothing was changed\" over the file as before (%d of them "
                "with its counter rewritten at start-up); \"may hold your entry\" over the file "
                "as before %d, over the new file %d, over another %d",
                t.nothingChanged, t.nothingChangedButCounter, t.mayHoldOld, t.mayHoldNew,
                t.mayHoldOther);
  summary += line;
  for (const std::string& note : t.notes) summary += "\n    " + note;
  return summary;
}

class IoFault : public ::testing::TestWithParam<WritePath> {
 protected:
  void SetUp() override {
    const WritePath& path = GetParam();
    site_ = std::make_unique<Site>(path.settings);
    site_->Put(path.records);
    Served clean = Serve(*site_, path.request, FileSystem::Posix());
    cleanPage_ = clean.page;
    fresh_ = site_->Get();
    ASSERT_EQ(clean.status, 0) << clean.page;
    ASSERT_TRUE(Holds(clean.page, path.cleanSays)) << clean.page;
    ASSERT_EQ(SaysSuccess(clean.page), !path.cleanSays.empty()) << clean.page;
    ASSERT_NE(fresh_, path.records) << "the request must write";
    ASSERT_TRUE(site_->Strays().empty());
    refs_ = {path.records, fresh_};
    refs_.insert(refs_.end(), path.between.begin(), path.between.end());
    beforeWrite_ = {path.records};
    if (path.addsAfterCompaction)
      beforeWrite_.insert(beforeWrite_.end(), path.between.begin(), path.between.end());
    successFiles_ = {fresh_};
    if (path.addsAfterCompaction) {
      const std::string added(LineOf(fresh_, LineCount(fresh_) - 1));
      ASSERT_TRUE(added.starts_with("Gil Roe\x01")) << "the add's line comes last";
      refs_.push_back(path.records + added);
      successFiles_.push_back(path.records + added);
    }
    for (const std::string& between : path.between) {
      ASSERT_EQ(between.size() % kLineSize, 0u);
      ASSERT_NE(between, path.records);
      ASSERT_NE(between, fresh_);
    }
  }

  // Drives the failure points of `kind`; `strict`: the page and the file
  // must match what the run did (write side); otherwise a run may act on
  // what a failed read let it see, but must lose no entry and leave a file
  // the next run takes.
  Tally Drive(const FaultKind& kind, bool strict) {
    const WritePath& path = GetParam();
    const std::string& old = path.records;
    Tally tally;
    for (int n = 1; n <= kMostPoints; ++n) {
      const std::string when =
          std::string(path.name) + ", " + kind.name + ", N=" + std::to_string(n);
      SCOPED_TRACE(when);
      site_->Put(old);
      FaultyFileSystem files(FaultPlan{kind.watched, n, kind.persistent, kind.tornWrites});
      Served served = Serve(*site_, path.request, files);
      const std::string file = site_->Get();
      if (!files.Triggered()) {
        // No call failed: the run is the one without faults.
        EXPECT_EQ(served.page, cleanPage_);
        EXPECT_TRUE(file == fresh_) << "a run without failures left another file";
        EXPECT_TRUE(files.Injected().empty());
        tally.ended = true;
        break;
      }
      EXPECT_FALSE(files.Injected().empty());
      ++tally.points;
      if (files.Failed(Op::Write, site_->RecordsPath())) ++tally.recordWriteFailed;
      const bool success = SaysSuccess(served.page);
      const bool isOld = file == old;
      const bool isNew = file == fresh_;
      const bool succeeded =
          std::find(successFiles_.begin(), successFiles_.end(), file) != successFiles_.end();
      const Judgement judged = Judge(file, refs_);
      if (judged.counterOff) {
        ++tally.counterOff;
        tally.Note(n, files, "counter " + std::to_string(CounterOf(LineOf(file, 0))));
      }
      if (success) {
        ++tally.successPages;
        EXPECT_EQ(served.status, 0) << "a success page with a failing exit status";
      }
      if (Holds(served.page, kNothingChanged) && succeeded) {
        ++tally.failedButNew;
        tally.Note(n, files, "failure page, new file");
      }
      if (Holds(served.page, kNothingChanged) && !succeeded && !isOld) {
        ++tally.failedButChanged;
        tally.Note(n, files, "failure page, file changed");
      }
      if (!site_->Strays().empty()) ++tally.strays;
      ++(isOld ? tally.oldFiles : isNew ? tally.newFiles : tally.betweenFiles);

      // A failure page never contradicts the file: "Nothing was changed"
      // stands only over the file as it was before the entry's write (the
      // old file, or one the start-up left before it); "may hold your
      // entry" may stand over either.
      const bool asBefore =
          std::find(beforeWrite_.begin(), beforeWrite_.end(), file) != beforeWrite_.end();
      // On the read side the start-up may have acted on a failed read
      // before the entry's write: a purge that could not read the counter
      // stores 0. Such a file differs from one before the write in the
      // counter alone, and is counted and noted, not taken for a page that
      // contradicts it.
      const bool counterOnly =
          !strict &&
          std::any_of(beforeWrite_.begin(), beforeWrite_.end(), [&](const std::string& b) {
            return b.size() == file.size() && b.substr(kCounterBytes) == file.substr(kCounterBytes);
          });
      if (Holds(served.page, kNothingChanged) && !asBefore && counterOnly) {
        ++tally.nothingChangedButCounter;
        tally.Note(n, files,
                   "\"nothing was changed\", the start-up rewrote the counter as " +
                       std::to_string(CounterOf(LineOf(file, 0))));
      }
      if (Holds(served.page, kNothingChanged)) {
        EXPECT_TRUE(asBefore || counterOnly) << "\"Nothing was changed\" over a changed file: "
                                             << (succeeded ? "the new one" : judged.refused);
        EXPECT_FALSE(Holds(served.page, kMayHold));
        EXPECT_FALSE(success);
        ++tally.nothingChanged;
      }
      if (Holds(served.page, kMayHold)) {
        EXPECT_FALSE(success);
        ++(asBefore ? tally.mayHoldOld : succeeded ? tally.mayHoldNew : tally.mayHoldOther);
      }

      const std::string lost = LostEntries(file, old, fresh_);
      EXPECT_EQ(lost, "") << "entries lost";
      EXPECT_EQ(file.size() % kLineSize, 0u) << "a torn line";
      if (strict) {
        if (success) {
          EXPECT_TRUE(succeeded) << "a success page without the new file: " << judged.refused;
        }
        EXPECT_EQ(judged.refused, "") << served.page;
      } else if ((success && !succeeded) || !judged.refused.empty() || judged.counterOff) {
        ++tally.partial;
        if (!judged.refused.empty()) {
          tally.Note(n, files, std::string(success ? "success page, " : "") + judged.refused);
        }
      }
      ExpectNextRequestWorks(*site_, when);
      if (::testing::Test::HasFailure()) return tally;  // one run's report is enough
    }
    EXPECT_TRUE(tally.ended) << "no run got through within " << kMostPoints << " failure points";
    const std::string summary = Summary(std::string(path.name) + ", " + kind.name, tally);
    std::printf("io faults %s\n", summary.c_str());
    RecordProperty(kind.key, summary);
    return tally;
  }

  std::unique_ptr<Site> site_;
  std::string cleanPage_;
  std::string fresh_;                      // the record file after the run without faults
  std::vector<std::string> refs_;          // the files the run may leave
  std::vector<std::string> successFiles_;  // the files a success page may stand on
  // The files as they are before the entry's write: the old one, and the
  // compacted one of a compaction at start-up.
  std::vector<std::string> beforeWrite_;
};

TEST_P(IoFault, WriteSideFailuresLeaveTheOldFileOrTheNewOneAndNeverClaimSuccessWrongly) {
  for (const FaultKind& kind : kWriteKinds) {
    Tally tally = Drive(kind, true);
    EXPECT_GT(tally.recordWriteFailed, 0) << kind.name << ": no write of the record file failed";
    if (HasFailure()) return;
  }
}

TEST_P(IoFault, ReadSideFailuresLoseNoEntryAndLeaveAFileTheNextRunTakes) {
  for (const FaultKind& kind : kReadKinds) {
    Tally tally = Drive(kind, false);
    EXPECT_GT(tally.points, 0) << kind.name << ": no read failed";
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, IoFault, ::testing::ValuesIn(WritePaths()),
                         [](const ::testing::TestParamInfo<WritePath>& path) {
                           return std::string(path.param.name);
                         });

// ---- The restores, one by one -------------------------------------------------

// A failed write of an entry puts the old bytes back and says so; when they
// cannot be put back its page says the file may hold the entry. Each case
// fails one call or every call from one on, and gives the page and the
// file it must leave.
TEST(Restore, EachFailurePageTellsWhatTheFileHolds) {
  const std::string old = FourEntries();
  const size_t bob = 2 * kLineSize;  // Bob Ray's line
  std::string marked = old;
  marked[bob] = '\x01';
  std::string counted = old;
  counted.replace(0, 2, "1\x01");
  constexpr std::string_view kDeletion = "it may hold your deletion all the same";
  constexpr std::string_view kEntry = "it may hold your entry all the same";
  struct Case {
    const char* what;
    Ask request;
    FaultPlan plan;
    std::string_view says;
    std::string left;  // the file after the run
    std::string next;  // the file after the next request
  };
  const OpSet writes = {Op::Write};
  const OpSet syncs = {Op::Sync};
  const Case cases[] = {
      {"delete: the counter's write fails (EIO) and the mark is taken back",
       Delete("Bob Ray"),
       {writes, 2, false, false, EIO},
       kNothingChanged,
       old,
       old},
      {"delete: the counter's write is torn and fails, and both are taken back",
       Delete("Bob Ray"),
       {writes, 2, false, true, EIO},
       kNothingChanged,
       old,
       old},
      {"delete: the counter's write fails (EIO) and so does taking the mark back",
       Delete("Bob Ray"),
       {writes, 2, true, false, EIO},
       kDeletion,
       marked,
       marked},
      {"delete: the sync fails once", Delete("Bob Ray"), {syncs, 1}, kNothingChanged, old, old},
      {"delete: every sync fails",
       Delete("Bob Ray"),
       {syncs, 1, true},
       kDeletion,
       counted,
       counted},
      {"add: the write fails (EIO) half-way",
       Add("Gil Roe"),
       {writes, 1, false, true, EIO},
       kNothingChanged,
       old,
       old},
      {"add: the sync fails once", Add("Gil Roe"), {syncs, 1}, kNothingChanged, old, old},
      {"add: every sync fails", Add("Gil Roe"), {syncs, 1, true}, kEntry, old, old},
      // The change's first sync is its journal's.
      {"change: the line's write fails (EIO) half-way",
       Change("Cat Poe", "gone"),
       {writes, 2, false, true, EIO},
       kNothingChanged,
       old,
       old},
      {"change: the line's sync fails once",
       Change("Cat Poe", "gone"),
       {syncs, 2},
       kNothingChanged,
       old,
       old},
      // The old line is written back but cannot be synced: the journal
      // stays, and the next opening puts the old line back from it.
      {"change: every sync from the line's on fails",
       Change("Cat Poe", "gone"),
       {syncs, 2, true},
       kEntry,
       old,
       old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site(SiteSettings{});
    site.Put(old);
    FaultyFileSystem files(c.plan);
    Served served = Serve(site, c.request, files);
    ASSERT_TRUE(files.Triggered());
    EXPECT_EQ(served.status, 1);
    EXPECT_TRUE(Holds(served.page, c.says)) << served.page;
    EXPECT_FALSE(SaysSuccess(served.page)) << served.page;
    EXPECT_TRUE(site.Get() == c.left) << "the file after the run is not the one expected";
    ExpectNextRequestWorks(site, c.what);
    EXPECT_TRUE(site.Get() == c.next) << "the file after the next request is not the one expected";
    EXPECT_EQ(site.Strays(), std::vector<std::string>{});
  }
}

// ---- Power cuts ------------------------------------------------------------------

// Requests in a row on one record file; each says success when it runs
// without faults.
struct Sequence {
  const char* name;
  SiteSettings settings;
  std::string records;
  std::vector<Ask> requests;
  bool compacts = false;  // one of the requests compacts the file at start-up
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

std::vector<Sequence> Sequences() {
  const SiteSettings plain;
  const SiteSettings counterCompacts{.expiryDays = 36500, .compactThreshold = 2};
  return {
      {"adds",
       plain,
       FourEntries(),
       {Add("Gil Roe"), Add("Hal Ott"), Add("Ann Lee"), Add("Ivy Day")}},
      {"changes",
       plain,
       FourEntries(),
       {Change("Bob Ray", "first move"), Change("Dan Fox", "elsewhere"),
        Change("Bob Ray", "second move")}},
      {"deletes", plain, FourEntries(), {Delete("Ann Lee"), Delete("Cat Poe"), Delete("Dan Fox")}},
      // The second delete brings the counter to the threshold; the add after
      // it compacts the file at start-up, then adds.
      {"deletes_then_compaction",
       counterCompacts,
       FourEntries(),
       {Delete("Ann Lee"), Delete("Cat Poe"), Add("Gil Roe"), Add("Hal Ott")},
       true},
  };
}

class PowerCut : public ::testing::TestWithParam<Sequence> {};

TEST_P(PowerCut, LeavesAStepOfTheRequestsWithEveryReportedSuccessInIt) {
  const Sequence& sequence = GetParam();
  Site site(sequence.settings);

  // The files without a cut: before each request, after its start-up (the
  // purge and compaction a plain display makes too) and after it.
  std::vector<std::string> before;
  std::vector<std::string> startedUp;
  std::vector<std::string> after;
  std::string current = sequence.records;
  for (const Ask& request : sequence.requests) {
    before.push_back(current);
    site.Put(current);
    ASSERT_EQ(Serve(site, kDisplay, FileSystem::Posix()).status, 0);
    startedUp.push_back(site.Get());
    site.Put(current);
    Served served = Serve(site, request, FileSystem::Posix());
    ASSERT_TRUE(SaysSuccess(served.page)) << served.page;
    current = site.Get();
    ASSERT_NE(current, before.back());
    after.push_back(current);
  }

  int points = 0;
  int leftBefore = 0;  // cuts that left the file as it was before the request they cut
  int midRequest = 0;  // cuts that left the file between a request's start-up and its write
  int leftAfter = 0;   // cuts that came after the request's last write was made durable
  int strays = 0;
  bool ended = false;
  for (int k = 1; k <= kMostPoints; ++k) {
    const std::string when = std::string(sequence.name) + ", K=" + std::to_string(k);
    SCOPED_TRACE(when);
    site.Put(sequence.records);
    PowerCutFileSystem files(k);
    size_t cutIn = sequence.requests.size();
    std::vector<bool> success;
    for (size_t j = 0; j < sequence.requests.size(); ++j) {
      Served served = Serve(site, sequence.requests[j], files);
      success.push_back(SaysSuccess(served.page));
      if (files.PowerIsCut()) {
        cutIn = j;
        break;
      }
    }
    const std::string file = site.Get();
    if (cutIn == sequence.requests.size()) {
      EXPECT_TRUE(file == after.back()) << "requests without a cut left another file";
      EXPECT_EQ(files.SyncPoints(), k - 1);
      ended = true;
      break;
    }
    ++points;
    for (size_t j = 0; j < cutIn; ++j)
      EXPECT_TRUE(success[j]) << "request " << j << " before the cut";
    const bool isBefore = file == before[cutIn];
    const bool isStartedUp = file == startedUp[cutIn];
    const bool isAfter = file == after[cutIn];
    EXPECT_TRUE(isBefore || isStartedUp || isAfter)
        << "the cut in request " << cutIn << " left a file of " << file.size() << " bytes that is "
        << "no step of it: " << Judge(file, {before[cutIn], after[cutIn]}).refused;
    if (success[cutIn]) {
      EXPECT_TRUE(isAfter) << "request " << cutIn << " said success";
    }
    if (isBefore) ++leftBefore;
    if (isStartedUp && !isBefore) ++midRequest;
    if (isAfter) ++leftAfter;
    // Every line a request that said success added is in the file.
    for (size_t j = 0; j <= cutIn; ++j) {
      if (!success[j] || after[j].size() <= before[j].size()) continue;
      const std::string_view added = LineOf(after[j], LineCount(after[j]) - 1);
      bool found = false;
      for (size_t i = 1; i < LineCount(file); ++i) found = found || LineOf(file, i) == added;
      EXPECT_TRUE(found) << "request " << j << " said its entry was added";
    }
    if (!site.Strays().empty()) ++strays;
    ExpectNextRequestWorks(site, when);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(ended) << "the requests reached more than " << kMostPoints << " sync points";
  EXPECT_GT(points, 0);
  if (sequence.compacts) {
    EXPECT_GT(midRequest, 0) << "no cut came after a compaction";
  }
  char summary[320];
  std::snprintf(summary, sizeof summary,
                "%s: %d power-cut points; the file left as before the request cut %d, after its "
                "start-up %d, after it %d; %d left a file beside the record file",
                sequence.name, points, leftBefore, midRequest, leftAfter, strays);
  std::printf("power cuts %s\n", summary);
  RecordProperty("power_cuts", summary);
}

INSTANTIATE_TEST_SUITE_P(Sequences, PowerCut, ::testing::ValuesIn(Sequences()),
                         [](const ::testing::TestParamInfo<Sequence>& sequence) {
                           return std::string(sequence.param.name);
                         });

// ---- Power cuts that keep part of what was not synced -------------------------

// A change's journal and the record file go through the file seam: the
// sync points of a change are its journal's sync, the sync of the folder
// that holds it, the record file's sync and the sync of the emptied
// journal. A cut at each of them, whatever it leaves of the writes not yet
// synced, leaves the old line or the new one once the next request has
// opened the file (and put back a journal's old line).
TEST(PowerCutJournal, CutsAtEverySyncPointOfAChangeLeaveTheOldLineOrTheNewOne) {
  Site site(SiteSettings{});
  const std::string old = FourEntries();
  const Ask change = Change("Cat Poe", "moved away");
  site.Put(old);
  PowerCutFileSystem uncut(0);
  ASSERT_TRUE(SaysSuccess(Serve(site, change, uncut).page));
  const std::string fresh = site.Get();
  ASSERT_NE(fresh, old);
  const std::string records = site.RecordsPath();
  const std::string journal = records.substr(0, records.rfind('/') + 1) + ".records.dat.journal";
  EXPECT_EQ(uncut.SyncPointPaths(),
            (std::vector<std::string>{journal, "folder of " + journal, records, journal}));

  for (faults::Unsynced unsynced :
       {faults::Unsynced::Lost, faults::Unsynced::Kept, faults::Unsynced::LastTorn}) {
    int oldLines = 0;
    int newLines = 0;
    int journalsLeft = 0;
    std::string outcomes;
    for (int k = 1; k <= uncut.SyncPoints(); ++k) {
      const std::string when = std::string(faults::UnsyncedName(unsynced)) + ", cut at sync " +
                               std::to_string(k) + " (" + uncut.SyncPointPaths()[size_t(k - 1)] +
                               ")";
      SCOPED_TRACE(when);
      site.Put(old);
      PowerCutFileSystem files(k, FileSystem::Posix(), unsynced);
      Served served = Serve(site, change, files);
      ASSERT_TRUE(files.PowerIsCut());
      EXPECT_FALSE(SaysSuccess(served.page)) << "a page of success from a cut run";
      const bool journalLeft = !faults::ReadWholeFile(journal).value_or("").empty();
      journalsLeft += journalLeft ? 1 : 0;
      ExpectNextRequestWorks(site, when);
      const std::string file = site.Get();
      const bool isOld = file == old;
      const bool isNew = file == fresh;
      EXPECT_TRUE(isOld || isNew) << "the file holds neither the old line nor the new one";
      EXPECT_EQ(faults::ReadWholeFile(journal).value_or(""), "") << "a journal stayed";
      oldLines += isOld ? 1 : 0;
      newLines += isNew ? 1 : 0;
      outcomes += std::string(isOld   ? " old"
                              : isNew ? " new"
                                      : " other") +
                  (journalLeft ? "(journal)" : "");
    }
    std::printf(
        "power cuts of a change, %s: %d sync points, old line %d, new line %d, %d left "
        "a journal:%s\n",
        faults::UnsyncedName(unsynced), uncut.SyncPoints(), oldLines, newLines, journalsLeft,
        outcomes.c_str());
    EXPECT_GT(oldLines, 0);
  }
}

// The power-cut sequences of plain requests, with cuts that keep all the
// writes not yet synced or tear the last of them. What such a cut leaves
// may need the repairs of the next opening (a torn append cut back, a
// journal's old line put back); the file is judged after the next request.
struct KeepingCut {
  const char* name;
  faults::Unsynced unsynced;
  std::vector<Ask> requests;
};

void PrintTo(const KeepingCut& cut, std::ostream* out) { *out << cut.name; }

class PowerCutKeeping : public ::testing::TestWithParam<KeepingCut> {};

TEST_P(PowerCutKeeping, LeavesTheFileOfAStepOfTheRequestsOnceTheNextOneOpensIt) {
  const KeepingCut& cut = GetParam();
  Site site(SiteSettings{});
  const std::string start = FourEntries();
  std::vector<std::string> steps{start};  // before each request, and after the last
  site.Put(start);
  for (const Ask& request : cut.requests) {
    Served served = Serve(site, request, FileSystem::Posix());
    ASSERT_TRUE(SaysSuccess(served.page)) << served.page;
    steps.push_back(site.Get());
  }
  int points = 0;
  int before = 0;
  int after = 0;
  bool ended = false;
  for (int k = 1; k <= kMostPoints; ++k) {
    const std::string when = std::string(cut.name) + ", K=" + std::to_string(k);
    SCOPED_TRACE(when);
    site.Put(start);
    PowerCutFileSystem files(k, FileSystem::Posix(), cut.unsynced);
    size_t cutIn = cut.requests.size();
    bool success = false;
    for (size_t j = 0; j < cut.requests.size(); ++j) {
      Served served = Serve(site, cut.requests[j], files);
      success = SaysSuccess(served.page);
      if (files.PowerIsCut()) {
        cutIn = j;
        break;
      }
      EXPECT_TRUE(success) << "request " << j << " before the cut";
    }
    if (cutIn == cut.requests.size()) {
      EXPECT_TRUE(site.Get() == steps.back());
      ended = true;
      break;
    }
    ++points;
    ExpectNextRequestWorks(site, when);
    const std::string file = site.Get();
    const bool isBefore = file == steps[cutIn];
    const bool isAfter = file == steps[cutIn + 1];
    EXPECT_TRUE(isBefore || isAfter)
        << "the cut in request " << cutIn << " left, once opened, a file that is no step of it: "
        << Judge(file, {steps[cutIn], steps[cutIn + 1]}).refused;
    if (success) {
      EXPECT_TRUE(isAfter) << "request " << cutIn << " said success";
    }
    before += isBefore ? 1 : 0;
    after += isAfter ? 1 : 0;
    // A journal emptied before the cut may stay: an empty journal is none.
    for (const std::string& stray : site.Strays()) {
      EXPECT_EQ(stray, ".records.dat.journal") << "a file stayed beside the record file";
      EXPECT_EQ(faults::ReadWholeFile(
                    site.RecordsPath().substr(0, site.RecordsPath().rfind('/') + 1) + stray)
                    .value_or("?"),
                "")
          << "a journal with bytes stayed";
    }
    if (HasFailure()) break;
  }
  EXPECT_TRUE(ended) << "the requests reached more than " << kMostPoints << " sync points";
  EXPECT_GT(points, 0);
  std::printf(
      "power cuts %s: %d points; the file, once opened, as before the request cut %d, "
      "after it %d\n",
      cut.name, points, before, after);
}

std::vector<KeepingCut> KeepingCuts() {
  const std::vector<Ask> adds = {Add("Gil Roe"), Add("Hal Ott"), Add("Ann Lee")};
  const std::vector<Ask> changes = {Change("Bob Ray", "first move"), Change("Dan Fox", "elsewhere"),
                                    Change("Bob Ray", "second move")};
  const std::vector<Ask> deletes = {Delete("Ann Lee"), Delete("Cat Poe"), Delete("Dan Fox")};
  return {
      {"adds_kept", faults::Unsynced::Kept, adds},
      {"adds_torn", faults::Unsynced::LastTorn, adds},
      {"changes_kept", faults::Unsynced::Kept, changes},
      {"changes_torn", faults::Unsynced::LastTorn, changes},
      {"deletes_kept", faults::Unsynced::Kept, deletes},
      {"deletes_torn", faults::Unsynced::LastTorn, deletes},
  };
}

INSTANTIATE_TEST_SUITE_P(Cuts, PowerCutKeeping, ::testing::ValuesIn(KeepingCuts()),
                         [](const ::testing::TestParamInfo<KeepingCut>& cut) {
                           return std::string(cut.param.name);
                         });

}  // namespace
}  // namespace webdir::testing
