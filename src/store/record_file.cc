#include "store/record_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "store/line_scanner.h"
#include "store/piece_writer.h"
#include "store/read_buffer.h"
#include "store/signal_hold.h"
#include "text/text.h"

namespace webdir {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How often a run opens the file again when compactions keep replacing it
// while it waits for the lock.
constexpr int kOpenAttempts = 100;

// When to read through a mapping instead of pread (decided here, in the
// scans of record_file.h and in LineReader, never by a caller). The
// live-line pass needs one byte of each line: a file from this size on is
// mapped, as reading would copy every byte.
constexpr int64_t kMapLiveLinesFrom = 1 << 20;

}  // namespace

// ---- Opening ---------------------------------------------------------------

Status RecordFile::OpenAndLock(bool exclusive) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    file_.reset();
    headKnown_ = false;
    if (Status opened = files_.OpenOrCreate(path_, &file_); !opened.ok()) return opened;
    if (Status locked = file_->Lock(exclusive); !locked.ok()) return locked;
    // A run that only reads may read a file that was replaced while it
    // waited for its lock: that file holds what the path held when it was
    // replaced, during this run, and no run writes it any more (a writer
    // asks below, under its exclusive lock). A run that writes must have
    // the file the path names.
    if (!exclusive || file_->IsNamedBy(path_)) return {};
    // Replaced while this run waited: take the new file.
  }
  file_.reset();
  return Status::Failed(Status::Step::Open, EAGAIN, path_);
}

namespace {

// Whether `bytes`, the start of a line, can be a line cut off while it was
// written: no LF, and no CR but at offset W (the CR of its line end).
bool CanStartALine(std::string_view bytes, const RecordLayout& layout) {
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\n') return false;
    if (bytes[k] == '\r' && k != static_cast<size_t>(layout.recordWidth)) return false;
  }
  return true;
}

}  // namespace

Status RecordFile::CheckWholeLines(int64_t lines, bool* sound) const {
  const int64_t lineSize = layout_.LineSize();
  const auto width = static_cast<size_t>(layout_.recordWidth);
  *sound = true;
  ReadBuffer block(kScanBlockBytes + static_cast<size_t>(lineSize));
  const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(kScanBlockBytes) / lineSize);
  for (int64_t first = 0; *sound && first < lines; first += perBlock) {
    const int64_t count = std::min(perBlock, lines - first);
    const auto want = static_cast<size_t>(count * lineSize);
    size_t got = 0;
    if (Status read = ReadBytes(layout_.LineOffset(first), block.Data(), want, &got); !read.ok()) {
      return read;
    }
    *sound = got == want;
    for (int64_t k = 0; *sound && k < count; ++k) {
      const std::string_view line(block.Data() + k * lineSize, static_cast<size_t>(lineSize));
      *sound = line.substr(0, width).find_first_of("\r\n") == std::string_view::npos &&
               line.substr(width) == std::string_view(kLineEnd, kLineEndSize);
    }
  }
  return {};
}

// What the opening read of the file before it changes anything.
struct RecordFile::Shape {
  int64_t wholeLines = 0;
  bool tooShort = false;       // shorter than one line: made anew
  bool tornAppend = false;     // whole lines, then the start of a line cut off while it was added
  size_t tailBytes = 0;        // the bytes after the whole lines
  bool counterBroken = false;  // the header line does not start with a digit
  bool NeedsWrite() const { return tooShort || tornAppend || counterBroken; }
};

Status RecordFile::SettleSiblings(const Options& options, bool exclusive, bool* again,
                                  std::string* repairs) {
  const SiblingsInUse inUse(options);
  *again = false;
  // What stands at a sibling's path and is no regular file (a FIFO, a
  // socket, a device, a link) is not the program's: it was never waited
  // on or followed, and it goes under the exclusive lock, so that no run
  // removes a journal that another is making.
  if (siblings_.AnyForeign(inUse.Suffixes())) {
    if (!exclusive) {
      *again = true;
      return {};
    }
    *repairs += siblings_.RemoveForeign(inUse.Suffixes());
  }
  // A replace cut off half-way left its journal: the old line goes back.
  // One that cannot be read makes the replay below fail.
  std::string journal;
  if (!siblings_.Read(kJournalSuffix, &journal).ok()) journal = "?";
  if (journal.empty()) return {};
  if (!exclusive) {
    *again = true;
    return {};
  }
  bool replayed = false;
  if (Status status = ReplayJournal(&replayed); !status.ok()) return status;
  if (replayed) *repairs += "a change cut off half-way was taken back; ";
  return {};
}

