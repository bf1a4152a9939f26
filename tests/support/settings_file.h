// The settings file of a test site, written from named values. The file
// is positional: the program knows a section by how many header lines came
// before it and a value by its line after the header, so Text() writes the
// eight sections in their order, each value on its line. Section and key
// names are for the human reader only. A record file of "@RECORDS@" is the
// Installation's own (see cgi_run.h).
#pragma once

#include <string>
#include <vector>

namespace webdir::testing {

// One field of an entry (4th section).
struct SettingsField {
  std::string name;
  int width = 0;          // its slot in a record line
  bool required = false;  // written as '*' before the name
};

// The 3rd section. Its lines after the first are written when any of them
// holds something or `on` is not "0"; the program reads them only when
// `on` starts with "1". (Every member has an initializer, so designated
// initializers may leave any of them out.)
struct SettingsPasswords {
  std::string on = "0";
  std::string search{};
  std::string change{};
  std::string add{};
  bool caseSensitive = false;
  bool perEntry = false;  // entries carry passwords of their own
  std::string master{};
};

// How the entry form shows one field: a line of the 8th section.
struct InputLine {
  std::string key;  // for the reader only
  std::string value;

  static InputLine Box(std::string key, int size);                // size
  static InputLine Area(std::string key, int rows, int columns);  // 0,"rows,columns"
  static InputLine Menu(std::string key, int size, const std::vector<std::string>& options);
};

struct SettingsFile {
  // 1st section.
  std::string mainPage = "http://example.org/";
  std::string script = "/cgi-bin/dir.cgi";
  std::string recordFile = "@RECORDS@";
  // 2nd.
  std::string webmaster = "admin@example.org";
  // 3rd.
  SettingsPasswords passwords;
  // 4th. The names line leaves out trailing fields without a name.
  std::vector<SettingsField> fields;
  int compact = 5;  // deleted lines that start a compaction
  // 5th.
  int dateFormat = 0;
  int expiryDays = 0;  // 0: entries never expire
  // 6th, which the program never reads.
  std::vector<std::string> unused;
  // 7th.
  int maxMatches = 100;
  std::vector<std::string> sort;  // sort choices, by field name as written
  // 8th.
  std::string site = "Club";
  std::string heading = "Everyone";
  int lineWidth = 70;
  std::vector<std::string> table;  // the fields a result row shows
  std::vector<int> spans;
  std::vector<InputLine> inputs;  // one per field, in field order

  // The whole file, or its first `sections` sections.
  std::string Text(int sections = 8) const;
};

}  // namespace webdir::testing
