// Record-file opening over fuzzed record-file bytes with fixed settings,
// then a keyword search (sorted by a chosen field), a list of all entries
// and a profile, each a whole run in-process.
//
// Input: one control byte, then the record file's bytes. Control bits:
//   0    cut the bytes to a whole number of lines (past the length check)
//   1    settings with expiry and compaction at one deleted line
//   2-3  the sort field of the search
// Checks: every page starts with the CGI header, every status is 0 or 1,
// and a file that started as whole lines stays whole lines.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/entry_database.h"
#include "fuzz/fuzz_support.h"

namespace webdir::fuzz {
namespace {

struct Fixture {
  std::string settingsPath[2];
  std::string recordsPath;
  RecordLayout layout;
};

// Narrow slots, so that a small input holds several lines (W = 35).
std::string NarrowSettings(const std::string& recordsPath, bool expiring) {
  return "[A]\nmain=/\nscript=/d.cgi\nfile=" + recordsPath +
         "\n[W]\nemail=w@x\n[P]\non=0\n[F]\ncount=5\nwidths=8,6,6,11,4\n"
         "names=Name,E-mail,Note,Time stamp,Password\n" +
         (expiring ? "compact=1\n[D]\nformat=1\nexpiry=10\n"
                   : "compact=3\n[D]\nformat=1\nexpiry=0\n") +
         "[U]\n[S]\nmax=5\nsort=Name,Note,E-mail\n[G]\nsite=S\nheading=All\nlinewidth=40\n"
         "table=Name,E-mail,Note,Time stamp\nspans=1,1,0,1\nn=8\ne=6\nt=0,\"2,6\"\nd=11\np=4\n";
}

const Fixture& GetFixture() {
  static const Fixture fixture = [] {
    Fixture f;
    f.recordsPath = ScratchDir() + "/records.dat";
    for (int i = 0; i < 2; ++i) {
      f.settingsPath[i] = ScratchDir() + "/records" + std::to_string(i) + ".ini";
      std::string text = NarrowSettings(f.recordsPath, i == 1);
      WriteBytes(f.settingsPath[i], text);
      Settings settings;
      ParseSettings(text, settings);
      if (!CheckDataModel(settings).empty()) Fail("fixed settings refused");
      f.layout = RecordLayout::From(settings);
    }
    return f;
  }();
  return fixture;
}

void RunGet(const std::string& settingsPath, const char* query) {
  CgiInput input;
  input.requestMethod = "GET";
  input.queryString = query;
  webdir::StringSink page;
  EntryDatabase run(settingsPath, page, FixedClock, input);
  int status = run.Run();
  if (status != 0 && status != 1) Fail("exit status other than 0 or 1");
  if (!StartsWith(page.Text(), "Content-type: text/html; charset=UTF-8\n\n<HTML>\n"))
    Fail("page without header");
}

}  // namespace
}  // namespace webdir::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webdir::fuzz;
  const Fixture& f = GetFixture();
  if (size == 0) return 0;
  const uint8_t control = data[0];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t lineSize = static_cast<size_t>(f.layout.LineSize());
  if ((control & 0x01) != 0) bytes.resize(bytes.size() / lineSize * lineSize);
  const bool whole = bytes.size() % lineSize == 0;
  WriteBytes(f.recordsPath, bytes);

  const std::string& settings = f.settingsPath[(control & 0x02) != 0 ? 1 : 0];
  static const char* const kSorts[] = {"Name", "E-mail", "Note", "Time+stamp"};
  const std::string search = std::string("keyword=a+%22b+c%22+d&search+field=all&sort+option=") +
                             kSorts[(control >> 2) & 3] + "&act=search";
  RunGet(settings, search.c_str());
  RunGet(settings, "keyword=&search+field=Note&sort+option=Note&act=search");
  RunGet(settings, "act=display");
  RunGet(settings, "keyword=Ann&act=profile");

  if (whole && !WholeLines(ReadBytes(f.recordsPath), f.layout)) {
    Fail("a whole record file lost its line structure");
  }
  return 0;
}
