// The open record file of a run: its lines by number, the deleted-line
// counter in the header line, the writes an entry needs (append one line,
// overwrite one line in place, mark one line deleted), and a read-ahead
// scanner for passes over every line. Every write is checked; a failed
// append leaves the file at its old length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/posix_file.h"
#include "store/record.h"

namespace webdir {

// The text of a line from the bytes at its offset, as ReadRecord takes it:
// at most W + 2 bytes (`available` at most), up to the first LF, without a
// CR before that.
std::string_view LineText(const char* at, int64_t available, const RecordLayout& layout);

class RecordFile {
 public:
  RecordFile(std::string path, const RecordLayout& layout)
      : path_(std::move(path)), layout_(layout) {}

  const std::string& Path() const { return path_; }
  const RecordLayout& Layout() const { return layout_; }
  PosixFile& File() { return file_; }
  const PosixFile& File() const { return file_; }

  // Lines in the file, header line included, as counted at opening (and
  // after a compaction); lines appended in this run are not counted.
  int64_t LineCount() const { return lineCount_; }
  void SetLineCount(int64_t count) { lineCount_ = count; }

  // Line i (0 = header line) without its line end; the empty record when
  // the line starts at or beyond the end of the file.
  EntryRecord ReadRecord(int64_t i) const;
  // The first byte of line i, or 0 when it cannot be read.
  char FirstByteOf(int64_t i) const;

  int ReadDeletedCount() const;
  bool WriteDeletedCount(int count);

  // Appends `line` and its CR LF in one write at the end of the file. On
  // failure the file is cut back to its old length.
  bool AppendLine(std::string_view line);
  // Overwrites the W bytes of line i; its CR LF stays. On failure the old
  // bytes are written back.
  bool OverwriteLine(int64_t i, std::string_view line);
  // Writes the deleted mark over the first byte of line i.
  bool MarkDeleted(int64_t i);
  // Sets the first byte of line i back to `byte` (undoing a mark).
  bool RestoreFirstByte(int64_t i, char byte);
  bool Sync() { return file_.Sync(); }

 private:
  std::string path_;
  RecordLayout layout_;
  PosixFile file_;
  int64_t lineCount_ = 0;
};

// Many lines by number, each exactly as ReadRecord gives its text, without a
// read for each line where that can be helped: when the lines asked for fit
// a small budget they are read up front, neighbours in one read; when they
// make up a good part of the file, the file is mapped for reading; lines
// spread thinly over a large file are read one at a time. (No run of this
// program shortens a file that another run has locked: writers wait for the
// lock, and the compaction replaces the file rather than cutting it.)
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

 private:
  void ReadUpFront(std::vector<int32_t> lines);

  const RecordFile& file_;
  int64_t size_ = 0;  // the file's length when the reader was made
  const char* map_ = nullptr;
  std::vector<int32_t> held_;   // line numbers read up front, ascending
  std::vector<size_t> starts_;  // where each held line begins in text_, then the end
  std::string text_;
  std::string single_;  // a line read on its own when neither way works
};

// Reads lines one after another from an offset through a large buffer; each
// line is handed out as a view without its line end (LF, and a CR before
// it), valid until the next call. No allocation per line. With `longestLine`
// set, a longer line is handed out cut to that many bytes (the rest of it is
// skipped), so a damaged file without line ends cannot grow the buffer.
class LineScanner {
 public:
  explicit LineScanner(const PosixFile& file, int64_t startOffset = 0, size_t longestLine = 0,
                       size_t bufferSize = 1 << 18);

  // The next line, or false at the end of the file (or on a read error).
  bool Next(std::string_view& line);

 private:
  bool Refill();

  const PosixFile& file_;
  int64_t fileOffset_;  // file offset of buffer_[end_]
  // Not cleared when made: a short file touches only the memory it fills.
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  size_t longestLine_;
  bool skipping_ = false;  // inside the rest of a line that was cut
};

}  // namespace webdir
