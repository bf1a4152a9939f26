// The inner loops of a request, one Google Benchmark each: matching a line
// against keywords or a name, parsing keywords, decoding a form value,
// escaping HTML, scanning the lines of a record file, collecting matches
// (the quick rejection and the full match), sorting matches and printing
// result rows. Lines look like the member directory of bench/gen_records.py.
//
//   build/bench/bench/bench_inner_loops [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "config/settings.h"
#include "entry/stored_entry.h"
#include "html/escape.h"
#include "html/page.h"
#include "html/row.h"
#include "lookup/collect.h"
#include "lookup/keywords.h"
#include "lookup/order.h"
#include "store/record.h"
#include "store/record_file.h"
#include "text/text.h"

namespace webdir {
namespace {

// The order of the seven fields is relied on below: the slots filled in Fixture, field 4 for
// comments and field 0 for names all index into this list. Moving a field means changing those
// numbers too.
constexpr char kSettings[] =
    "[Addresses]\nmain=http://www.example.org/\nscript=/cgi-bin/dir.cgi\nfile=records.dat\n"
    "[Webmaster]\nemail=webmaster@example.org\n[Passwords]\non=0\n"
    "[Fields]\ncount=7\nwidths=32,40,48,16,128,20,12\n"
    "names=*Name,*E-mail,Homepage,City,Comment,Time Stamp,Password\ncompact=100000000\n"
    "[Dates]\nformat=4\nexpiry=0\n[Unused]\n[Search]\nmax=10000000\nsort=Name,City,E-mail\n"
    "[Pages]\nsite=Member Directory\nheading=All our members\nlinewidth=70\n"
    "table=Name,E-mail,Homepage,City,Comment,Time Stamp\nspans=2,1,1,0,1,1,1\n"
    "name=30\nemail=30\nhomepage=40\ncity=0,(Berlin,London,Paris,Rome)\ncomment=0,\"4,50\"\n"
    "stamp=20\npassword=10\n";

const char* const kFirst[] = {"James", "Mary",  "John",    "Patricia", "Robert", "Jennifer",
                              "Linda", "David", "Barbara", "Susan",    "Thomas", "Sarah"};
const char* const kLast[] = {"Smith",  "Johnson", "Williams", "Brown", "Jones", "Garcia",
                             "Miller", "Davis",   "Wilson",   "Moore", "Lee",   "Clark"};
const char* const kCities[] = {"Berlin", "London", "Paris", "Rome", "Oslo", "Vienna", "Madrid"};
const char* const kWords[] = {"garden", "music",  "hiking", "reading", "chess", "coffee",
                              "travel", "films",  "piano",  "sailing", "yoga",  "history",
                              "cats",   "photos", "jazz",   "running", "wine",  "poetry"};

// The members are built in order, since the layout comes from the parsed settings and the lines
// need both. Benchmarks share one instance through Data() and must not depend on changing it.
struct Fixture {
  Settings settings;
  RecordLayout layout;
  std::vector<std::string> lines;

