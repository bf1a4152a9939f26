/*
 * Fills a Settings from the file's text by walking a table whose rows each give a section, a place
 * in it and a reader function. ReadSettingsText takes pieces from one LineSource and counts the
 * header lines; after a header, ReadSection takes the next pieces from that same source, cuts out
 * each value and hands it to the row's reader. Order matters, because later readers use what
 * earlier ones stored: the password flags, the number of fields and the field names. The lookup
 * functions for tools work on the same table, whose order is checked at compile time.
 */
#include "config/settings_places.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "text/text.h"

namespace webdir {
namespace {

// ---- Reading values ----------------------------------------------------------

// The token before the first `delimiter` (or all of `text`), cut off the
// front of `text` with its delimiter: CutToken on a view.
std::string_view Cut(std::string_view& text, char delimiter) {
  // Without a delimiter `end` is npos, so the token is the whole text and the rest becomes empty.
  // "a" and "a," therefore give the same result.
  const size_t end = text.find(delimiter);
  const std::string_view token = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return token;
}

// Only the first character counts: "1" and "10" are on, " 1" and an empty value are off.
bool StartsWithOne(std::string_view value) { return !value.empty() && value[0] == '1'; }

// Items of a comma list, at most `most`, ending at the first empty item.
template <typename Visit>
void ForEachListItem(std::string_view value, int most, Visit visit) {
  // The bound also protects the callers, which use k as an index into fixed-size arrays; items
  // past it are dropped.
  for (int k = 0; k < most; ++k) {
    const std::string_view item = Cut(value, ',');
    // Cutting an exhausted value gives an empty item too, so this one test ends both "a,b" and
    // "a,,b", the latter after "a" alone.
    if (item.empty()) return;
    visit(k, item);
  }
}

// Whether a width as written is a number a width can hold: no sign, at most
// 65535 (what follows its digits is read as before).
bool IsWidthInRange(std::string_view item) {
  // Skips the white space atoi would skip: the blank and the characters from tab to carriage
  // return.
  size_t i = 0;
  while (i < item.size() && (item[i] == ' ' || (item[i] >= '\t' && item[i] <= '\r'))) ++i;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) return false;
  uint32_t value = 0;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(item[i] - '0');
    // Leaving at the first excess keeps `value` from wrapping: before each step it is at most
    // 65535, and ten times that plus 9 fits in 32 bits.
    if (value > UINT16_MAX) return false;
  }
  // An item without digits also ends here and counts as in range.
  return true;
}

// The member is a template argument, so each setting gets a plain function of its own whose
// address fits SettingPlace::read.
template <std::string Settings::*kText>
void ReadText(std::string_view value, size_t /*field*/, Settings& s) {
  (s.*kText).assign(value);
}

template <int32_t Settings::*kNumber>
void ReadNumber(std::string_view value, size_t /*field*/, Settings& s) {
  s.*kNumber = ParseInt(value);
}

// The first line of the passwords' section sets the flags anew.
void ReadPasswordsOn(std::string_view value, size_t /*field*/, Settings& s) {
  // Assigns rather than ors, which clears every flag from before. The row must therefore come
  // ahead of the other password rows, which only add bits.
  s.flags = StartsWithOne(value) ? uint32_t{PasswordsOn} : 0;
}

// Asked by ReadSection right after ReadPasswordsOn has run; when false, the other six rows of the
// section are not read.
bool PasswordsAreOn(const Settings& s) { return s.Has(PasswordsOn); }

// A password, and the flag that says it is set.
template <std::string Settings::*kPassword, PasswordFlag kSet>
void ReadPassword(std::string_view value, size_t /*field*/, Settings& s) {
  (s.*kPassword).assign(value);
  // An empty value is still stored as the password, but leaves the flag clear.
  if (!value.empty()) s.flags |= kSet;
}

template <PasswordFlag kFlag>
void ReadSwitch(std::string_view value, size_t /*field*/, Settings& s) {
  // Sets the flag but never clears it; it starts out clear because ReadPasswordsOn reset the
  // flags.
  if (StartsWithOne(value)) s.flags |= kFlag;
}

