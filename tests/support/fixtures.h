// Pieces the test programs share: an HTML escaper for expected pages, a
// form encoder for request bodies,
// record text laid down byte by byte from the file format, a fixed time for
// the clock of runs in process, a lock held by the test, a temporary
// folder that goes with its object, and things that are no regular file
// planted where the program keeps its files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace webdir::testing {

// The text as an expected page shows it: & < > and " as entities. Written
// apart from the program's own escaping, so that expected bytes never come
// from the code under test.
std::string Escape(std::string_view text);

// One slot of a record: the text, the field end mark 0x01, spaces to the
// slot's width. A text that leaves no room for the mark is a fault in the
// test: it fails the test and is cut to fit.
std::string Slot(std::string_view text, size_t width);

// The record text of `fields` in the first `count` slots of `widths`, no line
// end; slots past the given fields are empty.
template <typename Widths>
std::string RecordText(const Widths& widths, size_t count, const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += Slot(i < fields.size() ? std::string_view(fields[i]) : std::string_view(),
                 static_cast<size_t>(widths[i]));
  }
  return text;
}

// The same over every slot of `widths`.
template <typename Widths>
std::string RecordText(const Widths& widths, const std::vector<std::string>& fields) {
  return RecordText(widths, std::size(widths), fields);
}

// A record line as it lies on disk: the record text, then CR LF.
template <typename Widths>
std::string RecordLine(const Widths& widths, const std::vector<std::string>& fields) {
  return RecordText(widths, fields) + "\r\n";
}

// The time `year`-`month`-`day` `hour`:`minute` as a clock gives it, the day
// of the week and of the year filled in (UTC, whatever the test's zone).
std::tm CalendarTime(int year, int month, int day, int hour = 0, int minute = 0);

// Settings of these field widths alone, and this date format.
Settings WidthsOnly(const std::vector<uint16_t>& widths, int dateFormat = 1);
// Settings of five fields (Name, E-mail, Comment, Date, Password) of these
// widths, at `path`, whose entries expire after 30 days and whose deleted
// lines are compacted from `compactThreshold` on.
Settings FiveFieldSettings(const std::string& path, const std::array<uint16_t, 5>& widths,
                           int compactThreshold);

// A clock's reading (seconds since the epoch) at that time of the test's
// own time zone, as runs in process take their time.
std::time_t ClockAt(int year, int month, int day, int hour = 0, int minute = 0);

// Form encoding as a browser does it: space as '+', letters, digits and
// "-_.*" as they are, every other byte as %XX. Written apart from the
// program's own decoding.
std::string FormEncode(std::string_view text);

// A flock on a file held by this test process while the object lives (or
// until Release), as another run would hold it on a record file.
class HeldLock {
 public:
  HeldLock(const std::string& path, int how);
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool locked() const { return locked_; }
  void Release();

 private:
  int fd_;
  bool locked_ = false;
};

// A new folder under the test's temporary folder, named `prefix` and a
// unique tail; removed with all it holds when the object goes.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "webdir");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Something that is no regular file, as a test plants it where the program
// keeps a file of its own.
enum class Oddity { Fifo, Socket, Link, Device };
const char* NameOf(Oddity oddity);

// Makes `oddity` at `path`: a FIFO that nobody has open, a Unix socket
// bound there that nobody listens on, a link to `target`, or a character
// device (the system's null device). False when this machine does not let
// the test make it (a device needs the right to make device files).
bool Plant(Oddity oddity, const std::string& path, const std::string& target = "");

}  // namespace webdir::testing
