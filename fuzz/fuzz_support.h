// What the fuzz targets share: a scratch folder for the settings and record
// files of in-process runs, a fixed clock, settings texts, and a body reader
// over a byte string.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/intake.h"
#include "config/settings.h"
#include "store/record.h"

namespace webdir::fuzz {

// Stops the fuzzer with a message; libFuzzer reports the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// Whether a page starts with the CGI header and the start of a page: a
// failure's page names its HTTP status on a line of its own first.
inline bool HasCgiHeader(std::string_view page) {
  // The status line and the Retry-After of a refusal for too many writes
  // stand before the content type.
  for (std::string_view line : {"Status: ", "Retry-After: "}) {
    if (page.substr(0, line.size()) != line) continue;
    const size_t end = page.find('\n');
    page.remove_prefix(end == std::string_view::npos ? page.size() : end + 1);
  }
  constexpr std::string_view kType = "Content-type: text/html; charset=UTF-8\n\n";
  if (page.substr(0, kType.size()) != kType) return false;
  page.remove_prefix(kType.size());
  // A classic page, or one of the modern theme.
  return page.starts_with("<HTML>\n") || page.starts_with("<!DOCTYPE html>\n");
}

// A folder of its own under /dev/shm (or TMPDIR), made once per process.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string base = "/dev/shm";
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp != nullptr ? tmp : "/tmp";
    }
    std::string pattern = base + "/webdir-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make the scratch folder");
    return pattern;
  }();
  static const bool cleanup = [] {
    // Removed when the fuzzer ends normally; a crash leaves it for a look.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write a scratch file");
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// 2024-03-15 10:30, a Friday.
inline std::tm FixedNow() {
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 15;
  when.tm_hour = 10;
  when.tm_min = 30;
  when.tm_wday = 5;
  when.tm_yday = 74;
  return when;
}

// The clock's reading at FixedNow, in the process's own time zone.
inline std::time_t FixedClock() {
  std::tm when = FixedNow();
  when.tm_isdst = -1;
  return std::mktime(&when);
}

inline std::tm DaysBefore(const std::tm& when, int days) {
  std::tm copy = when;
  copy.tm_mday -= days;
  copy.tm_isdst = -1;
  std::time_t t = ::timegm(&copy);
  std::tm result{};
  ::gmtime_r(&t, &result);
  return result;
}

// A directory of seven fields with every input kind; `guarded` turns on
// every password, per-entry passwords, expiry after 30 days and compaction
// at two deleted lines.
inline std::string DirectorySettings(const std::string& recordPath, bool guarded) {
  std::string text =
      "[Addresses]\nmain=http://example.org/\nscript=/cgi-bin/dir.cgi\nfile=" + recordPath +
      "\n[Webmaster]\nemail=admin@example.org\n";
  text += guarded ? "[Passwords]\non=1\nsearch=s\nchange=c\nadd=a\ncase=1\nentry=1\nmaster=m\n"
                  : "[Passwords]\non=0\n";
  text +=
      "[Fields]\ncount=7\nwidths=20,30,30,10,40,20,10\n"
      "names=*Name,E-mail,Homepage,City,Comment,Time stamp,Password\n";
  text += guarded ? "compact=2\n[Dates]\nformat=2\nexpiry=30\n"
                  : "compact=5\n[Dates]\nformat=4\nexpiry=0\n";
  text +=
      "[Unused]\n[Search]\nmax=50\nsort=Name,Comment,E-mail,City\n"
      "[Pages]\nsite=Club\nheading=Everyone\nlinewidth=70\n"
      "table=Name,E-mail,Homepage,City,Comment,Time stamp\nspans=2,1,1,0,1,2\n"
      "n=20\ne=30\nh=30\nc=0,(Berlin,Paris,Rome)\nm=0,\"4,40\"\nt=20\np=10\n";
  return text;
}

// Reads a body out of a byte string, in pieces of at most `piece` bytes, the
// way a pipe hands it over.
struct BodyReader {
  std::string_view body;
  size_t piece = 4096;
  size_t pos = 0;

  long operator()(char* data, size_t size) {
    size_t n = std::min({size, piece, body.size() - pos});
    if (n == 0) return 0;
    std::memcpy(data, body.data() + pos, n);
    pos += n;
    return static_cast<long>(n);
  }
};

// True when `bytes` is a whole number of lines of `layout`.
inline bool WholeLines(std::string_view bytes, const RecordLayout& layout) {
  return bytes.size() % static_cast<size_t>(layout.LineSize()) == 0;
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace webdir::fuzz