void RecordFile::Inspect(int64_t size, Shape* shape, OpenResult& result) {
  const int64_t lineSize = layout_.LineSize();
  shape->tooShort = size < lineSize;
  shape->wholeLines = size / lineSize;
  auto end = [&](FileMessage message, Status status = {}) {
    result.endMessage = message;
    result.status = std::move(status);
  };
  if (shape->tooShort || size % lineSize != 0) {
    std::string tail(static_cast<size_t>(size - shape->wholeLines * lineSize), '\0');
    size_t got = 0;
    // Bytes that cannot be read are never taken for a line cut off and
    // made anew or cut away.
    if (Status read = ReadBytes(shape->wholeLines * lineSize, tail.data(), tail.size(), &got);
        !read.ok()) {
      return end(FileMessage::CannotOpen, read);
    }
    tail.resize(got);
    shape->tailBytes = tail.size();
    // A file shorter than a line is made anew only when it can be a header
    // line cut off while it was written; anything else (say a file of
    // another width) is left as it is.
    if (shape->tooShort) {
      if (!CanStartALine(tail, layout_)) end(FileMessage::Damaged);
      return;
    }
    // Likewise a tail that can be a line cut off while it was appended is
    // cut back, when every whole line before it is sound.
    bool sound = false;
    if (CanStartALine(tail, layout_)) {
      if (Status read = CheckWholeLines(shape->wholeLines, &sound); !read.ok()) {
        return end(FileMessage::CannotOpen, read);
      }
    }
    shape->tornAppend = sound;
    if (!shape->tornAppend) return end(FileMessage::Damaged);
  }
  // The header line: its first byte says whether the counter needs a
  // repair, and its line end must stand where this width puts it. A file
  // of another width whose length happens to fit whole lines of this one
  // (settings changed before the file, or after) would otherwise be
  // written with lines of the wrong width.
  std::string header(static_cast<size_t>(lineSize), '\0');
  size_t got = 0;
  // A header that cannot be read is not "repaired" with a guess.
  if (Status read = ReadBytes(0, header.data(), header.size(), &got); !read.ok()) {
    return end(FileMessage::CannotOpen, read);
  }
  if (got != header.size()) {
    return end(FileMessage::CannotOpen, Status::Corruption(Status::Step::Read, path_));
  }
  if (header.compare(static_cast<size_t>(layout_.recordWidth), kLineEndSize, kLineEnd) != 0) {
    return end(FileMessage::Damaged);
  }
  // The counter is read from these bytes, not read again (a write forgets them).
  std::copy_n(header.data(), head_.size(), head_.data());
  headKnown_ = true;
  shape->counterBroken = !IsDigit(header[0]);
}

Status RecordFile::WriteFreshHeader(const Settings& settings, const RequestTime& now) {
  std::string line = BuildHeaderLine(settings, layout_, now.Get());
  line.append(kLineEnd, kLineEndSize);
  if (file_->ReadOnly()) return Status::Refused(Status::Step::Write, EACCES, path_);
  SignalHold hold;
  Status status = Truncate(0);
  if (status.ok()) status = WriteAt(0, line);
  if (status.ok()) status = file_->Sync();
  return status;
}

Status RecordFile::CutBack(int64_t length) {
  if (file_->ReadOnly()) return Status::Refused(Status::Step::Truncate, EACCES, path_);
  SignalHold hold;
  Status cut = Truncate(length);
  if (cut.ok()) cut = file_->Sync();
  return cut;
}

