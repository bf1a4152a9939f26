// A line-numbered view of a settings file: every value the program reads,
// where it stands in the file (its line number, the whole line, the words
// before its '='), which row of the table of places (settings_places.h) it
// fills, and the lines that open the sections. For tools that show a site
// owner what the program makes of the file and point at a line.
//
// The view is made by the parser's own reading (ReadSettingsText), so it
// takes the lines exactly as ParseSettings does: CR LF as LF, lines read in
// pieces of at most 4999 bytes (each piece counting as a line), a line that
// starts with '[' opening the next section, each section's values taken
// from the lines right below its header whatever they hold, a value being
// the text after the line's first '=' up to a NUL. So the value of each
// place here is the text the parser takes for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/settings_places.h"

namespace webdir {

// One line as the parser takes it.
struct SettingsLine {
  // The file's line (from 1) the piece stands on; 0 when the file ended
  // before it (the parser then reads an empty value).
  int number = 0;
  // The piece without its line break, up to its first NUL.
  std::string text;
  // The piece is the rest of a line longer than a piece, read as a line of
  // its own.
  bool continuation = false;
  // The piece is the first of a line that was read in several pieces.
  bool cut = false;
};

// One value the parser reads.
struct SettingValue {
  int section = 0;                    // 1..8, by the count of header lines before it
  int place = 0;                      // from 0: its place among the section's values
  const SettingPlace* row = nullptr;  // the row of the table it fills
  int field = 0;                      // of a row read once per field; else 0
  SettingsLine line;
  std::string key;    // the text before the first '=' ("" without one)
  std::string value;  // the text after the first '=' ("" without one)
  bool hasEquals = false;
};

// A line that opens a section.
struct SettingsHeader {
  int section = 0;  // from 1
  SettingsLine line;
};

// A `key = value` line of the [Options] section.
struct OptionLine {
  SettingsLine line;
  std::string key;
  std::string value;
};

struct SettingsMap {
  std::vector<SettingsHeader> headers;  // in file order
  std::vector<SettingValue> values;     // every value read, in file order
  std::vector<OptionLine> options;      // the option lines, in file order
  // The file starts with a UTF-8 byte-order mark (EF BB BF).
  bool byteOrderMark = false;

  // The value at `place` of `section`, or null when the parser reads none
  // there (a section the file lacks, a place past the section's values).
  const SettingValue* Find(int section, int place) const;
  // The value of the row `id` (for `field` of a row read once per field).
  const SettingValue* Find(SettingId id, int field = 0) const;
  // The header of `section`, or null.
  const SettingsHeader* Header(int section) const;
};

SettingsMap MapSettings(std::string_view fileBytes);

}  // namespace webdir
