// webdir-admin's CSV reader over fuzzed text: the records it reads, written
// back with the CSV writer and read again, are the same records, cell for
// cell; the line it names for a record or a fault lies within the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/csv.h"
#include "fuzz/fuzz_support.h"

namespace webdir::fuzz {
namespace {

// The last line a reader can name: one past each LF.
int LastLine(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace
}  // namespace webdir::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webdir::fuzz;
  using webdir::admin::CsvFault;
  using webdir::admin::CsvRecord;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<CsvRecord> records;
  CsvFault fault;
  if (!webdir::admin::ReadCsv(text, records, fault)) {
    if (fault.line < 1 || fault.line > LastLine(text)) Fail("a fault on a line out of the text");
    if (fault.text.empty()) Fail("a fault without a reason");
    return 0;
  }
  int line = 1;
  for (const CsvRecord& record : records) {
    if (record.line < line || record.line > LastLine(text)) {
      Fail("a record on a line out of order or out of the text");
    }
    line = record.line;
  }

  std::string written;
  for (const CsvRecord& record : records) webdir::admin::AppendCsvRecord(written, record.cells);
  std::vector<CsvRecord> again;
  if (!webdir::admin::ReadCsv(written, again, fault)) Fail("the writer's CSV is refused");
  if (again.size() != records.size()) Fail("records lost or gained when written back");
  for (size_t k = 0; k < records.size(); ++k) {
    if (again[k].cells != records[k].cells) Fail("cells changed when written back");
  }
  return 0;
}