  Fixture() {
    ParseSettings(kSettings, settings);
    layout = RecordLayout::From(settings);
    // The fixed seed makes every run measure the same lines. Adding, removing or reordering a pick
    // shifts all later draws, so figures from before and after would no longer compare.
    std::mt19937 random(1);
    // The list is taken by reference so that it stays an array and sizeof yields its length; as a
    // pointer the division would give 1.
    auto pick = [&random](const auto& list) {
      return std::string(list[random() % (sizeof list / sizeof list[0])]);
    };
    std::tm when{};
    when.tm_year = 124;
    when.tm_mday = 1;
    for (int n = 0; n < 10000; ++n) {
      // Slot 5, the time stamp, stays empty here; the time goes to BuildRecord separately as a
      // constant, so the clock has no influence on the lines.
      FormPairs pairs{};
      std::string first = pick(kFirst);
      std::string last = pick(kLast);
      pairs[0] = {"Name", first + " " + last};
      pairs[1] = {"E-mail", first + "." + last + "@example.org"};
      pairs[2] = {"Homepage", "www.example.org/~" + first};
      pairs[3] = {"City", pick(kCities)};
      std::string comment = pick(kWords);
      // Eleven words join the first, making twelve. With words of at most 7 letters that is at
      // most 12 * 7 + 11 = 95 characters, within the field's 128.
      for (int w = 0; w < 11; ++w) {
        comment += ' ';
        comment += pick(kWords);
      }
      pairs[4] = {"Comment", comment};
      pairs[6] = {"Password", "secret"};
      lines.push_back(BuildRecord(pairs, settings, layout, when).Text());
    }
  }
};

// Built on the first call and kept until exit. Benchmarks call this before their timed loop, so
// building the 10,000 lines is not measured.
const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

// A record file of the fixture's lines, removed at exit.
class TempRecordFile {
 public:
  // Writes a header line and then the fixture's lines `copies` times, so 10 gives 100,000 records.
  // The file is complete and its descriptor closed before RecordFile opens it.
  explicit TempRecordFile(int copies) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array, and path_ can
    // be set only afterwards.
    char name[] = "/tmp/webdir-bench-XXXXXX";
    int fd = ::mkstemp(name);
    path_ = name;
    // The header is as long as a record line, so with records of equal length every line starts at
    // a multiple of the same size.
    std::string bytes(Data().lines.front().size(), '0');
    bytes += "\r\n";
    for (int c = 0; c < copies; ++c) {
      for (const std::string& line : Data().lines) bytes += line + "\r\n";
    }
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
    ::close(fd);
    size_ = bytes.size();
    file_ = std::make_unique<RecordFile>(path_, Data().layout);
    if (!file_->OpenAsItIs(false).ok()) std::abort();
  }
  // Runs when the benchmark function returns. file_ is destroyed after this body, which is fine on
  // POSIX: removing a name leaves open descriptors usable.
  ~TempRecordFile() { std::remove(path_.c_str()); }

  const RecordFile& File() const { return *file_; }
  // Counts the header line and the line ends as well as the records.
  size_t Size() const { return size_; }

 private:
  std::string path_;
  size_t size_ = 0;
  std::unique_ptr<RecordFile> file_;
};

// Keywords are parsed once, outside the timing. About one line in 84 holds both words, a last name
// out of 12 and a city out of 7, so the loop mostly measures lines lacking at least one.
void BM_MatchRecordTwoWords(benchmark::State& state) {
  const Fixture& data = Data();
  KeywordList keywords;
  int count = ParseKeywords("miller paris", false, RequestMode::Search, keywords);
  size_t matched = 0;
  for (auto _ : state) {
    for (const std::string& line : data.lines) {
      matched += MatchRecord(line, data.layout, keywords, count, -1) ? 1 : 0;
    }
  }
  // Using the sum keeps the compiler from dropping the matching as work without a result.
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.lines.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.lines.size()) *
                          data.layout.recordWidth);
}
BENCHMARK(BM_MatchRecordTwoWords);

// Unlike the two-word search, this passes field 0, the name. About one line in 144 carries this
// one.
void BM_MatchRecordName(benchmark::State& state) {
  const Fixture& data = Data();
  KeywordList keywords;
  int count = ParseKeywords("Susan Clark", true, RequestMode::Change, keywords);
  size_t matched = 0;
  for (auto _ : state) {
    for (const std::string& line : data.lines) {
      matched += MatchRecord(line, data.layout, keywords, count, 0) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.lines.size()));
}
BENCHMARK(BM_MatchRecordName);

void BM_ParseKeywords(benchmark::State& state) {
  const std::string texts[] = {"miller paris", "\"new york\" cafe jazz", "a b c d e f g h i j k l",
                               "  garden   ", "smith"};
  KeywordList keywords;
  int total = 0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      total += ParseKeywords(text, false, RequestMode::Search, keywords);
    }
  }
  benchmark::DoNotOptimize(total);
  // The 5 is the number of texts above and must change with them.
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_ParseKeywords);

void BM_DecodePercent(benchmark::State& state) {
  std::string value;
  for (int k = 0; k < 40; ++k) value += "Caf%C3%A9+%26+Bar%2C+New%20York%0D%0A";
  for (auto _ : state) {
    // Decoding rewrites its argument, so each iteration needs a fresh encoded copy; the copying is
    // part of the measured time. The rate counts encoded bytes: 40 pieces of 37, or 1,480.
    std::string copy = value;
    DecodePercent(copy);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(value.size()));
}
BENCHMARK(BM_DecodePercent);

