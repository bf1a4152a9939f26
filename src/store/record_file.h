// RecordFile: the one door to the record file's bytes. It opens the file
// (creating, validating and repairing it) under the run's lock, hands out
// its lines in every pattern the program reads them (one line by number, a
// forward scan, the live lines, a set of lines by number), makes every write
// and rewrites the file without its deleted lines. Callers write through
// operations that keep the file whole: an entry added, replaced (with a
// journal) or deleted, each synced and put back on failure; many lines
// added or the whole file replaced at once; and a Batch for the marks and
// the counter of the expiry pass and for a compaction. The raw writes of a
// few bytes are this class's own. Nobody else reads, writes or maps the
// file; whether lines are read or mapped is decided here and in its two
// readers of many lines, LineScanner (line_scanner.h) and LineReader
// (line_reader.h).
//
// Locking: a run holds a flock on the file from opening to its end,
// exclusive when it may write, shared when it only reads. A reader that
// finds it must write (creation, counter repair) starts again exclusively.
// A writer that got its lock checks that the path still names the file it
// locked (a compaction replaces the file) and opens it again if not; a
// reader reads the file it opened, which holds the directory as it was
// when it was replaced. No run shortens a file that another run has
// locked: writers wait for the lock, and the compaction replaces the file
// rather than cutting it.
//
// Every read says when it failed: what could be read up to the failure is
// handed out (a page shows it), and the failure comes back as a Status (a
// rewrite, a tool or a pass that must see every line stops). Large scans
// and the display look at the file through a mapping when the file offers
// one, and there a failed read cannot be seen: it ends the run (SIGBUS)
// instead. Writes return a Status; a failed write takes back what it can.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "core/clock.h"
#include "core/status.h"
#include "core/types.h"
#include "store/file.h"
#include "store/line_blocks.h"
#include "store/line_scanner.h"
#include "store/read_buffer.h"
#include "store/record.h"
#include "store/search_index.h"
#include "store/sibling_files.h"
#include "store/signal_hold.h"

namespace webdir {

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
  // Why the search index the options ask for is not used in this run, for
  // the webmaster; empty when it is used or not asked for.
  std::string indexNote;
};

// How a whole write of an entry went: made and synced, or failed, and then
// whether the file holds its old bytes again.
struct WriteResult {
  Status status;          // the first failure; ok when the write was made
  bool restored = true;   // after a failure: the old bytes are back (and synced)
  Status restoreFailure;  // why they are not, when not
  bool ok() const { return status.ok(); }
};

// Exit status of a run that ends on `message`.
inline int ExitStatusFor(FileMessage message) { return message == FileMessage::CannotOpen ? 1 : 0; }

class LineReader;
class PieceWriter;

class RecordFile {
 public:
  RecordFile(std::string path, const RecordLayout& layout, FileSystem& files = FileSystem::Posix())
      : path_(std::move(path)), layout_(layout), files_(files), siblings_(path_, files_) {}
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& Path() const { return path_; }
  // The door to the small files beside it (the site key, the rate table).
  const SiblingFiles& Siblings() const { return siblings_; }
  const RecordLayout& Layout() const { return layout_; }
  // The file system the file and its siblings are reached through.
  FileSystem& Files() const { return files_; }

  // Opens the file for a run and takes its lock: creates a fresh file with
  // its header line when it is missing or shorter than one line (stamped
  // with `now`), refuses one whose length is not a whole number of lines,
  // and resets a header line that does not start with a digit. Whatever
  // stands beside the file at a sibling's path and is no regular file is
  // removed (see SiblingFiles), a run that only reads taking the exclusive
  // lock for it. Bytes that cannot be read are never made anew or cut: the
  // run cannot open the file, and it stays as it is.
  OpenResult Open(const Settings& settings, bool exclusive, const RequestTime& now);
  // Opens an existing file as it stands and takes the lock; the line count
  // is its whole lines. For tools and tests that look at any file.
  Status OpenAsItIs(bool exclusive);

  // The search index that describes this file, when the options ask for
  // one (index = auto) and the file had index-min-entries live entries at
  // opening; null otherwise (see search_index.h). Every write of this
  // class keeps it up to date under the exclusive lock; a run that only
  // reads only asks it.
  SearchIndex* Index() const { return index_.get(); }
  // The live entries as the header's counter tells them: the lines less
  // the header line and the deleted-line counter.
  int64_t LiveEntries() const;
  // Makes the search index afresh from every line of the file, under the
  // exclusive lock; the run then uses it.
  Status BuildIndex();
  // ".NAME.index" in the file's folder.
  std::string IndexPath() const { return siblings_.PathOf(kIndexSuffix); }
  // What the index notes of the file: see SearchIndex.
  std::string IndexStamp() const;

  // Lines in the file, header line included, as counted at opening (and
  // after a compaction); lines appended in this run are not counted.
  int64_t LineCount() const { return lineCount_; }

