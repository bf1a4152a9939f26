// The whole run in-process, from fuzzed CGI environment values and body:
// request intake, record-file opening (with the purge in the guarded
// variant) and the dispatch to every action.
//
// Input: one control byte, then the method, the query string and the
// CONTENT_LENGTH text separated by NUL bytes, then the body (the rest, NULs
// included). Control bits:
//   0-1  0: method from the input, 1: GET, 2: POST, 3: no REQUEST_METHOD
//   2    guarded settings (passwords, per-entry passwords, expiry, compaction)
//   3    no QUERY_STRING
//   4    no CONTENT_LENGTH
//   5    CONTENT_LENGTH is the body's true length
//   6    the record file is missing at the start
//   7    the body arrives in one-byte pieces
// Checks after every run: the page starts with the CGI header, the status
// is 0 or 1, and the record file is still a whole number of lines.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "app/entry_database.h"
#include "entry/stored_entry.h"
#include "fuzz/fuzz_support.h"

namespace webdir::fuzz {
namespace {

struct Variant {
  std::string settingsPath;
  std::string recordsPath;
  std::string seedRecords;
  RecordLayout layout;
};

// The seed record file: an entry old enough to expire, two of one name
// (one numbered), a deleted line, and one with a line break mark.
std::string SeedRecords(const Settings& settings, const RecordLayout& layout) {
  const std::tm now = FixedNow();
  auto line = [&](std::initializer_list<const char*> values, const std::tm& when) {
    FormPairs pairs{};
    size_t i = 0;
    for (const char* value : values) pairs[i++].value = value;
    pairs[2].name = "homepage";
    return BuildRecord(pairs, settings, layout, when).Text() + "\r\n";
  };
  std::string file = BuildHeaderLine(settings, layout, now) + "\r\n";
  file += line({"Ann Lee", "ann@example.org", "http://ann.example.org", "Paris",
                "likes\x02"
                "cats",
                "", "pw1"},
               DaysBefore(now, 40));
  file += line({"Bob", "bob@example.org", "", "Rome", "x", "", "pw2"}, DaysBefore(now, 3));
  file += line({"Bob-1", "bob1@example.org", "b.example.org", "Berlin", "", "", ""}, now);
  std::string carl = line({"Carl", "carl@example.org", "", "Rome", "gone", "", "pw3"}, now);
  carl[0] = '\x01';
  file += carl;
  file += line({"Dora Q", "dora@example.org", "", "Paris", "<b>&\"", "", "pw4"}, now);
  file[0] = '1';  // one deleted line
  return file;
}

Variant MakeVariant(const std::string& name, bool guarded) {
  Variant v;
  v.settingsPath = ScratchDir() + "/" + name + ".ini";
  v.recordsPath = ScratchDir() + "/" + name + ".dat";
  std::string text = DirectorySettings(v.recordsPath, guarded);
  WriteBytes(v.settingsPath, text);
  Settings settings;
  ParseSettings(text, settings);
  if (!CheckDataModel(settings).ok()) Fail("fixed settings refused");
  v.layout = RecordLayout::From(settings);
  v.seedRecords = SeedRecords(settings, v.layout);
  return v;
}

std::string_view NextPart(std::string_view& rest) {
  size_t nul = rest.find('\0');
  std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

}  // namespace
}  // namespace webdir::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webdir::fuzz;
  static const Variant plain = MakeVariant("plain", false);
  static const Variant guarded = MakeVariant("guarded", true);
  if (size == 0) return 0;
  const uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string method(NextPart(rest));
  const std::string query(NextPart(rest));
  const std::string contentLength(NextPart(rest));
  const std::string_view body = rest;
  const std::string trueLength = std::to_string(body.size());

  const Variant& v = (control & 0x04) != 0 ? guarded : plain;
  if ((control & 0x40) != 0) {
    std::remove(v.recordsPath.c_str());
  } else {
    WriteBytes(v.recordsPath, v.seedRecords);
  }

  webdir::CgiInput input;
  switch (control & 0x03) {
    case 0:
      input.requestMethod = method.c_str();
      break;
    case 1:
      input.requestMethod = "GET";
      break;
    case 2:
      input.requestMethod = "POST";
      break;
    default:
      break;
  }
  if ((control & 0x08) == 0) input.queryString = query.c_str();
  if ((control & 0x10) == 0) {
    input.contentLength = (control & 0x20) != 0 ? trueLength.c_str() : contentLength.c_str();
  }
  input.readBody = BodyReader{body, (control & 0x80) != 0 ? size_t{1} : size_t{4096}};

  webdir::StringSink page;
  webdir::EntryDatabase run(v.settingsPath, page, FixedClock, input);
  const int status = run.Run();

  if (status != 0 && status != 1) Fail("exit status other than 0 or 1");
  if (!HasCgiHeader(page.Text())) Fail("page without header");
  if (!Exists(v.recordsPath) || !WholeLines(ReadBytes(v.recordsPath), v.layout)) {
    Fail("record file missing or not a whole number of lines");
  }
  return 0;
}
