/*
 * Builds the inputs and surroundings the tests need: expected text, record slots, settings, times,
 * temporary folders, held locks and odd file types. The text helpers are pure functions of their
 * arguments, apart from the test failure that an overlong slot records. The folder and lock
 * objects own what they acquire and give it up in their destructors. Failures are reported
 * differently: no folder throws, while a lock or a planted file that cannot be had shows as false.
 */
#include "support/fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace webdir::testing {

// One pass over the input, so entities already written are not escaped again: "<&" gives
// "&lt;&amp;".
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// With width 5, "ab" becomes "ab", the mark and two spaces; "abcde" fails the test and is cut to
// "abcd" plus the mark. Width 0 yields an empty slot.
std::string Slot(std::string_view text, size_t width) {
  std::string slot(text);
  if (slot.size() >= width) {
    ADD_FAILURE() << "\"" << slot << "\" is too wide for a slot of " << width;
    slot.resize(width == 0 ? 0 : width - 1);
  }
  slot.push_back('\x01');
  slot.resize(width, ' ');
  return slot;
}

TempFolder::TempFolder(std::string_view prefix) {
  std::string pattern = ::testing::TempDir() + std::string(prefix) + "-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern must be a writable string and holds the real
  // path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::tm CalendarTime(int year, int month, int day, int hour, int minute) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  // timegm also normalizes: 30 February 2023 comes back as 2 March.
  const std::time_t t = timegm(&when);
  gmtime_r(&t, &when);
  return when;
}

Settings WidthsOnly(const std::vector<uint16_t>& widths, int dateFormat) {
  Settings s;
  s.fieldCount = static_cast<int32_t>(widths.size());
  for (size_t i = 0; i < widths.size(); ++i) s.fieldWidths[i] = widths[i];
  s.dateFormat = dateFormat;
  return s;
}

Settings FiveFieldSettings(const std::string& path, const std::array<uint16_t, 5>& widths,
                           int compactThreshold) {
  Settings s;
  s.recordFilePath = path;
  s.fieldCount = 5;
  const char* names[] = {"Name", "E-mail", "Comment", "Date", "Password"};
  for (size_t i = 0; i < 5; ++i) {
    s.fieldNames[i] = names[i];
    s.fieldWidths[i] = widths[i];
  }
  s.dateFormat = 1;
  s.expiryDays = 30;
  s.compactThreshold = compactThreshold;
  return s;
}

std::time_t ClockAt(int year, int month, int day, int hour, int minute) {
  std::tm when = CalendarTime(year, month, day, hour, minute);
  // CalendarTime leaves this at 0, which would make mktime read a summer time as standard time; -1
  // lets it work out the zone's rule for that date.
  when.tm_isdst = -1;
  return std::mktime(&when);
}

HeldLock::HeldLock(const std::string& path, int how)
    : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
  // A missing file is not created and leaves the lock unheld. Without LOCK_NB in `how`, flock
  // waits for the current holder.
  locked_ = fd_ >= 0 && ::flock(fd_, how) == 0;
}

void HeldLock::Release() {
  // Closing the descriptor drops the flock; the -1 makes a second call, such as the destructor's,
  // do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up index kHex correctly: 0xE9 gives "%E9".
    const auto b = static_cast<unsigned char>(c);
    if (c == ' ') {
      out.push_back('+');
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '*') {
      out.push_back(c);
    } else {
      out += {'%', kHex[b >> 4], kHex[b & 0x0F]};
    }
  }
  return out;
}

const char* NameOf(Oddity oddity) {
  switch (oddity) {
    case Oddity::Fifo:
      return "a FIFO";
    case Oddity::Socket:
      return "a socket";
    case Oddity::Link:
      return "a link";
    case Oddity::Device:
      return "a device";
  }
  return "?";
}

bool Plant(Oddity oddity, const std::string& path, const std::string& target) {
  switch (oddity) {
    case Oddity::Fifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Oddity::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The path must fit with its terminating null, which the copy below includes.
      if (path.size() >= sizeof address.sun_path) return false;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      // The socket's file stays at the path once the socket is closed.
      const bool bound =
          ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
    case Oddity::Link:
      return ::symlink(target.c_str(), path.c_str()) == 0;
    case Oddity::Device:
      return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  }
  return false;
}

}  // namespace webdir::testing
