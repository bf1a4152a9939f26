// LineReader: the lines of a set of line numbers of the record file (the
// matches of a search, in the order a page shows them), each read where it
// starts, with the mapping-or-reading choice made here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace webdir {

class RecordFile;

// Many lines by number, each exactly as ReadRecord gives its text, without a
// read for each line where that can be helped: when the lines asked for fit
// a small budget they are read up front, neighbours in one read; when they
// make up a good part of the file, the file is mapped for reading; lines
// spread thinly over a large file are read one at a time.
class LineReader {
 public:
  // `lines`: the line numbers that Line() will be asked for, in any order.
  LineReader(const RecordFile& file, const std::vector<int32_t>& lines);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The text of line i, which must be one of `lines`; valid until the next
  // call.
  std::string_view Line(int32_t i);
  // Starts bringing line i into the cache, for a Line(i) a little later.
  void Prefetch(int32_t i) const;
  // The first read that failed: its lines came out empty. Ok when none did.
  const Status& status() const { return status_; }

 private:
  void ReadUpFront(std::vector<int32_t> lines);
  void KeepFirstFailure(Status status);

  const RecordFile& file_;
  int64_t size_ = 0;  // the file's length when the reader was made
  const char* map_ = nullptr;
  std::vector<int32_t> held_;   // line numbers read up front, ascending
  std::vector<size_t> starts_;  // where each held line begins in text_, then the end
  std::string text_;
  std::string single_;  // a line read on its own when neither way works
  Status status_;
};

}  // namespace webdir
