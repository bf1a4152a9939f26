#include "admin/csv.h"

#include <algorithm>

namespace webdir::admin {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether `cell` from byte `from` on starts with a byte a spreadsheet
// takes for the start of a formula.
bool FormulaStartsAt(std::string_view cell, size_t from) {
  return from < cell.size() &&
         std::string_view("=+-@\t\r").find(cell[from]) != std::string_view::npos;
}

}  // namespace

bool ReadCsv(std::string_view text, std::vector<CsvRecord>& records, CsvFault& fault) {
  if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
  size_t at = 0;
  int line = 1;
  // Whether the record ends at `at`: a LF, a CR LF, or the end of the text.
  auto recordEnds = [&] {
    return at >= text.size() || text[at] == '\n' ||
           (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
  };
  auto skipRecordEnd = [&] {
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    ++line;
  };
  while (at < text.size()) {
    CsvRecord record;
    record.line = line;
    if (recordEnds()) {  // an empty line
      skipRecordEnd();
      continue;
    }
    for (;;) {
      std::string cell;
      if (at < text.size() && text[at] == '"') {
        const int opened = line;
        ++at;
        for (;;) {
          if (at >= text.size()) {
            fault = {opened, "the quoted cell opened on this line is never closed"};
            return false;
          }
          const char c = text[at++];
          if (c == '"') {
            if (at < text.size() && text[at] == '"') {
              cell.push_back('"');
              ++at;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          cell.push_back(c);
        }
        if (!recordEnds() && text[at] != ',') {
          fault = {line, "a closing quote must be followed by a comma or the end of the line"};
          return false;
        }
      } else {
        while (!recordEnds() && text[at] != ',') {
          if (text[at] == '"') {
            fault = {line,
                     "a quote inside a cell that does not start with one (write the cell "
                     "in quotes and its quotes twice)"};
            return false;
          }
          cell.push_back(text[at++]);
        }
      }
      record.cells.push_back(std::move(cell));
      if (recordEnds()) break;
      ++at;  // the comma
    }
    records.push_back(std::move(record));
    if (at < text.size()) skipRecordEnd();
  }
  return true;
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells) {
  for (size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) out.push_back(',');
    const std::string& cell = cells[k];
    // Unquoted, a record of one empty cell would be an empty line, which
    // the reader skips, and a byte-order mark at the start of the text is
    // skipped too.
    const bool plain = cell.find_first_of(",\"\r\n") == std::string::npos &&
                       !(cells.size() == 1 && cell.empty()) && cell.substr(0, 3) != kByteOrderMark;
    if (plain) {
      out.append(cell);
      continue;
    }
    out.push_back('"');
    for (char c : cell) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.append("\r\n");
}

std::string ShieldFormula(std::string_view cell) {
  const size_t quotes = std::min(cell.find_first_not_of('\''), cell.size());
  if (!FormulaStartsAt(cell, quotes)) return std::string(cell);
  return "'" + std::string(cell);
}

std::string UnshieldFormula(std::string_view cell) {
  const size_t quotes = std::min(cell.find_first_not_of('\''), cell.size());
  if (quotes == 0 || !FormulaStartsAt(cell, quotes)) return std::string(cell);
  return std::string(cell.substr(1));
}

}  // namespace webdir::admin
