// Shared by the robustness tests: one installation's settings and the look
// of its pages, record lines built byte by byte from the file format (not
// by the program), and a reader that takes a record file apart.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixtures.h"
#include "support/pages.h"
#include "support/settings_file.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace webdir::testing::robust {

// Built with AddressSanitizer: every run is several times slower, so the
// tests that run the program many times over large files use smaller ones.
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Five fields: Name 20, E-mail 30, Comment 40, Time stamp 20, Password 10.
inline constexpr int kWidths[] = {20, 30, 40, 20, 10};
inline constexpr int kRecordWidth = 120;
inline constexpr int kLineSize = kRecordWidth + 2;

// The settings with passwords off, time stamps of form 3 and `expiry` days
// (0: never) with compaction at `compact` deleted lines.
inline SettingsFile Settings(int expiry = 0, int compact = 5) {
  SettingsFile s;
  s.fields = {{"Name", 20}, {"E-mail", 30}, {"Comment", 40}, {"Time stamp", 20}, {"Password", 10}};
  s.compact = compact;
  s.dateFormat = 3;
  s.expiryDays = expiry;
  s.sort = {"Name", "E-mail"};
  s.table = {"Name", "E-mail", "Comment"};
  s.spans = {1, 1, 1};
  s.inputs = {InputLine::Box("n", 20), InputLine::Box("e", 30), InputLine::Area("c", 3, 40),
              InputLine::Box("t", 20), InputLine::Box("p", 10)};
  return s;
}

// A record line with its CR LF.
inline std::string Line(const std::vector<std::string>& values) {
  return RecordLine(kWidths, values);
}

// Now in UTC, the program's time zone in these tests, written by `format`
// (strftime).
inline std::string UtcNow(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm when{};
  gmtime_r(&t, &when);
  char text[32];
  std::strftime(text, sizeof text, format, &when);
  return text;
}

// A time stamp of form 3 for now.
inline std::string StampNow() { return UtcNow("%m/%d/%Y, %I:%M"); }

// The header line of a fresh file with `counter` deleted lines.
inline std::string Header(int counter = 0) {
  return Line({std::to_string(counter) + '\x01', "0", "0", StampNow(), "0"});
}

// A record file of `count` entries named "Member 00001" and on.
inline std::string MemberFile(int count) {
  std::string file = Header();
  const std::string stamp = StampNow();
  char name[32];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(name, sizeof name, "Member %05d", i);
    file += Line({name, "m" + std::to_string(i) + "@example.org", "plain member", stamp, "pw"});
  }
  return file;
}

// A record file taken apart by its fixed line size.
struct ParsedFile {
  bool wholeLines = false;
  int counter = 0;                              // the header's deleted-line counter
  int deletedLines = 0;                         // lines that carry the deleted mark
  std::map<std::string, int> live;              // name -> how many live lines bear it
  std::map<std::string, std::string> comments;  // name -> comment of its (last) live line
};

inline std::string_view FieldOf(std::string_view line, int field) {
  size_t offset = 0;
  for (int i = 0; i < field; ++i) offset += static_cast<size_t>(kWidths[i]);
  std::string_view slot = line.substr(offset, static_cast<size_t>(kWidths[field]));
  return slot.substr(0, slot.find('\x01'));
}

inline ParsedFile Parse(std::string_view bytes) {
  ParsedFile parsed;
  parsed.wholeLines = bytes.size() % kLineSize == 0 && !bytes.empty();
  if (bytes.empty()) return parsed;
  std::string_view header = bytes.substr(0, 8);
  parsed.counter = std::atoi(std::string(header.substr(0, header.find('\x01'))).c_str());
  for (size_t at = kLineSize; at + kLineSize <= bytes.size(); at += kLineSize) {
    std::string_view line = bytes.substr(at, kRecordWidth);
    if (line[0] == '\x01') {
      ++parsed.deletedLines;
      continue;
    }
    std::string name(FieldOf(line, 0));
    ++parsed.live[name];
    parsed.comments[name] = std::string(FieldOf(line, 2));
  }
  return parsed;
}

// What the pages of these settings show.
inline const Look kLook{.searchFields = {"Name", "E-mail", "Comment", "Time stamp"},
                        .sorts = {"Name", "E-mail"},
                        .labelColumn = 11};

inline bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A form value with blanks as '+' (the test names hold only letters,
// digits and blanks).
inline std::string Plus(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '+';
  }
  return text;
}

// The body of the entry form's post for an add or a change.
inline std::string EntryBody(const std::string& name, const std::string& comment,
                             const std::string& act) {
  return "Name=" + Plus(name) + "&E-mail=" + Plus(name) +
         "%40example.org&Comment=" + Plus(comment) + "&Time+stamp=&act=" + act;
}

}  // namespace webdir::testing::robust
