// RecordFile: the one door to the record file's bytes. It opens the file
// (creating, validating and repairing it) under the run's lock, hands out
// its lines in every pattern the program reads them (one line by number, a
// forward scan, the live lines, a set of lines by number), makes every write
// (append one line, overwrite one line in place, mark one line deleted, the
// deleted-line counter) and rewrites the file without its deleted lines.
// Nobody else reads, writes or maps the file; whether lines are read or
// mapped is decided here.
//
// Locking: a run holds a flock on the file from opening to its end,
// exclusive when it may write, shared when it only reads. A reader that
// finds it must write (creation, counter repair) starts again exclusively.
// A writer that got its lock checks that the path still names the file it
// locked (a compaction replaces the file) and opens it again if not; a
// reader reads the file it opened, which holds the directory as it was
// when it was replaced. No run
// shortens a file that another run has locked: writers wait for the lock,
// and the compaction replaces the file rather than cutting it.
//
// Reads that fail read as the end of the file: a page shows what could be
// read. Large scans and the display look at the file through a mapping
// when the file offers one, and there a failed read cannot be seen: it ends
// the run (SIGBUS) instead. Writes return a Status; a failed write takes
// back what it can.
#pragma once

#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "core/types.h"
#include "store/file.h"
#include "store/record.h"
#include "store/sibling_files.h"
#include "store/status.h"

namespace webdir {

// The text of a line from the bytes at its offset, as ReadRecord takes it:
// at most W + 2 bytes (`available` at most), up to the first LF, without a
// CR before that.
std::string_view LineText(const char* at, int64_t available, const RecordLayout& layout);

// What opening found.
struct OpenResult {
  // Set when the run must end with this message: CannotOpen (status 1),
  // Created or Damaged (status 0).
  std::optional<FileMessage> endMessage;
  // The header line did not start with a digit and its counter was reset.
  bool counterReset = false;
  // Why the file could not be opened or created, for the webmaster.
  Status status;
  // What the opening put right (a change or an add cut off half-way), for
  // the webmaster; empty when nothing.
  std::string repairs;
};

// How a whole write of an entry went: made and synced, or failed, and then
// whether the file holds its old bytes again.
struct WriteResult {
  Status status;          // the first failure; ok when the write was made
  bool restored = true;   // after a failure: the old bytes are back (and synced)
  Status restoreFailure;  // why they are not, when not
  bool ok() const { return status.ok(); }
};

// Makes a write past the file size limit (RLIMIT_FSIZE) fail with EFBIG
// instead of ending the run with SIGXFSZ. Done once, before the run's first
// write of a file: every write of the record file is made under a
// SignalHold, which calls it; runs that write no file skip the call.
void IgnoreFileSizeSignal();

// Holds off the signals a web server sends when its client goes away
// (SIGTERM, SIGHUP, SIGINT, SIGPIPE) while a write and its sync run, so that
// a run is not ended between them; they arrive when the hold ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;  // the signal mask before the hold
};

// Exit status of a run that ends on `message`.
inline int ExitStatusFor(FileMessage message) { return message == FileMessage::CannotOpen ? 1 : 0; }

// A buffer for reads of many lines whose start is aligned to 64 bytes: the
// kernel copies cached file pages several times more slowly into a buffer
// that starts 8 or 16 bytes past such a boundary (where malloc puts a large
// block) when the read starts on a page of the file: 1.7 GB/s against
// 6.9 GB/s here for reads of 256 KiB. Not cleared when made or grown: a
// short file touches only the memory it fills.
class ReadBuffer {
 public:
  static constexpr size_t kAlignment = 64;

  ReadBuffer() = default;
  explicit ReadBuffer(size_t size) { Reserve(size); }

  char* Data() const { return bytes_.get(); }
  size_t Capacity() const { return capacity_; }
  // At least `size` bytes; what the buffer held is kept when `keep` is set.
  void Reserve(size_t size, bool keep = false);

