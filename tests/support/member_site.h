// The member site of the robustness, load and admin-under-load tests: one
// installation's settings of five fields and the look of its pages, record
// lines built byte by byte from the file format (not by the program), and
// checks of a record file's lines against such lines.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixtures.h"
#include "support/pages.h"
#include "support/settings_file.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace webdir::testing::members {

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
    const std::string mail = std::string("m") + std::to_string(i) + "@example.org";
    file += Line({name, mail, "plain member", stamp, "pw"});
  }
  return file;
}

// A record file cut at the line size of these settings. Lines are checked
// against lines built with Line(), never read back field by field.
struct RecordLines {
  bool whole = false;                // a non-empty whole number of lines
  std::string header;                // the first line
  std::vector<std::string> entries;  // the lines after it, CR LF included
};

inline RecordLines LinesOf(std::string_view bytes) {
  RecordLines lines;
  lines.whole = !bytes.empty() && bytes.size() % kLineSize == 0;
  for (size_t at = 0; at + kLineSize <= bytes.size(); at += kLineSize) {
    std::string line(bytes.substr(at, kLineSize));
    if (at == 0) {
      lines.header = std::move(line);
    } else {
      lines.entries.push_back(std::move(line));
    }
  }
  return lines;
}

// The slot of `field` in a line.
inline std::string_view SlotOf(std::string_view line, int field) {
  size_t offset = 0;
  for (int i = 0; i < field; ++i) offset += static_cast<size_t>(kWidths[i]);
  return line.substr(offset, static_cast<size_t>(kWidths[field]));
}

// Live lines of `name`: they begin with its name slot, where a deleted line
// begins with the deleted mark.
inline int Named(const RecordLines& lines, std::string_view name) {
  const std::string slot = Slot(name, static_cast<size_t>(kWidths[0]));
  int count = 0;
  for (const std::string& line : lines.entries) count += SlotOf(line, 0) == slot ? 1 : 0;
  return count;
}

// Lines equal to `line` in every slot but the time stamp, which holds the
// minute of the write.
inline int Matching(const RecordLines& lines, std::string_view line) {
  int count = 0;
  for (const std::string& entry : lines.entries) {
    bool same =
        entry.size() == line.size() && entry.substr(kRecordWidth) == line.substr(kRecordWidth);
    for (int field = 0; field < 5; ++field) {
      if (field != 3) same = same && SlotOf(entry, field) == SlotOf(line, field);
    }
    count += same ? 1 : 0;
  }
  return count;
}

inline int DeletedLines(const RecordLines& lines) {
  int count = 0;
  for (const std::string& line : lines.entries) count += line[0] == '\x01' ? 1 : 0;
  return count;
}

// The header's deleted-line counter reads `count`: the header begins with
// its digits and the field end mark.
inline bool CounterIs(const RecordLines& lines, int count) {
  return lines.header.rfind(std::to_string(count) + '\x01', 0) == 0;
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

// The line an add or a change of EntryBody(name, comment, act) stores
// (passwords are off: the password slot stays empty), its time stamp left
// empty for Matching.
inline std::string PostedLine(const std::string& name, const std::string& comment) {
  return Line({name, name + "@example.org", comment, "", ""});
}

}  // namespace webdir::testing::members