OpenResult RecordFile::Open(const Settings& settings, bool exclusive, const RequestTime& now) {
  OpenResult result;
  for (;;) {
    result.status = OpenAndLock(exclusive);
    bool again = false;
    if (result.status.ok())
      result.status = SettleSiblings(settings.options, exclusive, &again, &result.repairs);
    int64_t size = 0;
    if (result.status.ok() && !again) result.status = file_->Size(&size);
    if (!result.status.ok()) {
      result.endMessage = FileMessage::CannotOpen;
      return result;
    }
    Shape shape;
    if (!again) Inspect(size, &shape, result);
    if (result.endMessage) return result;
    // A run that must write after all starts over, exclusively.
    if (again || (shape.NeedsWrite() && !exclusive)) {
      exclusive = true;
      continue;
    }
    if (shape.tooShort) {
      result.status = WriteFreshHeader(settings, now);
      result.endMessage = result.status.ok() ? FileMessage::Created : FileMessage::CannotOpen;
      return result;
    }
    if (shape.tornAppend) {
      if (result.status = CutBack(shape.wholeLines * layout_.LineSize()); !result.status.ok()) {
        result.endMessage = FileMessage::Damaged;
        return result;
      }
      result.repairs += "a line cut off while it was added (" + std::to_string(shape.tailBytes) +
                        " bytes at the end) was taken away; ";
    }
    lineCount_ = shape.wholeLines;
    if (shape.counterBroken) {
      result.counterReset = true;
      // The page says the counter was reset either way; a repair that could
      // not be written is made again by the next run that finds it.
      SignalHold hold;
      if (WriteDeletedCount(0).ok()) (void)Sync();
    }
    AttachIndex(settings.options, &result.indexNote);
    return result;
  }
}

Status RecordFile::OpenAsItIs(bool exclusive) {
  Status status = OpenAndLock(exclusive);
  int64_t size = 0;
  if (status.ok()) status = file_->Size(&size);
  lineCount_ = status.ok() ? size / layout_.LineSize() : 0;
  return status;
}

// ---- Reading ---------------------------------------------------------------

Status RecordFile::Size(int64_t* size) const {
  *size = 0;
  if (file_ == nullptr) return Status::Failed(Status::Step::Stat, EBADF, path_);
  return file_->Size(size);
}

Status RecordFile::ReadBytes(int64_t offset, char* buffer, size_t size, size_t* got) const {
  *got = 0;
  if (file_ == nullptr) return Status::Failed(Status::Step::Read, EBADF, path_);
  if (offset < 0) return Status::Failed(Status::Step::Read, EINVAL, path_);
  Status read = file_->ReadAt(offset, buffer, size, got);
  if (!read.ok()) *got = 0;
  return read;
}

Status RecordFile::ReadRecord(int64_t i, EntryRecord* record) const {
  *record = EntryRecord();
  int64_t size = 0;
  if (Status sized = Size(&size); !sized.ok()) return sized;
  const int64_t offset = layout_.LineOffset(i);
  if (i < 0 || offset >= size) return {};
  // Fields lie within the first W bytes, so a line is never read past its
  // W + 2 bytes, even in a damaged file whose line end went missing.
  std::string bytes(static_cast<size_t>(layout_.LineSize()), '\0');
  size_t got = 0;
  if (Status read = ReadBytes(offset, bytes.data(), bytes.size(), &got); !read.ok()) return read;
  *record = EntryRecord(std::string(LineText(bytes.data(), static_cast<int64_t>(got), layout_)));
  return {};
}

bool RecordFile::KnowHead() const {
  if (!headKnown_) {
    size_t got = 0;
    headKnown_ = ReadBytes(0, head_.data(), head_.size(), &got).ok() && got == head_.size();
  }
  return headKnown_;
}

namespace {

// The counter that the header line's first bytes hold.
int CounterOf(std::string_view head) {
  size_t mark = head.find(kFieldEndMark);
  if (mark != std::string_view::npos) head = head.substr(0, mark);
  return ParseInt(UpToNul(head));
}

}  // namespace

Status RecordFile::ReadDeletedCount(int* count) const {
  *count = 0;
  if (KnowHead()) {
    *count = CounterOf(std::string_view(head_.data(), head_.size()));
    return {};
  }
  char head[kCounterBytes] = {};
  size_t got = 0;
  if (Status read = ReadBytes(0, head, sizeof head, &got); !read.ok()) return read;
  *count = CounterOf(std::string_view(head, got));
  return {};
}

LineScanner RecordFile::ScanFrom(int64_t first, size_t longestLine) const {
  return LineScanner(*this, layout_.LineOffset(first), longestLine);
}