void BM_EscapeHtml(benchmark::State& state) {
  const Fixture& data = Data();
  std::vector<std::string> comments;
  for (size_t n = 0; n < 1000; ++n) {
    std::string comment(FieldOf(data.lines[n], data.layout, 4));
    // One comment in ten gets markup with seven characters special to HTML; the other 900 consist
    // of plain words, so the case with nothing to escape dominates.
    if (n % 10 == 0) comment += " <b>Tom & \"Jerry\"</b>";
    comments.push_back(comment);
  }
  size_t bytes = 0;
  for (const std::string& c : comments) bytes += c.size();
  for (auto _ : state) {
    for (const std::string& comment : comments) {
      std::string escaped = EscapeHtml(comment);
      benchmark::DoNotOptimize(escaped.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_EscapeHtml);

// Every line of a 100,000-line file through the read-ahead scanner.
void BM_LineScan(benchmark::State& state) {
  TempRecordFile records(10);
  const RecordLayout& layout = Data().layout;
  size_t lines = 0;
  for (auto _ : state) {
    LineScanner scanner = records.File().ScanFrom(1, static_cast<size_t>(layout.LineSize()));
    std::string_view line;
    while (scanner.Next(line)) ++lines;
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(records.Size()));
}
BENCHMARK(BM_LineScan)->Unit(benchmark::kMillisecond);

// The scan of a keyword search and of a name lookup over 100,000 lines.
void BM_CollectMatches(benchmark::State& state, std::string text, int field, RequestMode mode) {
  TempRecordFile records(10);
  for (auto _ : state) {
    // A new list for each iteration keeps matches from piling up across passes.
    MatchList list;
    CollectMatches(records.File(), Data().settings, mode, text, field, list);
    benchmark::DoNotOptimize(list.matches.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(records.Size()));
}
BENCHMARK_CAPTURE(BM_CollectMatches, two_words, std::string("miller paris"), -1,
                  RequestMode::Search)
    ->Unit(benchmark::kMillisecond);
// With twelve draws from 18 words, about half the lines contain this one, so collecting many
// matches weighs in here, unlike in the two-word case.
BENCHMARK_CAPTURE(BM_CollectMatches, common_word, std::string("garden"), -1, RequestMode::Search)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectMatches, name, std::string("Susan Clark"), 0, RequestMode::Change)
    ->Unit(benchmark::kMillisecond);

// Sorting every line of a 10,000-line file by name.
void BM_SortMatches(benchmark::State& state) {
  TempRecordFile records(1);
  MatchList all;
  CollectAllLive(records.File(), all);
  for (auto _ : state) {
    // Sorting works in place, so each iteration starts from the unsorted copy; otherwise all but
    // the first would sort sorted input. With 144 names over 10,000 lines, equal keys are common.
    std::vector<int32_t> matches = all.matches;
    SortMatches(records.File(), 0, matches);
    benchmark::DoNotOptimize(matches.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.matches.size()));
}
BENCHMARK(BM_SortMatches)->Unit(benchmark::kMillisecond);

// A stream buffer that counts and forgets what it is given.
class NullBuffer : public std::streambuf {
 public:
  size_t bytes = 0;

 protected:
  // Returning the full count reports success; a smaller one would make the stream set badbit and
  // drop later output.
  std::streamsize xsputn(const char*, std::streamsize count) override {
    bytes += static_cast<size_t>(count);
    return count;
  }
  // No buffer is ever set, so single characters arrive here one by one. not_eof keeps the result
  // from being read as a failure, even when c is eof.
  int_type overflow(int_type c) override {
    ++bytes;
    return traits_type::not_eof(c);
  }
};

// The rows of the result table for 10,000 entries.
void BM_ResultRows(benchmark::State& state) {
  const Fixture& data = Data();
  NullBuffer sink;
  std::ostream out(&sink);
  Page page{out, data.settings, data.layout};
  for (auto _ : state) {
    // Made anew for each iteration, so no printer state carries over from the previous table.
    RowPrinter rows(data.settings, data.layout, RequestMode::Search);
    for (const std::string& line : data.lines) rows.Print(page, line);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.lines.size()));
  // The sink has already added up the bytes of all iterations, so this total is not multiplied by
  // their number as the item count is.
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytes));
}
BENCHMARK(BM_ResultRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace webdir

BENCHMARK_MAIN();