void ReadFieldWidths(std::string_view value, size_t /*field*/, Settings& s) {
  ForEachListItem(value, kMaxFields, [&](int k, std::string_view item) {
    // The cast keeps the low 16 bits, so 70000 is stored as 4464. The bit set on the next line is
    // what tells such a width from a real 4464.
    s.fieldWidths[static_cast<size_t>(k)] = static_cast<uint16_t>(ParseInt(item));
    if (!IsWidthInRange(item)) s.widthsOutOfRange |= uint32_t{1} << k;
  });
}

// A '*' before a name makes the field required.
void ReadFieldNames(std::string_view value, size_t /*field*/, Settings& s) {
  ForEachListItem(value, kMaxFields, [&](int k, std::string_view item) {
    // Indexing is valid because ForEachListItem passes no empty item. "*Name,City" gives the names
    // "Name" and "City" with the required marks 1 and 0.
    const bool required = item[0] == '*';
    s.requiredFields[static_cast<size_t>(k)] = required ? 1 : 0;
    s.fieldNames[static_cast<size_t>(k)].assign(required ? item.substr(1) : item);
  });
}

// Field numbers by name; a name that is no field leaves its slot as it was.
// Below twenty choices, the end mark -1 follows the last.
void ReadSortChoices(std::string_view value, size_t /*field*/, Settings& s) {
  // Counts the items visited, known or not, so the end mark lands behind the whole list. With
  // "Name" as field 0 and "Foo" unknown, "Name,Foo" sets slot 0 to 0, leaves slot 1 alone and puts
  // -1 in slot 2. An empty value puts -1 in slot 0.
  int taken = 0;
  ForEachListItem(value, kMaxFields, [&](int k, std::string_view item) {
    // Looks the name up among the names read so far, so the fields' section has to be read before
    // this one; the count of headers ensures that.
    const int field = FindFieldName(s, item);
    if (field >= 0) s.sortChoices[static_cast<size_t>(k)] = static_cast<int16_t>(field);
    taken = k + 1;
  });
  if (taken < kMaxFields) s.sortChoices[static_cast<size_t>(taken)] = -1;
}

// Field numbers from 1 by name; a name that is no field leaves its slot 0.
void ReadTableFields(std::string_view value, size_t /*field*/, Settings& s) {
  ForEachListItem(value, kMaxFields, [&](int k, std::string_view item) {
    const int field = FindFieldName(s, item);
    // Stored one higher than the field's index, so that 0 stays free to mean no field.
    if (field >= 0) s.tableFields[static_cast<size_t>(k)] = static_cast<uint16_t>(field + 1);
  });
}

void ReadTableSpans(std::string_view value, size_t /*field*/, Settings& s) {
  ForEachListItem(value, kMaxFields, [&](int k, std::string_view item) {
    s.tableColspans[static_cast<size_t>(k)] = static_cast<uint16_t>(ParseInt(item));
  });
}

// A width alone is a text box; width,"rows,cols" a text area;
// width,(a,b,c) a drop-down list.
void ReadInputLine(std::string_view value, size_t i, Settings& s) {
  // Cut leaves in `value` what follows the first comma, and its first character picks the kind.
  // For 30,"4,40" the width is 30, the rows 4 and the columns 40. A blank after the comma makes
  // the line a text box, since neither mark is then in first place.
  s.inputSizes[i] = static_cast<int16_t>(ParseInt(Cut(value, ',')));
  if (!value.empty() && value[0] == '"') {
    s.inputKinds[i] = InputKind::Textarea;
    value.remove_prefix(1);
    s.textareaRows[i] = static_cast<int16_t>(ParseInt(Cut(value, ',')));
    s.textareaCols[i] = static_cast<int16_t>(ParseInt(Cut(value, '"')));
  } else if (!value.empty() && value[0] == '(') {
    s.inputKinds[i] = InputKind::Select;
    value.remove_prefix(1);
    // Takes the list up to the closing parenthesis and ignores what follows it. For 20,(a,b,c)
    // this is "a,b,c", which gives three options.
    const std::string_view options = Cut(value, ')');
    uint16_t count = 0;
    ForEachListItem(options, kMaxOptions, [&](int k, std::string_view item) {
      s.selectOptions[i][static_cast<size_t>(k)].assign(item);
      count = static_cast<uint16_t>(k + 1);
    });
    // Slots from `count` on may hold older text, so this number, not an empty slot, marks the end
    // of the options.
    s.optionCounts[i] = count;
  } else {
    s.inputKinds[i] = InputKind::Text;
  }
}

