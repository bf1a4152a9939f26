// webdir-admin export over fuzzed record-file bytes, as CSV and as JSON:
// the CSV read back with the CSV reader and the JSON read back with the
// JSON library give the same rows, the header row names the columns, and
// there is a row for every live line (and every deleted line when asked).
//
// Input: one control byte, then the record file's bytes. Control bits:
//   0-1  the directory: 0 and 3 the narrow one (fuzz/narrow.ini), 1 the
//        member directory, 2 the guarded staff directory (examples/)
//   2    the entries' own passwords too
//   3    the deleted lines too
// JSON shows bytes that are not UTF-8 as U+FFFD, so only valid UTF-8 cells
// are compared byte for byte.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "admin/commands.h"
#include "admin/csv.h"
#include "admin/utf8.h"
#include "fuzz/fuzz_support.h"
#include "store/record_file.h"

namespace webdir::fuzz {
namespace {

struct Site {
  std::string settingsPath;
  std::string recordsPath;
  RecordLayout layout;
};

Site MakeSite(const std::string& name, const std::string& sourcePath) {
  Site site;
  site.recordsPath = ScratchDir() + "/" + name + ".dat";
  site.settingsPath = ScratchDir() + "/" + name + ".ini";
  std::string text = ReadBytes(std::string(WEBDIR_SOURCE_DIR) + "/" + sourcePath);
  const size_t at = text.find("\nRecord file=");
  if (at == std::string::npos) Fail("settings without a record file line");
  const size_t from = at + 13;
  text.replace(from, text.find('\n', from) - from, site.recordsPath);
  WriteBytes(site.settingsPath, text);
  Settings settings;
  ParseSettings(text, settings);
  if (!CheckDataModel(settings).ok()) Fail("fixed settings refused");
  site.layout = RecordLayout::From(settings);
  return site;
}

const Site& SiteFor(uint8_t control) {
  static const Site narrow = MakeSite("narrow", "fuzz/narrow.ini");
  static const Site members = MakeSite("members", "examples/members/members.ini");
  static const Site staff = MakeSite("staff", "examples/guarded/staff.ini");
  switch (control & 0x03) {
    case 1:
      return members;
    case 2:
      return staff;
    default:
      return narrow;
  }
}

// What webdir-admin export prints for these options, or none when it fails.
std::optional<std::string> Export(const Site& site, admin::ExportFormat format, uint8_t control) {
  std::ostringstream out;
  std::ostringstream err;
  admin::Console console{out, err, nullptr};
  const admin::Context context{.console = console};
  admin::ExportOptions options;
  options.settings = site.settingsPath;
  options.format = format;
  options.withPasswords = (control & 0x04) != 0;
  options.deleted = (control & 0x08) != 0;
  const int status = admin::Finish(admin::Export(context, options), err);
  if (status != admin::kDone && status != admin::kFailed) Fail("export status of its own");
  if (status != admin::kDone) return std::nullopt;
  return out.str();
}

}  // namespace
}  // namespace webdir::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webdir::fuzz;
  using webdir::admin::ExportFormat;
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const Site& site = SiteFor(control);
  WriteBytes(site.recordsPath, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  const std::optional<std::string> csv = Export(site, ExportFormat::Csv, control);
  const std::optional<std::string> json = Export(site, ExportFormat::Json, control);
  if (csv.has_value() != json.has_value()) Fail("one export format failed, the other not");
  if (!csv) return 0;

  std::vector<webdir::admin::CsvRecord> rows;
  webdir::admin::CsvFault fault;
  if (!webdir::admin::ReadCsv(*csv, rows, fault) || rows.empty()) Fail("exported CSV unreadable");
  const nlohmann::json entries = nlohmann::json::parse(*json, nullptr, false);
  if (!entries.is_array()) Fail("exported JSON unreadable");
  if (entries.size() + 1 != rows.size()) Fail("CSV and JSON hold different numbers of rows");

  webdir::RecordFile file(site.recordsPath, site.layout);
  if (!file.OpenAsItIs(false).ok()) Fail("an exported file cannot be opened");
  std::vector<int32_t> live;
  if (!file.AppendLiveLines(live).ok()) Fail("the exported file cannot be read");
  const size_t expected =
      (control & 0x08) != 0 ? static_cast<size_t>(file.LineCount() - 1) : live.size();
  if (entries.size() != expected) Fail("export rows other than the lines asked for");

  const std::vector<std::string>& columns = rows[0].cells;
  for (size_t k = 0; k < entries.size(); ++k) {
    const nlohmann::json& entry = entries[k];
    const std::vector<std::string>& cells = rows[k + 1].cells;
    if (!entry.is_object() || entry.size() != columns.size() || cells.size() != columns.size()) {
      Fail("a row without one cell for each column");
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      if (!entry.contains(columns[c])) Fail("a JSON entry without a column of the CSV header");
      const nlohmann::json& value = entry[columns[c]];
      if (value.is_boolean()) {
        if (cells[c] != (value.get<bool>() ? "yes" : "")) Fail("CSV and JSON disagree on deleted");
      } else if (!value.is_string()) {
        Fail("a JSON cell that is no text");
      } else if (webdir::admin::IsValidUtf8(cells[c]) &&
                 value.get<std::string>() != webdir::admin::UnshieldFormula(cells[c])) {
        // The CSV shields a cell a spreadsheet would run; import takes that off.
        Fail("CSV and JSON disagree on a cell");
      }
    }
  }
  return 0;
}