 private:
  struct Free {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<char[], Free> bytes_;
  size_t capacity_ = 0;
};

class LineScanner;
class LineReader;

// Writes a new file front to back in pieces of about a mebibyte (the
// rewrites of the record file fill their new file with it).
class PieceWriter {
 public:
  explicit PieceWriter(File& file) : file_(file) { out_.reserve(kFlushAt + (1 << 16)); }
  Status Append(std::string_view bytes) {
    out_.append(bytes);
    return out_.size() >= kFlushAt ? Flush() : Status();
  }
  // Writes what is held; the rewrite calls it once more at the end. The disk
  // starts on what is written every few megabytes, so that the final sync
  // waits for little more than the last of them.
  Status Flush() {
    Status status = file_.WriteAt(written_, out_);
    written_ += static_cast<int64_t>(out_.size());
    out_.clear();
    if (status.ok() && written_ - writebackFrom_ >= kWritebackEvery) {
      file_.StartWriteback(writebackFrom_, written_ - writebackFrom_);
      writebackFrom_ = written_;
    }
    return status;
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  static constexpr int64_t kWritebackEvery = int64_t{8} << 20;
  File& file_;
  std::string out_;
  int64_t written_ = 0;
  int64_t writebackFrom_ = 0;
};

class RecordFile {
 public:
  RecordFile(std::string path, const RecordLayout& layout, FileSystem& files = FileSystem::Posix())
      : path_(std::move(path)), layout_(layout), files_(files), siblings_(path_, files_) {}
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& Path() const { return path_; }
  const RecordLayout& Layout() const { return layout_; }

  // Opens the file for a run and takes its lock: creates a fresh file with
  // its header line when it is missing or shorter than one line (stamped
  // with `now`), refuses one whose length is not a whole number of lines,
  // and resets a header line that does not start with a digit. Whatever
  // stands beside the file at a sibling's path and is no regular file is
  // removed (see SiblingFiles), a run that only reads taking the exclusive
  // lock for it.
  OpenResult Open(const Settings& settings, bool exclusive, const RequestTime& now);
  // Opens an existing file as it stands and takes the lock; the line count
  // is its whole lines. For tools and tests that look at any file.
  Status OpenAsItIs(bool exclusive);

  // Lines in the file, header line included, as counted at opening (and
  // after a compaction); lines appended in this run are not counted.
  int64_t LineCount() const { return lineCount_; }

  // Line i (0 = header line) without its line end; the empty record when
  // the line starts at or beyond the end of the file.
  EntryRecord ReadRecord(int64_t i) const;
  // The first byte of line i, or 0 when it cannot be read.
  char FirstByteOf(int64_t i) const;
  // The deleted-line counter of the header line.
  // `failed` (when given) tells a read that failed, which reads as 0.
  int ReadDeletedCount(bool* failed = nullptr) const;

  // Every line from line `first` on, in file order, as LineScanner reads
  // them (each line up to its line end).
  LineScanner ScanFrom(int64_t first, size_t longestLine = 0) const;
  // Lines `first` to LineCount()-1, each read where it starts, at
  // i * (W + 2), so a stray line end inside a line never shifts which line
  // is which. `visit` returns false to stop.
  template <typename Visit>
  void VisitLinesByOffset(int64_t first, Visit visit) const;
  // The same lines as blocks of their bytes, in file order:
  // visit(firstLine, bytes, size) gets the bytes of the lines from line
  // `firstLine` on, `size` a whole number of lines but at the end of what
  // could be read; the bytes are valid while visit runs. `visit` returns
  // false to stop.
  template <typename Visit>
  void VisitLineBlocks(int64_t first, Visit visit) const;
  // Appends the number of every live entry line, in file order.
  void AppendLiveLines(std::vector<int32_t>& lines) const;

  // The note kept beside the file (".NAME.note" in its folder): a line of
  // text that tells later runs what an earlier one already did; "" when
  // there is none. Losing it costs only that work done again.
  std::string ReadNote() const;
  // Replaces the note; a note that cannot be written is simply missing.
  void WriteNote(std::string_view text);
  // Removes the note, for a tool that changed the file behind the CGI's back.
  void ForgetNote();
  // The journal a change keeps beside the file while it writes
  // (".NAME.journal" in its folder).
  std::string JournalPath() const { return siblings_.PathOf(kJournalSuffix); }
  // What tells the open file from another at its path; empty when unknown.
  std::string Identity() const { return file_ != nullptr ? file_->Identity() : ""; }
  // What tells the file's bytes now from its bytes at another time (see
  // File::Version); empty when it cannot be told or no file is open. A
  // command that plans its writes under the shared lock writes them under
  // the exclusive lock only when the version is still the one it planned on.
  std::string Version() const { return file_ != nullptr ? file_->Version() : ""; }