// ---- The table ---------------------------------------------------------------

constexpr SettingsSection kSections[] = {
    {1, "Addresses"}, {2, "Webmaster"},  {3, "Passwords"}, {4, "Fields"},
    {5, "Dates"},     {6, "(not read)"}, {7, "Search"},    {8, "Pages"},
};

using enum ValueForm;
using enum Repeat;
using S = Settings;

// Section 6 has no row: its header is still counted, which keeps the numbers of 7 and 8 right, and
// its lines are passed over. A new row needs its SettingId at the same position in the enum.
constexpr SettingPlace kPlaces[] = {
    {SettingId::MainPageUrl, 1, 0, Text, Once, "Main page", "main page address",
     ReadText<&S::mainPageUrl>},
    {SettingId::ScriptUrl, 1, 1, Text, Once, "This program", "program address",
     ReadText<&S::scriptUrl>},
    {SettingId::RecordFile, 1, 2, Text, Once, "Record file", "record file",
     ReadText<&S::recordFilePath>},

    {SettingId::WebmasterEmail, 2, 0, Text, Once, "E-mail", "webmaster e-mail",
     ReadText<&S::webmasterEmail>},

    {SettingId::PasswordsOn, 3, 0, Switch, Once, "Passwords on", "passwords on", ReadPasswordsOn,
     PasswordsAreOn},
    {SettingId::SearchPassword, 3, 1, Password, Once, "Search password", "search password",
     ReadPassword<&S::searchPassword, SearchPasswordSet>},
    {SettingId::ChangePassword, 3, 2, Password, Once, "Change password", "change password",
     ReadPassword<&S::changePassword, ChangePasswordSet>},
    {SettingId::AddPassword, 3, 3, Password, Once, "Add password", "add password",
     ReadPassword<&S::addPassword, AddPasswordSet>},
    {SettingId::CaseSensitivePasswords, 3, 4, Switch, Once, "Case-sensitive passwords",
     "case-sensitive passwords", ReadSwitch<CaseSensitivePasswords>},
    {SettingId::PerEntryPasswords, 3, 5, Switch, Once, "Per-entry passwords", "per-entry passwords",
     ReadSwitch<PerEntryPasswords>},
    {SettingId::MasterPassword, 3, 6, Password, Once, "Master password", "master password",
     ReadPassword<&S::masterPassword, MasterPasswordSet>},

    {SettingId::FieldCount, 4, 0, Number, Once, "Number of fields", "number of fields",
     ReadNumber<&S::fieldCount>},
    {SettingId::FieldWidths, 4, 1, List, Once, "Widths", "field widths", ReadFieldWidths},
    {SettingId::FieldNames, 4, 2, List, Once, "Names", "field names", ReadFieldNames},
    {SettingId::CompactThreshold, 4, 3, Number, Once, "Compact after", "compaction threshold",
     ReadNumber<&S::compactThreshold>},

    {SettingId::DateFormat, 5, 0, Number, Once, "Date format", "date format",
     ReadNumber<&S::dateFormat>},
    {SettingId::ExpiryDays, 5, 1, Number, Once, "Expire after days", "expiry in days",
     ReadNumber<&S::expiryDays>},

    {SettingId::MaxMatches, 7, 0, Number, Once, "Most matches", "most matches",
     ReadNumber<&S::maxMatches>},
    {SettingId::SortChoices, 7, 1, List, Once, "Sort choices", "sort choices", ReadSortChoices},

    {SettingId::SiteName, 8, 0, Text, Once, "Site name", "site name", ReadText<&S::siteName>},
    {SettingId::ListHeading, 8, 1, Text, Once, "List heading", "list heading",
     ReadText<&S::listHeading>},
    {SettingId::FormLineWidth, 8, 2, Number, Once, "Form line width", "form line width",
     ReadNumber<&S::formLineWidth>},
    {SettingId::TableFields, 8, 3, List, Once, "Table fields", "table fields", ReadTableFields},
    {SettingId::TableSpans, 8, 4, List, Once, "Table spans", "table spans", ReadTableSpans},
    {SettingId::InputLine, 8, 5, InputLine, PerField, "input", "input line of field",
     ReadInputLine},
};