Status RecordFile::AppendLiveLines(std::vector<int32_t>& lines) const {
  // Only the first byte of each line tells whether it is live, and line i
  // starts at i * (W + 2), so the pass steps from line start to line start.
  const int64_t lineSize = layout_.LineSize();
  // The size only decides whether to map; without it the lines are read.
  int64_t size = -1;
  if (!Size(&size).ok()) size = -1;
  if (size >= kMapLiveLinesFrom) {
    if (const char* bytes = file_->Map(size)) {
      lines.reserve(lines.size() + static_cast<size_t>(lineCount_));
      for (int64_t i = 1; i < lineCount_ && layout_.LineOffset(i) < size; ++i) {
        if (bytes[layout_.LineOffset(i)] != kDeletedMark) lines.push_back(static_cast<int32_t>(i));
      }
      file_->Unmap(bytes, size);
      return {};
    }
  }
  const auto blockSize = static_cast<size_t>(
      std::max<int64_t>(lineSize, static_cast<int64_t>(kScanBlockBytes)) / lineSize * lineSize);
  ReadBuffer block(blockSize);  // a short file touches little of it
  const int64_t perBlock = static_cast<int64_t>(blockSize) / lineSize;
  for (int64_t first = 1; first < lineCount_; first += perBlock) {
    size_t read = 0;
    if (Status status = ReadBytes(layout_.LineOffset(first), block.Data(), blockSize, &read);
        !status.ok()) {
      return status;
    }
    const auto got = static_cast<int64_t>(read);
    if (got == 0) break;
    for (int64_t k = 0; k < perBlock && first + k < lineCount_ && k * lineSize < got; ++k) {
      if (block.Data()[static_cast<size_t>(k * lineSize)] != kDeletedMark) {
        lines.push_back(static_cast<int32_t>(first + k));
      }
    }
  }
  return {};
}

std::string RecordFile::ReadNote() const {
  std::string text;
  // A note that cannot be read is no note.
  if (!siblings_.Read(kNoteSuffix, &text).ok()) return "";
  return text;
}

void RecordFile::WriteNote(std::string_view text) {
  // A note that cannot be written is missing: the next run does the work
  // again, which is all a note saves.
  (void)siblings_.Write(kNoteSuffix, text);
}

void RecordFile::ForgetNote() {
  // Nothing to forget when there is no note.
  (void)siblings_.Remove(kNoteSuffix);
}

// ---- Writing ---------------------------------------------------------------

Status RecordFile::WriteAt(int64_t offset, std::string_view data) {
  headKnown_ = false;
  return file_->WriteAt(offset, data);
}

Status RecordFile::Truncate(int64_t length) {
  headKnown_ = false;
  return file_->Truncate(length);
}

namespace {

// The journal of a replace: a header line with the offset and the length of
// the old bytes, the old bytes, and an end line. Anything else (a journal
// cut off while it was written) is no journal.
constexpr std::string_view kJournalMagic = "webdir journal ";
constexpr std::string_view kJournalEnd = "\nend\n";

std::string JournalText(int64_t offset, std::string_view old) {
  return std::string(kJournalMagic) + std::to_string(offset) + " " + std::to_string(old.size()) +
         "\n" + std::string(old) + std::string(kJournalEnd);
}

bool ParseJournal(std::string_view text, int64_t* offset, std::string_view* old) {
  if (text.substr(0, kJournalMagic.size()) != kJournalMagic) return false;
  text.remove_prefix(kJournalMagic.size());
  const size_t lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos) return false;
  const std::string_view head = text.substr(0, lineEnd);
  const size_t space = head.find(' ');
  if (space == std::string_view::npos) return false;
  *offset = ParseInt(head.substr(0, space));
  const int64_t length = ParseInt(head.substr(space + 1));
  text.remove_prefix(lineEnd + 1);
  if (*offset < 0 || length < 0 ||
      text.size() != static_cast<size_t>(length) + kJournalEnd.size() ||
      text.substr(static_cast<size_t>(length)) != kJournalEnd) {
    return false;
  }
  *old = text.substr(0, static_cast<size_t>(length));
  return true;
}

}  // namespace

