// The CSV writer and reader of export and import: whatever cells a record
// holds, the writer's text reads back as the same records.
#include "admin/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace webdir::admin {
namespace {

TEST(Csv, WrittenRecordsReadBackAsTheSameCells) {
  using Cells = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<Cells> records;
  };
  const Case cases[] = {
      {"plain cells and empty ones", {{"Name", "E-mail", ""}, {"Ann", "", "x"}}},
      {"commas, quotes and line breaks", {{"a,b", "say \"hi\"", "one\ntwo", "cr\ronly", "\r\n"}}},
      {"a record of one empty cell", {{"Name"}, {""}, {"Bo"}}},
      {"only records of one empty cell", {{""}, {""}}},
      {"a first cell that starts with a byte-order mark", {{"\xEF\xBB\xBFName", "x"}}},
      {"a byte-order mark in a later record", {{"a"}, {"\xEF\xBB\xBF"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (const Cells& cells : c.records) AppendCsvRecord(text, cells);
    std::vector<CsvRecord> read;
    CsvFault fault;
    ASSERT_TRUE(ReadCsv(text, read, fault)) << fault.line << ": " << fault.text;
    ASSERT_EQ(read.size(), c.records.size()) << text;
    for (size_t k = 0; k < read.size(); ++k) EXPECT_EQ(read[k].cells, c.records[k]) << text;
  }
}

TEST(Csv, CellsAreQuotedOnlyWhereTheyNeedIt) {
  std::string text;
  AppendCsvRecord(text, {"Ann", "", "a,b"});
  AppendCsvRecord(text, {""});
  AppendCsvRecord(text, {"q\"", "\xEF\xBB\xBF"});
  EXPECT_EQ(text, "Ann,,\"a,b\"\r\n\"\"\r\n\"q\"\"\",\"\xEF\xBB\xBF\"\r\n");
}

// A cell a spreadsheet would run as a formula gets one more apostrophe;
// the reader's side takes exactly one off, so every cell comes back.
TEST(Csv, FormulaCellsGetOneApostropheMoreAndLoseItAgain) {
  struct Case {
    const char* cell;
    const char* shielded;
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://e.example/\",\"x\")", "'=HYPERLINK(\"http://e.example/\",\"x\")"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@x", "'@x"},
      {"\tlead", "'\tlead"},
      {"\rlead", "'\rlead"},
      {"'=already", "''=already"},
      {"''+twice", "'''+twice"},
      {"=", "'="},
      {"'", "'"},
      {"''", "''"},
      {"'plain", "'plain"},
      {"a=b", "a=b"},
      {" =spaced", " =spaced"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(ShieldFormula(c.cell), c.shielded);
    EXPECT_EQ(UnshieldFormula(ShieldFormula(c.cell)), c.cell);
  }
  // A file written by hand: one apostrophe comes off a shielded cell, none
  // off any other.
  EXPECT_EQ(UnshieldFormula("'=1"), "=1");
  EXPECT_EQ(UnshieldFormula("'text"), "'text");
  EXPECT_EQ(UnshieldFormula("=1"), "=1");
}

}  // namespace
}  // namespace webdir::admin
