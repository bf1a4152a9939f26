/*
 * Brings the record file to a state the run can work on: locked, still named by its path, and a
 * whole number of lines long. OpenRecordFile measures the file only under the lock from
 * OpenAndLock, then creates, refuses, repairs or accepts it. Only the last two set the line count
 * and leave endMessage unset.
 */
#include "store/opening.h"

namespace webdir {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Opens the file and takes the lock; false when it can be neither opened nor
// created.
bool OpenAndLock(RecordFile& file, bool exclusive) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    PosixFile& posix = file.File();
    if (!posix.OpenOrCreate(file.Path())) return false;
    if (!posix.Lock(exclusive)) return false;
    if (posix.IsNamedBy(file.Path())) return true;
    posix.Close();  // replaced while we waited: take the new one
  }
  return false;
}

}  // namespace

OpenResult OpenRecordFile(RecordFile& file, const Settings& settings, bool exclusive,
                          const RequestTime& now) {
  const RecordLayout& layout = file.Layout();
  const int64_t lineSize = layout.LineSize();
  OpenResult result;
  for (;;) {
    if (!OpenAndLock(file, exclusive)) {
      result.endMessage = FileMessage::CannotOpen;
      return result;
    }
    PosixFile& posix = file.File();
    int64_t size = posix.Size();
    if (size < 0) {
      result.endMessage = FileMessage::CannotOpen;
      return result;
    }
    // With a line size of 100, 60 bytes are too short and 250 are damaged, while 300 make three
    // lines, header included. The first byte is read only when a full line exists.
    bool tooShort = size < lineSize;
    bool whole = !tooShort && size % lineSize == 0;
    bool needsRepair = whole && !IsDigit(file.FirstByteOf(0));
    if ((tooShort || needsRepair) && !exclusive) {
      // Closing gives up the shared lock, so another run may create or repair the file in between;
      // the next pass measures everything again.
      exclusive = true;  // this run must write after all: start over, exclusively
      posix.Close();
      continue;
    }
    if (tooShort) {
      std::string line = BuildHeaderLine(settings, layout, now.Get());
      line.append(kLineEnd, kLineEndSize);
      if (posix.ReadOnly() || !posix.Truncate(0) || !posix.WriteAt(0, line) || !posix.Sync()) {
        result.endMessage = FileMessage::CannotOpen;
      } else {
        result.endMessage = FileMessage::Created;
      }
      return result;
    }
    if (!whole) {
      result.endMessage = FileMessage::Damaged;
      return result;
    }
    file.SetLineCount(size / lineSize);
    if (needsRepair) {
      result.counterReset = true;
      if (file.WriteDeletedCount(0)) posix.Sync();
    }
    return result;
  }
}

}  // namespace webdir