Status RecordFile::ReplayJournal(bool* replayed) {
  *replayed = false;
  std::string text;
  if (Status read = siblings_.Read(kJournalSuffix, &text); !read.ok()) return read;
  if (text.empty()) return {};
  int64_t offset = 0;
  std::string_view old;
  if (ParseJournal(text, &offset, &old)) {
    SignalHold hold;
    Status status = WriteAt(offset, old);
    if (status.ok()) status = file_->Sync();
    if (!status.ok()) return status;  // the journal stays for the next run
    *replayed = true;
  }
  // A journal cut off while it was written was written before its replace
  // began: the line is the old one already.
  return siblings_.Remove(kJournalSuffix);
}

Status RecordFile::PutBack(int64_t offset, std::string_view old) {
  // What counts is what the file holds afterwards: a failed write may have
  // left nothing, and a failed put-back may still have put back the bytes
  // that the failed write had changed.
  auto holdsOld = [&] {
    std::string now(old.size(), '\0');
    size_t got = 0;
    return file_->ReadAt(offset, now.data(), now.size(), &got).ok() && got == old.size() &&
           now == old;
  };
  Status status;
  if (!holdsOld()) {
    status = WriteAt(offset, old);
    if (!holdsOld()) {
      return status.ok() ? Status::Failed(Status::Step::Write, 0, path_) : status;
    }
  }
  return file_->Sync();
}

WriteResult RecordFile::RefusedAsReadOnly() const {
  // Opened for reading only: nothing was touched.
  WriteResult result;
  result.status = Status::Refused(Status::Step::Write, EACCES, path_);
  return result;
}

namespace {

// A line with its line end, as it lies in the file.
std::string Terminated(std::string_view line) {
  std::string bytes;
  bytes.reserve(line.size() + kLineEndSize);
  bytes.append(line);
  bytes.append(kLineEnd, kLineEndSize);
  return bytes;
}

}  // namespace

WriteResult RecordFile::AddLine(std::string_view line) { return AppendLines(Terminated(line)); }

WriteResult RecordFile::AppendLines(std::string_view bytes) {
  SignalHold hold;
  WriteResult result;
  if (file_->ReadOnly()) return RefusedAsReadOnly();
  int64_t size = 0;
  result.status = file_->Size(&size);
  if (!result.status.ok()) return result;
  const int64_t liveBefore = indexWanted_ ? LiveEntries() + (LinesNow() - lineCount_) : 0;
  result.status = WriteAt(size, bytes);
  if (result.status.ok()) result.status = file_->Sync();
  if (result.status.ok()) {
    const int64_t lineSize = layout_.LineSize();
    UpdateIndex([&](SearchIndex& index) {
      Status added;
      for (size_t at = 0; added.ok() && at + static_cast<size_t>(lineSize) <= bytes.size();
           at += static_cast<size_t>(lineSize)) {
        added = index.AddLine(size / lineSize + static_cast<int64_t>(at) / lineSize,
                              bytes.substr(at, static_cast<size_t>(layout_.recordWidth)), layout_);
      }
      return added;
    });
    BuildIndexWhenReached(liveBefore);
    return result;
  }
  // Cut back to the old length, so that no part of the line stays; what
  // counts is the length the file has then.
  (void)Truncate(size);
  int64_t now = -1;
  result.restoreFailure = file_->Size(&now);
  if (result.restoreFailure.ok() && now != size) {
    result.restoreFailure = Status::Failed(Status::Step::Truncate, 0, path_);
  }
  if (result.restoreFailure.ok()) result.restoreFailure = file_->Sync();
  result.restored = result.restoreFailure.ok();
  return result;
}