// What the header promises of the table, checked as it compiles.
constexpr bool TableKeepsItsPromises() {
  for (size_t i = 0; i < std::size(kSections); ++i) {
    if (kSections[i].number != static_cast<int>(i) + 1) return false;
  }
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    const SettingPlace& row = kPlaces[i];
    // An id equal to the row's index is what lets PlaceOf index the table directly.
    if (row.id != static_cast<SettingId>(i) || row.read == nullptr) return false;
    if (row.section < 1 || row.section > static_cast<int>(std::size(kSections))) return false;
    const bool first = i == 0 || kPlaces[i - 1].section != row.section;
    if (first) {
      // Sections may skip a number, as from 5 to 7, but may not go back; otherwise a section's
      // rows would not stand together and RowsBySection would give a wrong span.
      if (row.place != 0 || (i > 0 && kPlaces[i - 1].section > row.section)) return false;
    } else if (kPlaces[i - 1].repeat == PerField || row.place != kPlaces[i - 1].place + 1) {
      return false;
    }
  }
  return true;
}
static_assert(TableKeepsItsPromises(),
              "settings places: rows in file order, places from 0 without a gap, ids in row "
              "order, a per-field row last in its section");

// Where each section's rows stand in the table (index: the section).
struct RowSpan {
  size_t first = 0;
  size_t count = 0;
};

// One element more than there are sections, so that the section number is the index; element 0
// stays empty. Section 4 gets first 11 and count 4, section 6 a count of 0.
constexpr std::array<RowSpan, std::size(kSections) + 1> RowsBySection() {
  std::array<RowSpan, std::size(kSections) + 1> spans{};
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    RowSpan& span = spans[static_cast<size_t>(kPlaces[i].section)];
    if (span.count == 0) span.first = i;
    ++span.count;
  }
  return spans;
}

constexpr std::array<RowSpan, std::size(kSections) + 1> kRowsBySection = RowsBySection();

// ---- Reading a text ----------------------------------------------------------

