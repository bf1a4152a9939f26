// The record file in memory, from fuzzed file bytes and a fuzzed journal:
// the opening (creation, the torn-tail cut, the journal replay, the counter
// repair), every read pattern, the expiry pass with its threshold rule and
// a compaction, each checked against what the bytes say it must do; then,
// for some inputs, a search, the list of all entries and a profile, each a
// whole run of the program over the same bytes.
//
// Input: one control byte, the record file's bytes, then optionally
// kJournalMarker and the bytes of the journal beside the file. Control bits:
//   0-1  the directory: 0 and 3 the narrow one (fuzz/narrow.ini), 1 the
//        member directory, 2 the guarded staff directory (examples/)
//   2-3  expiry in days: 0 (none), 10, 365, -1 (every dated entry is old)
//   4-5  compaction threshold: 1, 3, 10, the counter's largest value
//   6    opened for reading first (a reader that must write starts over)
//   7    also the three whole runs of the program
// Checks: a file refused as damaged is untouched (when no journal was put
// back first), and one that cannot be opened keeps its journal; an opened
// file is whole lines, its journal gone, and it reopens clean; every read
// pattern gives the lines that a read at each line's offset gives, and the
// scan by line ends its own lines whatever its buffer; the expiry marks
// exactly the old live entries and is not due again that day; a compaction
// keeps every live line, in order, byte for byte, or leaves the file as it
// was, and a compacted file reopens clean; the program's pages start with
// the CGI header, its exit status is 0 or 1, and a file it opened stays
// whole lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_database.h"
#include "fuzz/fuzz_support.h"
#include "store/line_reader.h"
#include "store/memory_files.h"
#include "store/purge.h"
#include "store/record_file.h"
#include "store/time_stamp.h"