  // Line i (0 = header line) without its line end, into `*record`: the
  // empty record when the line starts at or beyond the end of the file,
  // and the bytes there are when the file ends inside it. A read that
  // fails leaves `*record` empty and comes back.
  Status ReadRecord(int64_t i, EntryRecord* record) const;
  // The deleted-line counter of the header line, into `*count`; 0 when it
  // cannot be read, and the failure comes back.
  Status ReadDeletedCount(int* count) const;

  // Every line from line `first` on, in file order, as LineScanner reads
  // them (each line up to its line end); its status() tells a scan that
  // ended on a failed read.
  LineScanner ScanFrom(int64_t first, size_t longestLine = 0) const;
  // Lines `first` to LineCount()-1, each read where it starts, at
  // i * (W + 2), so a stray line end inside a line never shifts which line
  // is which. `visit` returns false to stop. The result is the read that
  // failed (the lines before it were visited), ok when every line up to
  // the end or the stop was.
  template <typename Visit>
  Status VisitLinesByOffset(int64_t first, Visit visit) const;
  // The same lines as blocks of their bytes, in file order:
  // visit(firstLine, bytes, size) gets the bytes of the lines from line
  // `firstLine` on, `size` a whole number of lines but at the end of the
  // file; the bytes are valid while visit runs. `visit` returns false to
  // stop. The result as VisitLinesByOffset's.
  template <typename Visit>
  Status VisitLineBlocks(int64_t first, Visit visit) const;
  // Appends the number of every live entry line, in file order; on a read
  // that fails, those before it, and the failure comes back.
  Status AppendLiveLines(std::vector<int32_t>& lines) const;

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

  // The marks, the counter and the compaction, written under one hold of
  // the signals and synced together (below).
  class Batch;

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
  // `layout.recordWidth` bytes, the way a compaction replaces it: a sibling
  // file of the same mode, synced and renamed over the record file, so the
  // record file is at every moment the old file or the new one. The run
  // then holds the exclusive lock on the new file, read with `layout`. On
  // failure the old file is untouched and no sibling is left behind.
  Status ReplaceAll(const RecordLayout& layout, const std::vector<std::string>& lines);

 private:
  friend class LineBlocks;
  friend class LineScanner;
  friend class LineReader;

  // The raw writes, each one write of a few bytes, unsynced: only the
  // operations above and a Batch make them, which hold the signals off and
  // sync. MarkDeleted writes the deleted mark over the first byte of line
  // i; WriteDeletedCount stores the counter, its digits and the field end
  // mark over the header line's first bytes (a count above kCounterMax as
  // kCounterMax, so the counter never grows past its slot).
  Status MarkDeleted(int64_t i);
  Status WriteDeletedCount(int count);
  Status Sync();
  // Rewrites the file without its deleted lines: the live lines, in order,
  // after the header line (its counter set to 0) go into a sibling file of
  // the same mode, which is synced and renamed over the record file, so the
  // record file is at every moment either the old file or the new one. The
  // run keeps its exclusive lock: the sibling is locked before the rename
  // and becomes the run's open file. A file without deleted lines only gets
  // its counter set to 0, unsynced. On failure the old file is untouched
  // and no sibling is left behind; a read that fails during the scans is
  // such a failure, so the file is never rewritten from part of its lines,
  // and so is a file whose lines do not all stand at their places (a stray
  // or a lost line end), which is left as it is, counter and all.
  Status Compact();

  // Opens the file at `path_` and takes the lock; with the exclusive lock,
  // again when a compaction replaced it while this run waited (a reader
  // reads the file it opened).
  Status OpenAndLock(bool exclusive);
  // The open file's length.
  Status Size(int64_t* size) const;
  // Reads up to `size` bytes at `offset`; `*got` is the count read, fewer
  // only at the end of the file, 0 on a failure.
  Status ReadBytes(int64_t offset, char* buffer, size_t size, size_t* got) const;
  // Whether head_ holds the first kCounterBytes of the file, read now if
  // need be (a read that fails is tried again next time).
  bool KnowHead() const;
  // Every write of the file goes through these, which forget head_.
  Status WriteAt(int64_t offset, std::string_view data);
  Status Truncate(int64_t length);