  // The writes of the actions, each made durable before it returns, with
  // the signals held off: a new line at the end; line i replaced, with a
  // journal of its old bytes beside the file until the new ones are synced,
  // so that a run ended half-way leaves the old line (the next opening puts
  // it back); line i marked deleted and the counter raised. On failure each
  // puts the old bytes back and says whether that worked.
  WriteResult AddLine(std::string_view line);
  WriteResult ReplaceLine(int64_t i, std::string_view line);
  WriteResult DeleteLine(int64_t i);

  // Appends `line` and its CR LF in one write at the end of the file. On
  // failure the file is cut back to its old length.
  Status AppendLine(std::string_view line);
  // Overwrites the W bytes of line i; its CR LF stays. On failure the old
  // bytes are written back.
  Status OverwriteLine(int64_t i, std::string_view line);
  // Writes the deleted mark over the first byte of line i.
  Status MarkDeleted(int64_t i);
  // Sets the first byte of line i back to `byte` (undoing a mark).
  Status RestoreFirstByte(int64_t i, char byte);
  // Stores the deleted-line counter: its digits and the field end mark over
  // the header line's first bytes. A count above kCounterMax is stored as
  // kCounterMax, so the counter never grows past its slot.
  Status WriteDeletedCount(int count);
  Status Sync();

  // Rewrites the file without its deleted lines: the live lines, in order,
  // after the header line (its counter set to 0) go into a sibling file of
  // the same mode, which is synced and renamed over the record file, so the
  // record file is at every moment either the old file or the new one. The
  // run keeps its exclusive lock: the sibling is locked before the rename
  // and becomes the run's open file. A file without deleted lines only gets
  // its counter set to 0. On failure the old file is untouched and no
  // sibling is left behind; a read that fails during the scans is such a
  // failure, so the file is never rewritten from part of its lines, and so
  // is a file whose lines do not all stand at their places (a stray or a
  // lost line end), which is left as it is, counter and all.
  Status Compact();

  // For tools that write many lines at once (record_file_rewrite.cc).
  // Appends `lines`, each W bytes, in one write after the file's end and
  // syncs once; on failure the file is cut back to its old length, as
  // AddLine does, so either every line is added or none.
  WriteResult AddLines(const std::vector<std::string>& lines);
  // The same for lines already joined: each W bytes and its CR LF, so that
  // a tool that made them before it took the exclusive lock only writes
  // them under it.
  WriteResult AddLines(std::string_view joined) { return AppendLines(joined); }
  // Replaces the whole file with `lines` (the header line first), each
  // `layout.recordWidth` bytes, the way Compact replaces it: a sibling file
  // of the same mode, synced and renamed over the record file, so the
  // record file is at every moment the old file or the new one. The run
  // then holds the exclusive lock on the new file, read with `layout`. On
  // failure the old file is untouched and no sibling is left behind.
  Status ReplaceAll(const RecordLayout& layout, const std::vector<std::string>& lines);

 private:
  friend class LineScanner;
  friend class LineReader;

  // Opens the file at `path_` and takes the lock; with the exclusive lock,
  // again when a compaction replaced it while this run waited (a reader
  // reads the file it opened).
  Status OpenAndLock(bool exclusive);
  // The file's length, or -1 when it cannot be read (treated as empty).
  int64_t SizeOrNone() const;
  // Reads at `offset`; the count read, 0 at the end or on an error (then
  // `*failed` is set, when given).
  size_t ReadBytes(int64_t offset, char* buffer, size_t size, bool* failed = nullptr) const;
  // Whether head_ holds the first kCounterBytes of the file, read now if
  // need be (a read that fails is tried again next time).
  bool KnowHead() const;
  // Every write of the file goes through these, which forget head_.
  Status WriteAt(int64_t offset, std::string_view data);
  Status Truncate(int64_t length);

  // Makes the bytes at `offset` `old` again and syncs; ok when the file
  // holds them afterwards, whatever the writes on the way said.
  Status PutBack(int64_t offset, std::string_view old);
  // Whether the first `lines` lines each end in CR LF and hold no CR or LF
  // before it.
  bool WholeLinesAreSound(int64_t lines) const;
  // Puts back the old bytes of a replace that a journal beside the file
  // says was cut off; the result says what happened, empty for nothing.
  Status ReplayJournal(bool* replayed);
  // The result of a write refused because the file was opened for reading
  // only (EACCES).
  WriteResult RefusedAsReadOnly() const;
  // Replaces the file with a new one that `fill` writes front to back: a
  // sibling ".NAME<suffix>" beside the real file (links resolved), made
  // afresh, locked, filled, synced and renamed over it, so that the file is
  // at every moment the old one or the new one; the new file becomes the
  // run's. On failure the sibling goes and the old file stays.
  Status ReplaceFile(std::string_view suffix, const std::function<Status(PieceWriter&)>& fill);
  // Whether ReplaceFile and Compact may rewrite the open file.
  bool MayRewrite() const;
  // AddLine and AddLines: appends `bytes`, whole lines with their line
  // ends, syncs them, and on failure cuts the file back to its old length.
  WriteResult AppendLines(std::string_view bytes);

