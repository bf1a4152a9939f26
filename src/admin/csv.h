// Comma-separated values as RFC 4180 writes them: cells separated by
// commas, records by CR LF, a cell that holds a comma, a double quote or a
// line break enclosed in double quotes, a double quote inside such a cell
// written twice. The reader also takes LF alone as the end of a record and
// keeps the line breaks inside quoted cells as they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace webdir::admin {

struct CsvRecord {
  int line = 0;  // the line of the file (from 1) the record starts on
  std::vector<std::string> cells;
};

struct CsvFault {
  int line = 0;
  std::string text;
};

// Reads every record of `text`. A byte-order mark at the start is skipped,
// and so are empty lines. False on the first malformed record, with where
// and why in `fault`: a quote inside a cell that does not start with one,
// a closing quote not followed by a comma or the record's end, a quoted cell
// still open at the end of the file.
bool ReadCsv(std::string_view text, std::vector<CsvRecord>& records, CsvFault& fault);

// Appends one record, cells quoted where they need it, and its CR LF: what
// ReadCsv reads back as the same cells. A cell is quoted when it holds a
// comma, a double quote or a line break, when it starts with a byte-order
// mark, and when it is the only cell of its record and empty.
void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells);

// A spreadsheet takes a cell that starts with = + - @, a tab or a CR as a
// formula. ShieldFormula puts one more apostrophe in front of a cell that
// starts with such a byte after any apostrophes (^'*[=+\-@\t\r]), so that
// the spreadsheet shows it as text; UnshieldFormula takes one apostrophe
// off a cell that starts with apostrophes and such a byte
// (^'+[=+\-@\t\r]). UnshieldFormula(ShieldFormula(x)) is x for every x.
std::string ShieldFormula(std::string_view cell);
std::string UnshieldFormula(std::string_view cell);

}  // namespace webdir::admin