  // Makes the bytes at `offset` `old` again and syncs; ok when the file
  // holds them afterwards, whatever the writes on the way said.
  Status PutBack(int64_t offset, std::string_view old);
  // The steps of Open. What the opening reads of the file first.
  struct Shape;
  // The siblings at opening: what is no regular file goes, and a
  // journal's old line goes back. Both need the exclusive lock: without it
  // `*again` is set and nothing is done. What was put right goes to
  // `*repairs`.
  Status SettleSiblings(const Options& options, bool exclusive, bool* again, std::string* repairs);
  // Reads what the file's length, its last bytes and its header line say
  // into `*shape`; sets result's endMessage (and status) when the file is
  // damaged or cannot be read. Writes nothing.
  void Inspect(int64_t size, Shape* shape, OpenResult& result);
  // Whether the first `lines` lines each end in CR LF and hold no CR or LF
  // before it, into `*sound`.
  Status CheckWholeLines(int64_t lines, bool* sound) const;
  // Makes the file one fresh header line stamped with `now`, synced.
  Status WriteFreshHeader(const Settings& settings, const RequestTime& now);
  // Cuts the file back to `length` bytes, synced.
  Status CutBack(int64_t length);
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
  // Opens the search index at the end of an opening, when the options ask
  // for one and the file has enough live entries; sets `note` when it is
  // asked for and not used.
  void AttachIndex(const Options& options, std::string* note);
  // Runs `update` in one transaction of the index that ends by storing the
  // file's stamp. An index that fails is no longer used in this run (and,
  // its stamp being old, not in later ones until it is rebuilt).
  void UpdateIndex(const std::function<Status(SearchIndex&)>& update);
  // After an add: builds the index when the add brought the file up to
  // index-min-entries live entries.
  void BuildIndexWhenReached(int64_t liveBefore);
  // The lines of the file now, appended ones included.
  int64_t LinesNow() const;
  // MarkDeleted for a Batch: notes the line's old bytes for the index,
  // which learns of the marks at Commit.
  Status MarkDeletedInBatch(int64_t i);
  // A Batch's end: syncs, then tells the index.
  Status CommitBatch();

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
  // The search index: used when index_ is set; asked for by the options
  // (indexWanted_) from indexMin_ live entries on.
  std::unique_ptr<SearchIndex> index_;
  bool indexWanted_ = false;
  int64_t indexMin_ = 0;
  // Lines a Batch marked deleted, with their bytes before the mark, for
  // the index.
  std::vector<std::pair<int64_t, std::string>> batchRemovals_;
};

// Writes to the record file that go to the disk together, under one hold
// of the signals: the expiry pass's marks and the counter after them, a
// compaction and the counter it sets back. Each write is whole on its own
// (a mark is one byte, the counter a few bytes of the header line), so a
// batch cut off anywhere leaves a file that every run reads: marks of
// entries that were due to go, and a counter that may count fewer marks
// than there are (it only decides when to compact). Commit makes the
// batch's writes durable; a batch dropped without a Commit leaves them to
// the system. The file must be open for writing, under the exclusive lock.
class RecordFile::Batch {
 public:
  explicit Batch(RecordFile& file) : file_(file) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Writes the deleted mark over the first byte of line i.
  Status MarkDeleted(int64_t i) { return file_.MarkDeletedInBatch(i); }
  // Stores `count` as the deleted-line counter (kCounterMax at most).
  Status StoreDeletedCount(int count) { return file_.WriteDeletedCount(count); }
  // Rewrites the file without its deleted lines, or sets the counter of a
  // file without any to 0; see RecordFile::Compact.
  Status Compact() { return file_.Compact(); }
  // Syncs what the batch wrote.
  Status Commit() { return file_.CommitBatch(); }

 private:
  RecordFile& file_;
  SignalHold hold_;
};

template <typename Visit>
Status RecordFile::VisitLineBlocks(int64_t first, Visit visit) const {
  const int64_t lineSize = layout_.LineSize();
  int64_t blockFirst = std::max<int64_t>(first, 0);
  // A long scan looks at the file through mappings of a window at a time
  // (the kernel copies nothing, and no more than a window of the file's
  // pages stays mapped); a short one, or a file without mappings, reads
  // blocks into one buffer. Reading every scan was tried: it is faster only
  // while the file's cached pages are small (a file grown by single-line
  // appends), and 1.3x to 1.4x slower on a file written in large pieces or
  // read back from the disk, where the kernel maps many pages per fault
  // (bench/README.md). The size only decides that: without it the lines
  // are read.
  int64_t size = -1;
  if (!Size(&size).ok()) size = -1;
  const int64_t end = std::min(size, layout_.LineOffset(lineCount_));
  if (end - layout_.LineOffset(blockFirst) >= kMapScanFrom) {
    const int64_t perWindow = std::max<int64_t>(1, kScanWindowBytes / lineSize);
    for (; blockFirst < lineCount_; blockFirst += perWindow) {
      const int64_t from = layout_.LineOffset(blockFirst);
      const int64_t bytes = std::min(end, from + perWindow * lineSize) - from;
      if (bytes <= 0) return {};
      const char* view = file_->MapRange(from, bytes);
      if (view == nullptr) break;  // the rest is read
      const bool going = visit(blockFirst, view, static_cast<size_t>(bytes));
      file_->UnmapRange(view, from, bytes);
      if (!going) return {};
    }
  }
  LineBlocks blocks(*this, blockFirst);
  const char* bytes = nullptr;
  size_t got = 0;
  while (blocks.Next(&blockFirst, &bytes, &got)) {
    if (!visit(blockFirst, bytes, got)) return {};
  }
  return blocks.status();
}

template <typename Visit>
Status RecordFile::VisitLinesByOffset(int64_t first, Visit visit) const {
  const auto lineSize = static_cast<size_t>(layout_.LineSize());
  return VisitLineBlocks(first, [&](int64_t blockFirst, const char* bytes, size_t size) {
    int64_t i = blockFirst;
    for (size_t start = 0; start < size; start += lineSize, ++i) {
      if (!visit(i, LineText(bytes + start, static_cast<int64_t>(size - start), layout_))) {
        return false;
      }
    }
    return true;
  });
}

}  // namespace webdir