WriteResult RecordFile::ReplaceLine(int64_t i, std::string_view line) {
  SignalHold hold;
  WriteResult result;
  if (file_->ReadOnly()) return RefusedAsReadOnly();
  const int64_t offset = layout_.LineOffset(i);
  std::string old(line.size(), '\0');
  size_t got = 0;
  result.status = file_->ReadAt(offset, old.data(), old.size(), &got);
  if (result.status.ok() && got != old.size()) {
    result.status = Status::Corruption(Status::Step::Read, path_);
  }
  if (!result.status.ok()) return result;

  // The journal is durable before the line is touched.
  std::unique_ptr<File> journal;
  result.status = siblings_.Create(kJournalSuffix, &journal);
  if (result.status.ok()) result.status = journal->WriteAt(0, JournalText(offset, old));
  if (result.status.ok()) result.status = journal->Sync();
  if (result.status.ok()) result.status = files_.SyncFolderOf(JournalPath());
  if (!result.status.ok()) {
    // The line was not touched; a journal left half-made is no journal.
    journal.reset();
    (void)siblings_.Remove(kJournalSuffix);
    return result;
  }

  result.status = WriteAt(offset, line);
  if (result.status.ok()) result.status = file_->Sync();
  if (!result.status.ok()) {
    result.restoreFailure = PutBack(offset, old);
    result.restored = result.restoreFailure.ok();
    // Without the old line back, the journal stays: the next opening puts
    // it back.
    if (!result.restored) return result;
  } else {
    UpdateIndex([&](SearchIndex& index) { return index.ReplaceLine(i, old, line, layout_); });
  }
  // The journal goes: emptied first (an empty journal is none), then removed.
  Status done = journal->Truncate(0);
  if (done.ok()) done = journal->Sync();
  journal.reset();
  Status removed = siblings_.Remove(kJournalSuffix);
  if (!done.ok() && !removed.ok() && result.status.ok()) {
    // A journal still in place would undo the change at the next opening.
    result.status = removed;
    result.restored = false;
    result.restoreFailure = done;
  }
  return result;
}

WriteResult RecordFile::DeleteLine(int64_t i) {
  SignalHold hold;
  WriteResult result;
  if (file_->ReadOnly()) return RefusedAsReadOnly();
  const int64_t offset = layout_.LineOffset(i);
  char first = 0;
  char counter[kCounterBytes] = {};
  size_t gotFirst = 0;
  size_t gotCounter = 0;
  result.status = file_->ReadAt(offset, &first, 1, &gotFirst);
  if (result.status.ok()) result.status = file_->ReadAt(0, counter, sizeof counter, &gotCounter);
  if (result.status.ok() && (gotFirst != 1 || gotCounter != sizeof counter)) {
    result.status = Status::Corruption(Status::Step::Read, path_);
  }
  if (!result.status.ok()) return result;
  // The counter as the bytes just read hold it, never one a failed read
  // would give.
  const int count = CounterOf(std::string_view(counter, sizeof counter));
  // The index forgets the line by its bytes, read before the mark.
  EntryRecord old;
  if (index_ != nullptr) result.status = ReadRecord(i, &old);
  if (!result.status.ok()) return result;

  result.status = MarkDeleted(i);
  if (result.status.ok()) result.status = WriteDeletedCount(count + 1);
  if (result.status.ok()) result.status = file_->Sync();
  if (result.status.ok()) {
    UpdateIndex([&](SearchIndex& index) { return index.RemoveLine(i, old.Text(), layout_); });
    return result;
  }
  // Take the mark and the counter back, byte for byte.
  result.restoreFailure = PutBack(offset, std::string_view(&first, 1));
  if (result.restoreFailure.ok()) {
    result.restoreFailure = PutBack(0, std::string_view(counter, sizeof counter));
  }
  result.restored = result.restoreFailure.ok();
  return result;
}

Status RecordFile::MarkDeleted(int64_t i) {
  return WriteAt(layout_.LineOffset(i), std::string_view(&kDeletedMark, 1));
}

Status RecordFile::WriteDeletedCount(int count) {
  std::string text = std::to_string(std::min(count, kCounterMax));
  text.push_back(kFieldEndMark);
  return WriteAt(0, text);
}

Status RecordFile::Sync() { return file_->Sync(); }

// ---- The search index -------------------------------------------------------

int64_t RecordFile::LiveEntries() const {
  int count = 0;
  // A counter that cannot be read counts no deleted line.
  (void)ReadDeletedCount(&count);
  return std::max<int64_t>(0, lineCount_ - 1 - count);
}

int64_t RecordFile::LinesNow() const {
  int64_t size = 0;
  if (!Size(&size).ok()) return lineCount_;
  return size / layout_.LineSize();
}

std::string RecordFile::IndexStamp() const {
  const std::string stamp = file_ != nullptr ? file_->Stamp() : "";
  if (stamp.empty()) return "";
  int count = 0;
  if (!ReadDeletedCount(&count).ok()) return "";
  std::string text = stamp + " counter " + std::to_string(count) + " fields";
  for (int f = 0; f < layout_.fieldCount; ++f) text += " " + std::to_string(layout_.width[f]);
  return text;
}

