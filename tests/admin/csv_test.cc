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

}  // namespace
}  // namespace webdir::admin