namespace webdir::fuzz {
namespace {

// Between the record file's bytes and the journal's in an input.
constexpr std::string_view kJournalMarker("\0journal\0", 9);

constexpr const char* kRecordsPath = "/fuzz/records.dat";
constexpr const char* kJournalPath = "/fuzz/.records.dat.journal";
constexpr const char* kCompactPath = "/fuzz/.records.dat.compact";

// A journal may name any offset: the file in memory grows no further.
constexpr int64_t kFileSizeLimit = int64_t{1} << 20;

constexpr int kExpiries[] = {0, 10, 365, -1};
constexpr int kThresholds[] = {1, 3, 10, kCounterMax};

// One directory with each expiry and threshold: the settings the store is
// driven with, and a settings file of the same values for whole runs.
struct Site {
  Settings settings[4][4];
  std::string settingsPath[4][4];
  RecordLayout layout;
  std::string searchPassword;  // typed where the forms ask for one
};

// `text` with the value of its first line that starts with `key` set to
// `value`.
std::string WithValue(std::string text, std::string_view key, const std::string& value) {
  const size_t at = text.find("\n" + std::string(key) + "=");
  if (at == std::string::npos) Fail("settings line missing");
  const size_t from = at + 1 + key.size() + 1;
  text.replace(from, text.find('\n', from) - from, value);
  return text;
}

Site MakeSite(const std::string& name, const std::string& sourcePath, const char* searchPassword) {
  Site site;
  site.searchPassword = searchPassword;
  const std::string base = WithValue(ReadBytes(std::string(WEBDIR_SOURCE_DIR) + "/" + sourcePath),
                                     "Record file", kRecordsPath);
  for (int e = 0; e < 4; ++e) {
    for (int t = 0; t < 4; ++t) {
      const std::string text =
          WithValue(WithValue(base, "Expire after days", std::to_string(kExpiries[e])),
                    "Compact after", std::to_string(kThresholds[t]));
      Settings& settings = site.settings[e][t];
      ParseSettings(text, settings);
      if (!CheckDataModel(settings).ok() || !CheckFormsFit(settings).empty()) {
        Fail("fixed settings refused");
      }
      site.layout = RecordLayout::From(settings);
      site.settingsPath[e][t] =
          ScratchDir() + "/" + name + std::to_string(e) + std::to_string(t) + ".ini";
      WriteBytes(site.settingsPath[e][t], text);
    }
  }
  return site;
}

const Site& SiteFor(uint8_t control) {
  static const Site narrow = MakeSite("narrow", "fuzz/narrow.ini", "");
  static const Site members = MakeSite("members", "examples/members/members.ini", "");
  static const Site staff = MakeSite("staff", "examples/guarded/staff.ini", "lookup");
  switch (control & 0x03) {
    case 1:
      return members;
    case 2:
      return staff;
    default:
      return narrow;
  }
}

// The bytes of line i as they lie in `bytes`, line end included; shorter
// or empty past the end.
std::string_view RawLine(std::string_view bytes, const RecordLayout& layout, int64_t i) {
  const auto at = static_cast<size_t>(layout.LineOffset(i));
  return at < bytes.size() ? bytes.substr(at, static_cast<size_t>(layout.LineSize()))
                           : std::string_view();
}

// What a compaction must leave of `bytes`, a file of `lines` whole lines:
// the header line with its counter set to 0, then every live line, in
// order, byte for byte.
std::string Compacted(std::string_view bytes, const RecordLayout& layout, int64_t lines) {
  std::string header(RawLine(bytes, layout, 0));
  header[0] = '0';
  header[1] = kFieldEndMark;
  std::string out = header;
  for (int64_t i = 1; i < lines; ++i) {
    const std::string_view line = RawLine(bytes, layout, i);
    if (line[0] != kDeletedMark) out += line;
  }
  return out;
}

// `bytes` with the deleted-line counter `count` written over its start.
std::string WithCounter(std::string bytes, int count) {
  const std::string counter = std::to_string(std::min(count, kCounterMax)) + kFieldEndMark;
  bytes.replace(0, counter.size(), counter);
  return bytes;
}

// Opens the file once more, as the next run would: nothing to repair.
void ExpectReopensClean(MemoryFileSystem& files, const Settings& settings,
                        const RecordLayout& layout, const RequestTime& now, int64_t lines) {
  const std::string before = files.Bytes(kRecordsPath);
  RecordFile again(kRecordsPath, layout, files);
  const OpenResult reopened = again.Open(settings, true, now);
  if (reopened.endMessage || !reopened.repairs.empty() || reopened.counterReset) {
    Fail("a file the opening put right, or a compaction wrote, does not reopen clean");
  }
  if (again.LineCount() != lines || files.Bytes(kRecordsPath) != before) {
    Fail("a clean reopening changed the file or its line count");
  }
}

// Whether every line of `bytes` is W bytes without CR or LF, then CR LF.
bool LinesAreSound(std::string_view bytes, const RecordLayout& layout, int64_t lines) {
  const auto width = static_cast<size_t>(layout.recordWidth);
  for (int64_t i = 0; i < lines; ++i) {
    const std::string_view line = RawLine(bytes, layout, i);
    if (line.size() != width + kLineEndSize ||
        line.substr(0, width).find_first_of("\r\n") != std::string_view::npos ||
        line.substr(width) != std::string_view(kLineEnd, kLineEndSize)) {
      return false;
    }
  }
  return true;
}

// Line i as ReadRecord reads it; in memory no read fails.
std::string TextOf(const RecordFile& file, int64_t i) {
  EntryRecord record;
  if (!file.ReadRecord(i, &record).ok()) Fail("a read in memory failed");
  return record.Text();
}

int CounterOf(const RecordFile& file) {
  int count = 0;
  if (!file.ReadDeletedCount(&count).ok()) Fail("a read in memory failed");
  return count;
}

// Every read pattern of `file`, whose bytes are `bytes`, against a read at
// each line's offset.
void CheckReads(const RecordFile& file, std::string_view bytes, const RecordLayout& layout) {
  const int64_t lines = file.LineCount();
  std::vector<std::string> texts;
  for (int64_t i = 0; i < lines; ++i) texts.push_back(TextOf(file, i));

  int64_t next = 0;
  const Status visited = file.VisitLinesByOffset(0, [&](int64_t i, std::string_view line) {
    if (i != next || line != texts[static_cast<size_t>(i)]) {
      Fail("the scan by offsets differs from a read of each line");
    }
    ++next;
    return true;
  });
  if (!visited.ok() || next != lines) Fail("the scan by offsets missed lines");

  std::vector<int32_t> live;
  if (!file.AppendLiveLines(live).ok()) Fail("a read in memory failed");
  std::vector<int32_t> expectedLive;
  for (int64_t i = 1; i < lines; ++i) {
    if (LineIsLive(texts[static_cast<size_t>(i)])) expectedLive.push_back(static_cast<int32_t>(i));
  }
  if (live != expectedLive) Fail("the live lines differ from the lines read live");

  // Lines asked for out of order, twice, and past either end.
  std::vector<int32_t> wanted;
  for (int64_t i = lines - 1; i >= 0; i -= 2) wanted.push_back(static_cast<int32_t>(i));
  for (int64_t i = 0; i < lines; i += 3) wanted.push_back(static_cast<int32_t>(i));
  wanted.push_back(-1);
  wanted.push_back(static_cast<int32_t>(lines));
  wanted.push_back(static_cast<int32_t>(lines + 5));
  LineReader reader(file, wanted);
  for (int32_t i : wanted) {
    if (reader.Line(i) != TextOf(file, i)) {
      Fail("the line reader differs from a read of each line");
    }
  }

  // The forward scan by line ends, whatever its buffer, and cut to a
  // longest line, hands out the same lines.
  std::vector<std::string> scanned;
  {
    LineScanner scanner = file.ScanFrom(1);
    std::string_view line;
    while (scanner.Next(line)) scanned.emplace_back(line);
    if (!scanner.status().ok()) Fail("a read in memory failed");
  }
  const auto longest = static_cast<size_t>(layout.recordWidth);
  for (size_t bufferSize : {size_t{1}, size_t{5}, longest + 1, kScanBlockBytes}) {
    for (size_t longestLine : {size_t{0}, longest}) {
      LineScanner scanner(file, layout.LineOffset(1), longestLine, bufferSize);
      std::string_view line;
      size_t k = 0;
      while (scanner.Next(line)) {
        const std::string_view whole = k < scanned.size() ? scanned[k] : std::string_view();
        if (k >= scanned.size() ||
            line != (longestLine == 0 ? whole : whole.substr(0, longestLine))) {
          Fail("the line scan depends on its buffer, or a line is not cut to the longest");
        }
        ++k;
      }
      if (k != scanned.size()) Fail("the line scan depends on its buffer");
    }
  }
  // In a file whose lines are sound, the scan by line ends is the scan by
  // offsets.
  if (lines > 0 && LinesAreSound(bytes, layout, lines) &&
      (scanned.size() != static_cast<size_t>(lines - 1) ||
       !std::equal(scanned.begin(), scanned.end(), texts.begin() + 1))) {
    Fail("the scan by line ends differs from the scan by offsets in a sound file");
  }
}

// The run's expiry pass and threshold rule, as a request runs them.
void CheckPurge(MemoryFileSystem& files, RecordFile& file, const Settings& settings,
                const RecordLayout& layout, const RequestTime& now) {
  const std::string before = files.Bytes(kRecordsPath);
  const int64_t lines = file.LineCount();
  std::string expected = before;
  int count = CounterOf(file);
  bool due = false;
  if (settings.expiryDays != 0) {
    due = true;
    for (int64_t i = 1; i < lines; ++i) {
      const std::string text = TextOf(file, i);
      if (!LineIsLive(text)) continue;
      const std::optional<int64_t> age =
          TimeStampAge(FieldOf(text, layout, layout.TimeStampField()), now.Get());
      if (age && *age > settings.expiryDays) {
        expected[static_cast<size_t>(layout.LineOffset(i))] = kDeletedMark;
        ++count;
      }
    }
  } else {
    due = ThresholdReached(file, settings);
  }
  if (!due) return;

  const PurgeReport report = settings.expiryDays != 0 ? PurgeExpired(file, settings, now.Get())
                                                      : ApplyThresholdRule(file, settings);
  if (!report.status.ok()) Fail("a purge in memory failed");
  const bool compacts = count >= settings.compactThreshold;
  const std::string after = files.Bytes(kRecordsPath);
  if (compacts && report.compaction.ok()) {
    if (after != Compacted(expected, layout, lines)) {
      Fail("the compaction of the purge lost, moved or changed a live line");
    }
    ExpectReopensClean(files, settings, layout, now, file.LineCount());
  } else if (after != (settings.expiryDays != 0 ? WithCounter(expected, count) : expected)) {
    Fail("the purge marked other lines than the old live entries");
  }
  if (files.Has(kCompactPath)) Fail("a compaction left its new file behind");
  // A pass done today holds for the rest of the day.
  if (settings.expiryDays > 0 && (!compacts || report.compaction.ok()) &&
      PurgeDue(file, settings, now)) {
    Fail("a purge is due again right after a whole pass");
  }
}

// A compaction on its own, as webdir-admin compact makes it.
void CheckCompaction(MemoryFileSystem& files, RecordFile& file, const Settings& settings,
                     const RecordLayout& layout, const RequestTime& now) {
  const std::string before = files.Bytes(kRecordsPath);
  const int64_t lines = file.LineCount();
  RecordFile::Batch batch(file);
  if (batch.Compact().ok() && batch.Commit().ok()) {
    if (files.Bytes(kRecordsPath) != Compacted(before, layout, lines)) {
      Fail("a compaction lost, moved or changed a live line");
    }
    if (CounterOf(file) != 0) Fail("a compaction left a counter other than 0");
    ExpectReopensClean(files, settings, layout, now, file.LineCount());
  } else if (files.Bytes(kRecordsPath) != before) {
    Fail("a compaction that failed changed the file");
  }
  if (files.Has(kCompactPath)) Fail("a compaction left its new file behind");
}

// Opens `records` (with `journal` beside it) and checks what the store does
// with it; whether the file could be opened.
bool CheckStore(const Settings& settings, const RecordLayout& layout, std::string_view records,
                std::optional<std::string_view> journal, bool exclusive) {
  MemoryFileSystem files;
  files.LimitFileSize(kFileSizeLimit);
  files.Put(kRecordsPath, std::string(records));
  if (journal) files.Put(kJournalPath, std::string(*journal));
  const RequestTime now(FixedClock);
  RecordFile file(kRecordsPath, layout, files);
  const OpenResult opened = file.Open(settings, exclusive, now);
  const std::string bytes = files.Bytes(kRecordsPath);
  if (opened.endMessage) {
    if (*opened.endMessage == FileMessage::Created) {
      if (bytes.size() != static_cast<size_t>(layout.LineSize())) {
        Fail("a created file is not one line");
      }
      ExpectReopensClean(files, settings, layout, now, 1);
    } else if (*opened.endMessage == FileMessage::CannotOpen) {
      // In memory only a journal that cannot be put back stops the opening.
      if (bytes != records || !journal || files.Bytes(kJournalPath) != *journal) {
        Fail("an opening that failed changed the file or dropped its journal");
      }
    } else if (!journal && bytes != records) {
      Fail("a file refused at opening was changed");
    }
    return false;
  }
  if (bytes.size() % static_cast<size_t>(layout.LineSize()) != 0 ||
      file.LineCount() != static_cast<int64_t>(bytes.size()) / layout.LineSize()) {
    Fail("an opened file is not its whole lines");
  }
  if (!files.Bytes(kJournalPath).empty()) Fail("an opened file kept its journal");
  ExpectReopensClean(files, settings, layout, now, file.LineCount());

  CheckReads(file, bytes, layout);
  CheckPurge(files, file, settings, layout, now);
  CheckReads(file, files.Bytes(kRecordsPath), layout);
  CheckCompaction(files, file, settings, layout, now);
  return true;
}

void RunGet(const std::string& settingsPath, FileSystem& files, const std::string& query) {
  CgiInput input;
  input.requestMethod = "GET";
  input.queryString = query.c_str();
  webdir::StringSink page;
  EntryDatabase run(settingsPath, page, FixedClock, input, files);
  const int status = run.Run();
  if (status != 0 && status != 1) Fail("exit status other than 0 or 1");
  if (!HasCgiHeader(page.Text())) Fail("page without header");
}

// A search sorted by one of the site's choices, the list of all entries
// and a profile, with the search password where the site has one. A file
// that `opens` stays whole lines.
void RunPages(const Site& site, const std::string& settingsPath, const Settings& settings,
              std::string_view records, std::optional<std::string_view> journal, bool opens) {
  MemoryFileSystem files;
  files.LimitFileSize(kFileSizeLimit);
  files.Put(kRecordsPath, std::string(records));
  if (journal) files.Put(kJournalPath, std::string(*journal));
  const std::string password =
      site.searchPassword.empty() ? "" : "&password=" + site.searchPassword;
  const std::string_view sort = SortChoiceName(settings, settings.sortChoices[records.size() % 3]);
  std::string search = "keyword=a+%22b+c%22+d&search+field=all&sort+option=";
  for (char c : sort) search += c == ' ' ? '+' : c;
  RunGet(settingsPath, files, search + password + "&act=search");
  RunGet(settingsPath, files,
         (site.searchPassword.empty() ? "" : password.substr(1) + "&") + "act=display");
  RunGet(settingsPath, files, "name=Ann" + password + "&act=profile");
  if (opens && !WholeLines(files.Bytes(kRecordsPath), site.layout)) {
    Fail("a whole record file lost its line structure");
  }
}

}  // namespace
}  // namespace webdir::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webdir::fuzz;
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view records = input;
  std::optional<std::string_view> journal;
  if (const size_t marker = input.find(kJournalMarker); marker != std::string_view::npos) {
    records = input.substr(0, marker);
    journal = input.substr(marker + kJournalMarker.size());
  }
  const Site& site = SiteFor(control);
  const int expiry = (control >> 2) & 3;
  const int threshold = (control >> 4) & 3;
  const webdir::Settings& settings = site.settings[expiry][threshold];
  const bool opens = CheckStore(settings, site.layout, records, journal, (control & 0x40) == 0);
  if ((control & 0x80) != 0) {
    RunPages(site, site.settingsPath[expiry][threshold], settings, records, journal, opens);
  }
  return 0;
}