// Hands out the text's lines the way a fixed-size line buffer reads them.
class LineSource {
 public:
  explicit LineSource(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  size_t Offset() const { return pos_; }

  // The next piece (SettingsPieceLength). Empty at the end of the text.
  std::string_view NextPiece() {
    const size_t length = SettingsPieceLength(text_, pos_);
    // The start is clamped because substr throws when it lies past the end of the text.
    const std::string_view piece = text_.substr(std::min(pos_, text_.size()), length);
    pos_ += length;
    return piece;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The value of a line: everything after its first '=', up to a NUL and
// without the line break; "" for a line without '=' and at the end of the
// text.
std::string_view ValueOf(std::string_view piece) {
  // The NUL is applied first, so an '=' behind it is not seen. Of "key=a=b" the value is "a=b", as
  // only the first '=' separates.
  std::string_view line = UpToNul(piece);
  line = line.substr(0, line.find('\n'));
  const size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

void ReadSection(int section, LineSource& lines, Settings& s, SettingsReadObserver* observer) {
  for (const SettingPlace& row : PlacesOfSection(section)) {
    // Worked out when the row is reached, from the number of fields stored by then; with no fields
    // the row takes no line.
    const int count = row.repeat == PerField ? s.FieldsInRange() : 1;
    for (int field = 0; field < count; ++field) {
      // Has to be taken before NextPiece, which moves the position on.
      const size_t offset = lines.Offset();
      const std::string_view piece = lines.NextPiece();
      if (observer != nullptr) observer->OnValue(row, field, piece, offset);
      // A piece that starts with '[' is a value here like any other and does not count as a
      // header. Once the text has ended, the remaining rows still run, each with an empty value.
      row.read(ValueOf(piece), static_cast<size_t>(field), s);
    }
    // The lines left unread are not lost track of: ReadSettingsText passes over them until the
    // next header.
    if (row.readsOn != nullptr && !row.readsOn(s)) return;
  }
}

}  // namespace

std::span<const SettingsSection> SettingsSections() { return kSections; }

std::span<const SettingPlace> SettingPlaces() { return kPlaces; }

std::span<const SettingPlace> PlacesOfSection(int section) {
  // The ninth and later sections get an empty span, so ReadSection takes no lines for them.
  if (section < 1 || section >= static_cast<int>(kRowsBySection.size())) return {};
  const RowSpan& rows = kRowsBySection[static_cast<size_t>(section)];
  return std::span<const SettingPlace>(kPlaces).subspan(rows.first, rows.count);
}

const SettingPlace& PlaceOf(SettingId id) { return kPlaces[static_cast<size_t>(id)]; }

const SettingPlace* FindSettingPlace(int section, int place) {
  for (const SettingPlace& row : PlacesOfSection(section)) {
    // A per-field row matches any place from its first on, with no check against the number of
    // fields: place 7 of section 8 is the row at place 5.
    if (row.place == place || (row.repeat == PerField && place > row.place)) return &row;
  }
  return nullptr;
}

std::string DescribeSettingPlace(int section, int place) {
  const SettingPlace* row = FindSettingPlace(section, place);
  if (row == nullptr) {
    // Places count from 0 but are shown from 1, so place 2 of section 6 reads "value 3 of section
    // 6".
    return "value " + std::to_string(place + 1) + " of section " + std::to_string(section);
  }
  std::string text(row->description);
  // For place 7 of section 8 the row starts at 5, and 7 - 5 + 1 names field 3.
  if (row->repeat == PerField) text.append(" ").append(std::to_string(place - row->place + 1));
  return text;
}

namespace {

// The file line (from 1) that the text's byte `offset` stands on.
int LineNumberAt(std::string_view text, size_t offset) {
  // Counts line breaks, not pieces, so the later pieces of a long line keep that line's number.
  return 1 + static_cast<int>(std::count(text.begin(),
                                         text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

void RefuseOptions(Settings& settings, int line, std::string text) {
  if (!settings.optionsRefusal.empty()) return;  // the first problem is the one named
  settings.optionsRefusal = std::move(text);
  settings.optionsRefusalLine = line;
}

// The lines of an [Options] section, up to the next header line.
void ReadOptionsSection(std::string_view text, LineSource& lines, Settings& settings,
                        SettingsReadObserver* observer) {
  // Set before any line is read, so a header with nothing below it also counts as present.
  settings.options.present = true;
  // Looks at the next byte without taking the piece: the header must stay for ReadSettingsText,
  // which counts it. AtEnd comes first to keep the index within the text.
  while (!lines.AtEnd() && text[lines.Offset()] != '[') {
    const size_t offset = lines.Offset();
    const std::string_view piece = lines.NextPiece();
    if (observer != nullptr) observer->OnOptionLine(piece, offset);
    std::string_view line = UpToNul(piece);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    std::string refusal;
    // A refused line does not end the loop; the lines after it are still read into the options,
    // while RefuseOptions keeps the first refusal.
    if (!ReadOptionLine(line, settings.options, refusal)) {
      RefuseOptions(settings, LineNumberAt(text, offset), std::move(refusal));
    }
  }
}

}  // namespace

void ReadSettingsText(std::string_view text, Settings& settings, SettingsReadObserver* observer) {
  LineSource lines(text);
  int section = 0;
  const int positional = static_cast<int>(std::size(kSections));
  while (!lines.AtEnd()) {
    const size_t offset = lines.Offset();
    const std::string_view piece = lines.NextPiece();
    // Passes over whatever no row took: lines ahead of the first header, extra lines in a section
    // and those of a section without rows.
    if (piece.empty() || piece[0] != '[') continue;
    ++section;
    if (observer != nullptr) observer->OnHeader(section, piece, offset);
    std::string_view header = UpToNul(piece);
    if (!header.empty() && header.back() == '\n') header.remove_suffix(1);
    if (IsOptionsHeader(header)) {
      // Options are accepted from the ninth header on. An earlier one is refused but keeps its
      // number, and ReadSection below reads its lines as that section's values.
      if (section > positional) {
        ReadOptionsSection(text, lines, settings, observer);
        continue;
      }
      const int number = LineNumberAt(text, offset);
      RefuseOptions(settings, number,
                    std::string(kOptionsHeader) + " heads section " + std::to_string(section) +
                        ", but the options come after the eight sections");
    }
    ReadSection(section, lines, settings, observer);
  }
}

}  // namespace webdir