void RecordFile::AttachIndex(const Options& options, std::string* note) {
  index_.reset();
  indexWanted_ = options.indexAuto;
  indexMin_ = options.indexMinEntries;
  // Below the threshold nothing is even looked at.
  if (!indexWanted_ || LiveEntries() < indexMin_) return;
  const std::string path = siblings_.PathOf(kIndexSuffix);
  std::unique_ptr<SearchIndex> index;
  if (Status opened = SearchIndex::Open(path, &index); !opened.ok()) {
    *note = opened.kind() == Status::Kind::NotFound
                ? "the search index " + path + " is missing; the record file is scanned until " +
                      "webdir-admin index builds it"
                : "the search index cannot be used: " + opened.Describe() +
                      "; the record file is scanned until webdir-admin index rebuilds it";
    return;
  }
  const std::string stamp = IndexStamp();
  if (stamp.empty() || index->StoredStamp() != stamp) {
    *note = "the search index " + path +
            " does not describe the record file as it is now (another program changed the " +
            "file, or a write was cut off); the record file is scanned until webdir-admin " +
            "index rebuilds it";
    return;
  }
  index_ = std::move(index);
}

void RecordFile::UpdateIndex(const std::function<Status(SearchIndex&)>& update) {
  if (index_ == nullptr) return;
  Status status = index_->Begin();
  if (status.ok()) status = update(*index_);
  const std::string stamp = IndexStamp();
  if (status.ok() && stamp.empty()) status = Status::Failed(Status::Step::Stat, EIO, path_);
  if (status.ok()) status = index_->Commit(stamp);
  // The record file holds the write either way; an index that missed it
  // keeps its old stamp and is not used again until it is rebuilt.
  if (!status.ok()) {
    index_->Rollback();
    index_.reset();
  }
}

void RecordFile::BuildIndexWhenReached(int64_t liveBefore) {
  if (!indexWanted_ || index_ != nullptr || liveBefore >= indexMin_) return;
  if (LiveEntries() + (LinesNow() - lineCount_) < indexMin_) return;
  // Without an index the file is scanned as before; the next write that
  // reaches the threshold, or webdir-admin index, tries again.
  (void)BuildIndex();
}

Status RecordFile::BuildIndex() {
  index_.reset();
  if (file_ == nullptr || file_->ReadOnly()) {
    return Status::Refused(Status::Step::Write, EACCES, path_);
  }
  std::unique_ptr<SearchIndex> index;
  if (Status made = SearchIndex::Create(siblings_.PathOf(kIndexSuffix), &index); !made.ok()) {
    return made;
  }
  Status status = index->Begin();
  // Lines appended in this run are indexed too.
  const int64_t counted = lineCount_;
  lineCount_ = LinesNow();
  if (status.ok()) {
    Status added;
    status = VisitLinesByOffset(1, [&](int64_t i, std::string_view line) {
      added = index->AddLine(i, line, layout_);
      return added.ok();
    });
    if (status.ok()) status = added;
  }
  lineCount_ = counted;
  const std::string stamp = IndexStamp();
  if (status.ok() && stamp.empty()) status = Status::Failed(Status::Step::Stat, EIO, path_);
  if (status.ok()) status = index->Commit(stamp);
  if (!status.ok()) return status;
  index_ = std::move(index);
  return {};
}

Status RecordFile::MarkDeletedInBatch(int64_t i) {
  EntryRecord old;
  if (index_ != nullptr) {
    if (Status read = ReadRecord(i, &old); !read.ok()) return read;
  }
  Status marked = MarkDeleted(i);
  if (marked.ok() && index_ != nullptr) batchRemovals_.emplace_back(i, old.Text());
  return marked;
}

Status RecordFile::CommitBatch() {
  Status synced = Sync();
  if (synced.ok()) {
    UpdateIndex([&](SearchIndex& index) {
      Status removed;
      for (const auto& [line, old] : batchRemovals_) {
        if (removed.ok()) removed = index.RemoveLine(line, old, layout_);
      }
      return removed;
    });
  } else if (index_ != nullptr) {
    // What reached the disk is not known: the index is not trusted again.
    index_.reset();
  }
  batchRemovals_.clear();
  return synced;
}

}  // namespace webdir
