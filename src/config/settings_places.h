// The table of the settings file's places: the sections (by their number,
// with the title the manual gives them) and every value line the program
// reads, each a row that says where the line stands (its section, its place
// among the section's values), the key the sample files write before its
// '=', what it sets in a few words, how its value is written, the function
// that reads it into Settings, and how many lines it takes.
//
// The parser (ParseSettings), the line-numbered map (MapSettings),
// webdir-admin check and the manual's test all read this table, so a
// setting is one row of it. Callers may rely on:
// - rows stand in file order: by section, then by place, the places of a
//   section counted from 0 without a gap (checked when the table compiles);
// - a section without rows is not read (the sixth, and any after the
//   eighth);
// - a row that repeats once per field is the last of its section;
// - SettingPlaces()[i].id is SettingId(i).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace webdir {

// A section of the file, counted by its header line.
struct SettingsSection {
  int number;              // from 1
  std::string_view title;  // as the manual heads it
};

// How a value is written, for the tools that show and check it.
enum class ValueForm : uint8_t {
  Text,       // taken as written
  Number,     // read as atoi reads it
  Switch,     // on when it starts with '1'
  Password,   // taken as written; a tool never shows it
  List,       // items separated by commas
  InputLine,  // a width, then a text area's size or a drop-down's options
};

// How many lines a row takes.
enum class Repeat : uint8_t {
  Once,
  // One line for each field, as many as the number of fields read so far
  // (kept within 0..20); field i reads the row's place plus i.
  PerField,
};

// Names each row, for the code that points at one setting. In the order of
// the rows.
enum class SettingId : uint8_t {
  MainPageUrl,
  ScriptUrl,
  RecordFile,
  WebmasterEmail,
  PasswordsOn,
  SearchPassword,
  ChangePassword,
  AddPassword,
  CaseSensitivePasswords,
  PerEntryPasswords,
  MasterPassword,
  FieldCount,
  FieldWidths,
  FieldNames,
  CompactThreshold,
  DateFormat,
  ExpiryDays,
  MaxMatches,
  SortChoices,
  SiteName,
  ListHeading,
  FormLineWidth,
  TableFields,
  TableSpans,
  InputLine,
};

struct SettingPlace {
  SettingId id;
  int section;  // from 1
  int place;    // from 0 among the section's values; a PerField row's first
  ValueForm form;
  Repeat repeat;
  // What the sample files write before '=' (never compared by the parser);
  // a PerField row's key follows the field's name: "City input".
  std::string_view key;
  // What the line sets, in a few words; a PerField row's is followed by
  // the field's number: "input line of field 3".
  std::string_view description;
  // Reads the line's value (the text after its first '=') into `settings`;
  // `field` is the field of a PerField line, 0 otherwise.
  void (*read)(std::string_view value, size_t field, Settings& settings);
  // When set, the section's later lines are read only if it holds once
  // this line is read (the passwords below "passwords on").
  bool (*readsOn)(const Settings& settings) = nullptr;
};

// The sections the file is read in, from 1 to the last the parser counts.
std::span<const SettingsSection> SettingsSections();
// Every row, in file order.
std::span<const SettingPlace> SettingPlaces();
// The rows of `section` in file order; empty for a section that is not read.
std::span<const SettingPlace> PlacesOfSection(int section);
// The row named `id`.
const SettingPlace& PlaceOf(SettingId id);
// The row that fills `place` of `section` (for a PerField row, any place
// from its first on), or null.
const SettingPlace* FindSettingPlace(int section, int place);

// What the value at `place` of `section` sets, in a few words ("record
// file", "input line of field 3"); "value K of section S" for a place no
// row fills.
std::string DescribeSettingPlace(int section, int place);

// What a reading of a settings text tells a tool that follows it. Offsets
// are into the text that was read.
class SettingsReadObserver {
 public:
  virtual ~SettingsReadObserver() = default;
  // The line that opens `section` (from 1), as read.
  virtual void OnHeader(int section, std::string_view piece, size_t offset) = 0;
  // The line read for `row` (for its field `field`; 0 for a row read once),
  // before the row's reader takes it. `piece` is empty when the text ended
  // before the line: the value is then empty.
  virtual void OnValue(const SettingPlace& row, int field, std::string_view piece,
                       size_t offset) = 0;
  // A line of the [Options] section, as read (comments and blank lines too).
  virtual void OnOptionLine(std::string_view /*piece*/, size_t /*offset*/) {}
};

// Reads a settings text (SettingsText of the file's bytes) into `settings`
// through the table: lines in pieces (SettingsPieceLength), a piece that
// starts with '[' opening the next section, each section's rows taken from
// the lines right below its header whatever they hold. Tells `observer`,
// when given, every header and value line as it is read.
void ReadSettingsText(std::string_view text, Settings& settings,
                      SettingsReadObserver* observer = nullptr);

}  // namespace webdir