  // A scan of this many bytes or more maps the file a window at a time
  // instead of reading it, where the file can be mapped.
  static constexpr int64_t kMapScanFrom = int64_t{1} << 20;
  static constexpr int64_t kScanWindowBytes = int64_t{16} << 20;

  std::string path_;
  RecordLayout layout_;
  FileSystem& files_;
  SiblingFiles siblings_;  // the files beside it, the journal and the note
  std::unique_ptr<File> file_;
  int64_t lineCount_ = 0;
  // The header line's first bytes (the deleted-line counter), read once
  // for the opening's checks and the purge rule; forgotten at every write.
  mutable std::array<char, kCounterBytes> head_{};
  mutable bool headKnown_ = false;
};

template <typename Visit>
void RecordFile::VisitLineBlocks(int64_t first, Visit visit) const {
  const int64_t lineSize = layout_.LineSize();
  int64_t blockFirst = std::max<int64_t>(first, 0);
  // A long scan looks at the file through mappings of a window at a time
  // (the kernel copies nothing, and no more than a window of the file's
  // pages stays mapped); a short one, or a file without mappings, reads.
  const int64_t size = SizeOrNone();
  const int64_t end = std::min(size, layout_.LineOffset(lineCount_));
  if (end - layout_.LineOffset(blockFirst) >= kMapScanFrom) {
    const int64_t perWindow = std::max<int64_t>(1, kScanWindowBytes / lineSize);
    for (; blockFirst < lineCount_; blockFirst += perWindow) {
      const int64_t from = layout_.LineOffset(blockFirst);
      const int64_t bytes = std::min(end, from + perWindow * lineSize) - from;
      if (bytes <= 0) return;
      const char* view = file_->MapRange(from, bytes);
      if (view == nullptr) break;  // the rest is read
      const bool going = visit(blockFirst, view, static_cast<size_t>(bytes));
      file_->UnmapRange(view, from, bytes);
      if (!going) return;
    }
  }
  const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(kScanBlockBytes) / lineSize);
  ReadBuffer block;
  for (; blockFirst < lineCount_; blockFirst += perBlock) {
    const int64_t lines = std::min(perBlock, lineCount_ - blockFirst);
    const auto want = static_cast<size_t>(lines * lineSize);
    block.Reserve(want);
    const size_t got = ReadBytes(layout_.LineOffset(blockFirst), block.Data(), want);
    if (got == 0) return;
    if (!visit(blockFirst, static_cast<const char*>(block.Data()), got) || got < want) return;
  }
}

template <typename Visit>
void RecordFile::VisitLinesByOffset(int64_t first, Visit visit) const {
  const auto lineSize = static_cast<size_t>(layout_.LineSize());
  VisitLineBlocks(first, [&](int64_t blockFirst, const char* bytes, size_t size) {
    int64_t i = blockFirst;
    for (size_t start = 0; start < size; start += lineSize, ++i) {
      if (!visit(i, LineText(bytes + start, static_cast<int64_t>(size - start), layout_))) {
        return false;
      }
    }
    return true;
  });
}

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
  LineScanner(const RecordFile& file, int64_t startOffset, size_t longestLine = 0,
              size_t bufferSize = kScanBlockBytes);

  // The next line, or false at the end of the file (or on a read error).
  bool Next(std::string_view& line);
  // True when the scan ended on a read error rather than at the end of the
  // file: a caller that rewrites the file from the scan must not take the
  // lines it got for all of them.
  bool Failed() const { return failed_; }

 private:
  bool Refill();

  const RecordFile& file_;
  int64_t fileOffset_;  // file offset of buffer_[end_]
  ReadBuffer buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  size_t longestLine_;
  bool skipping_ = false;  // inside the rest of a line that was cut
  bool failed_ = false;    // a read failed
};

}  // namespace webdir
