// check: what the program makes of a settings file, value by value with
// the line it comes from, then what is wrong with it (errors: what the
// program refuses; warnings: what it takes in a way the site owner hardly
// means), then the record file the settings name.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>

#include "admin/commands.h"
#include "admin/site.h"
#include "admin/utf8.h"
#include "config/field_kinds.h"
#include "config/settings_places.h"
#include "ops/access.h"
#include "store/purge.h"
#include "store/time_stamp.h"
#include "text/text.h"

namespace webdir::admin {
namespace {

// The boxes the program's forms type passwords in are this wide.
constexpr size_t kPasswordBoxSize = 10;
// Findings of one kind on record lines are listed up to this many lines.
constexpr size_t kLinesListed = 10;

// Print uses the numeric value as an index into its words, so the order here and the order of
// kWords must change together.
enum class Severity { Note, Warning, Error };

struct Finding {
  Severity severity;
  std::string where;  // "PATH:LINE" or "PATH"
  std::string text;
};

// Collects what the checks report and keeps it in the order of the calls, which is also the order
// of printing. The checks only add to it; Check prints it once at the end and turns the verdict
// into the command's outcome.
class Findings {
 public:
  void Add(Severity severity, std::string where, std::string text) {
    findings_.push_back({severity, std::move(where), std::move(text)});
  }
  void Error(std::string where, std::string text) {
    Add(Severity::Error, std::move(where), std::move(text));
  }
  void Warning(std::string where, std::string text) {
    Add(Severity::Warning, std::move(where), std::move(text));
  }
  void Note(std::string where, std::string text) {
    Add(Severity::Note, std::move(where), std::move(text));
  }

  // The most severe finding's rank: 0 none (or notes only), 1 warnings,
  // 2 errors.
  int Verdict() const {
    // Taking the maximum for a warning keeps an error found earlier from being lowered: error then
    // warning stays 2. Notes change nothing, so a list of notes alone gives 0.
    int verdict = 0;
    for (const Finding& finding : findings_) {
      if (finding.severity == Severity::Error) verdict = 2;
      if (finding.severity == Severity::Warning) verdict = std::max(verdict, 1);
    }
    return verdict;
  }
  void Print(std::ostream& out) const {
    for (const Finding& finding : findings_) {
      static constexpr const char* kWords[] = {"note", "warning", "error"};
      out << finding.where << ": " << kWords[static_cast<int>(finding.severity)] << ": "
          << finding.text << "\n";
    }
  }

 private:
  std::vector<Finding> findings_;
};

// "PATH:LINE" of the line of setting `id` (of its field `field`), or "PATH"
// when the file has no such line.
std::string WhereIn(const Site& site, SettingId id, int field = 0) {
  // The lines of a setting read once per field follow one another, so the zero-based field is
  // added to the place of the first: field 2 stands two lines below field 0. The qualified call
  // reaches the function of the same name in the enclosing namespace, not this one.
  const SettingPlace& row = PlaceOf(id);
  return admin::WhereIn(site, row.section, row.place + field);
}

std::string Quoted(std::string_view text) { return "\"" + Printable(text) + "\""; }

// The items of a comma list as the parser takes them: up to the first
// empty item, `most` at most (0: no limit).
std::vector<std::string> ListItems(std::string value, size_t most = 0) {
  // The parameter is a copy because CutToken takes each item off its front. From "a,b,,c" the
  // result is a and b: the empty third item ends the list and c is not counted, which is what the
  // count checks in CheckLists rely on.
  std::vector<std::string> items;
  while (most == 0 || items.size() < most) {
    std::string item = CutToken(value, ',');
    if (item.empty()) break;
    items.push_back(std::move(item));
  }
  return items;
}

// Returns a reference, so the empty name for an index out of range has to be a static that
// outlives the call. Callers that subtract 1 from a table field may pass -1 and then get that
// empty name.
const std::string& NameOf(const Settings& s, int field) {
  static const std::string kNone;
  return field >= 0 && field < kMaxFields ? s.fieldNames[static_cast<size_t>(field)] : kNone;
}

// Fields are counted from 0 in the code and from 1 in what the site owner reads, so index 2 is
// shown as field 3.
std::string FieldLabel(const Settings& s, int field) {
  return "field " + std::to_string(field + 1) + " (" + Printable(NameOf(s, field)) + ")";
}

// ---- What the program makes of each value ----------------------------------

std::string Secret(std::string_view password, std::string_view openWhat) {
  // Only the length of a password reaches the output, never its text. `openWhat` has to end with
  // its verb, as in "searching and listing are", since " open to all" is put right after it.
  if (password.empty()) return "empty: " + std::string(openWhat) + " open to all";
  return "set (" + std::to_string(password.size()) + " characters)";
}

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }

std::string WidthsMeaning(const Settings& s, const RecordLayout& layout) {
  std::string text;
  // The map is printed before the data model is checked, so these loops go by FieldsInRange and
  // not by the field count as the file gives it.
  for (int i = 0; i < s.FieldsInRange(); ++i) {
    if (i > 0) text += ", ";
    text += Printable(NameOf(s, i)) + " " + std::to_string(s.fieldWidths[static_cast<size_t>(i)]);
  }
  return text + " (lines of " + std::to_string(layout.LineSize()) + " bytes with their CR LF)";
}

std::string NamesMeaning(const Settings& s) {
  const int n = s.FieldsInRange();
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(i + 1) + " " + Printable(NameOf(s, i));
    // One field can collect several notes, which are joined inside one pair of brackets, for
    // example "2 Mail (required, a mail link)". The notes on slots come from the position and the
    // note on links from the name, so both can hold for the same field.
    std::vector<std::string> notes;
    if (s.requiredFields[static_cast<size_t>(i)] != 0) notes.emplace_back("required");
    if (i == kNameSlot) notes.emplace_back("the entry's name");
    if (i == TimeStampSlot(n)) notes.emplace_back("the time stamp");
    if (i == PasswordSlot(n)) notes.emplace_back("the entry's own password");
    switch (KindOfFieldName(NameOf(s, i))) {
      case FieldKind::Mail:
        notes.emplace_back("a mail link");
        break;
      case FieldKind::Web:
        notes.emplace_back("a web link");
        break;
      default:
        break;
    }
    if (!notes.empty()) {
      text += " (";
      for (size_t k = 0; k < notes.size(); ++k) text += (k > 0 ? ", " : "") + notes[k];
      text += ")";
    }
  }
  return text;
}

std::string SortMeaning(const Settings& s) {
  std::string text = "the search form offers " + Printable(SortChoiceName(s, s.sortChoices[0]));
  // The first choice is printed whatever its value is; from the second on, a value below 1 ends
  // the list. CheckLists reports the same end when it finds the name field in a later place.
  for (int k = 1; k < kMaxFields && s.sortChoices[static_cast<size_t>(k)] >= 1; ++k) {
    text += ", " + Printable(SortChoiceName(s, s.sortChoices[static_cast<size_t>(k)]));
  }
  return text;
}

// Table fields are stored counted from 1, with 0 as the end mark, so {1, 3, 0} counts as two. Code
// that turns an element into a field index subtracts 1. The bound matters when the array is full
// and holds no 0.
int TableFieldCount(const Settings& s) {
  int fields = 0;
  while (fields < kMaxFields && s.tableFields[static_cast<size_t>(fields)] != 0) ++fields;
  return fields;
}

std::string TableMeaning(const Settings& s) {
  const int fields = TableFieldCount(s);
  if (fields == 0) return "no table fields: the result table shows nothing";
  std::string text = "the result table shows";
  for (int k = 0; k < fields; ++k) {
    text += (k > 0 ? ", " : " ") + Printable(NameOf(s, s.tableFields[static_cast<size_t>(k)] - 1));
  }
  return text + " (the first links to the entry)";
}

// The cells of the result table as the rows are laid out: which table
// fields get a cell in which table row, and the first table field left
// without one (or `fields` when none is).
struct TableLayout {
  std::vector<std::vector<std::pair<int, int>>> rows;  // (field, column span)
  int firstWithoutCell = 0;
};

// Walks two lists at different speeds: `i` over the table fields, `j` over the spans, both from 1
// because the first field is the name cell, which has its own span. With table fields 1, 2, 4, 5
// and spans 2, 1, 0, 2 and then zeros, field index 1 gets span 1 in the first row, index 3 gets
// span 2 in the second, and the fourth table field stays without a cell.
TableLayout LayOutTable(const Settings& s) {
  TableLayout table;
  const int fields = TableFieldCount(s);
  table.rows.emplace_back();
  int i = 1;
  for (int j = 1; i < fields && j < kMaxFields;) {
    const int span = s.tableColspans[static_cast<size_t>(j++)];
    // A zero ends the table row and uses up a span but no field, so the same field waits for the
    // next span that is not zero.
    if (span == 0) {
      table.rows.emplace_back();
      continue;
    }
    table.rows.back().emplace_back(s.tableFields[static_cast<size_t>(i)] - 1, span);
    ++i;
  }
  // When the spans run out first, `i` still points at the field that was waiting; otherwise it
  // equals the field count. Rows left empty at the end are then dropped, while an empty row
  // between filled ones stays and is shown.
  table.firstWithoutCell = i;
  while (!table.rows.empty() && table.rows.back().empty()) table.rows.pop_back();
  return table;
}

std::string SpansMeaning(const Settings& s) {
  if (TableFieldCount(s) == 0) return "no table fields";
  // Element 0 counts table rows, unlike the elements after it, which are column spans.
  std::string text = "the name cell spans " + std::to_string(s.tableColspans[0]) + " rows";
  const TableLayout table = LayOutTable(s);
  for (size_t r = 0; r < table.rows.size(); ++r) {
    text += "; row " + std::to_string(r + 1) + ":";
    for (size_t c = 0; c < table.rows[r].size(); ++c) {
      text += (c > 0 ? ", " : " ") + Printable(NameOf(s, table.rows[r][c].first)) + " (" +
              std::to_string(table.rows[r][c].second) + ")";
    }
  }
  return text;
}

std::string InputMeaning(const Settings& s, int i) {
  const int n = s.FieldsInRange();
  const auto slot = static_cast<size_t>(i);
  std::string text = Printable(NameOf(s, i)) + ": ";
  // The password and time stamp slots are tested before the input kind, because their place
  // decides how they appear and the kind written in the file for them does not.
  if (i == PasswordSlot(n)) {
    return text + "not shown as a field; the entry form has a password box in its place" +
           (s.Has(PasswordsOn) ? "" : " when passwords are on");
  }
  if (i == TimeStampSlot(n)) {
    return text + "a text box of " + std::to_string(s.inputSizes[slot]) +
           " (the time stamp, set by the program)";
  }
  // Each case returns its own text. The return after the switch gives just the name and colon, for
  // a kind that none of the cases handles.
  switch (s.inputKinds[slot]) {
    case InputKind::Text:
      return text + "a text box of " + std::to_string(s.inputSizes[slot]);
    case InputKind::Textarea:
      return text + "a text area of " + std::to_string(s.textareaRows[slot]) + " rows and " +
             std::to_string(s.textareaCols[slot]) + " columns";
    case InputKind::Select: {
      // The count and the texts come from the parsed settings, so this shows the options that were
      // kept. CheckLists goes back to the line itself to count how many were written.
      text += "a drop-down list of " + std::to_string(s.optionCounts[slot]) + " options (";
      for (int m = 0; m < s.optionCounts[slot]; ++m) {
        text += (m > 0 ? ", " : "") + Printable(s.selectOptions[slot][static_cast<size_t>(m)]);
      }
      return text + "; a new entry shows the last)";
    }
  }
  return text;
}

std::string DateFormatMeaning(const Settings& s) {
  const TimeStampFormat* format = FindTimeStampFormat(s.dateFormat);
  if (format == nullptr) return "no date format: time stamps stay empty";
  std::tm example{};  // Tuesday, 31 December 2024, 09:30
  // The fields of std::tm have their own origins: years count from 1900, so 124 is 2024; months
  // from 0, so 11 is December; weekdays from Sunday as 0, so 2 is Tuesday. The weekday is not
  // derived from the date, so a new date needs a new weekday as well.
  example.tm_year = 124;
  example.tm_mon = 11;
  example.tm_mday = 31;
  example.tm_wday = 2;
  example.tm_hour = 9;
  example.tm_min = 30;
  // The length shown is the one CheckValues compares with the width of the time stamp field, so
  // the site owner can see here what that check asks for.
  return "time stamps like \"" + FormatTimeStamp(s.dateFormat, example) + "\" (" +
         std::to_string(format->length) + " bytes)";
}

// What the map says a setting's value means, after "=>"; `field` is the
// field of a setting read once per field. A setting without a row here is
// shown without a meaning.
struct SettingMeaning {
  SettingId id;
  // A plain function pointer is enough because the lambdas in the table capture nothing; that also
  // lets the table be constexpr. Settings read once ignore `field`.
  std::string (*meaning)(const Site& site, int field);
};

constexpr SettingMeaning kMeanings[] = {
    {SettingId::PasswordsOn,
     [](const Site& site, int) -> std::string {
       // Both arms are string literals, so the lambda has to name std::string as its result.
       // Without that it would return a const char pointer and not convert to the function type of
       // the table.
       return site.settings.Has(PasswordsOn) ? "on"
                                             : "off: the six password lines below are not read";
     }},
    {SettingId::SearchPassword,
     [](const Site& site, int) {
       return Secret(site.settings.searchPassword, "searching and listing are");
     }},
    {SettingId::ChangePassword,
     [](const Site& site, int) {
       return Secret(site.settings.changePassword, "changing and deleting are");
     }},
    {SettingId::AddPassword,
     [](const Site& site, int) { return Secret(site.settings.addPassword, "adding is"); }},
    {SettingId::CaseSensitivePasswords,
     [](const Site& site, int) { return YesNo(site.settings.Has(CaseSensitivePasswords)); }},
    {SettingId::PerEntryPasswords,
     [](const Site& site, int) { return YesNo(site.settings.Has(PerEntryPasswords)); }},
    {SettingId::MasterPassword,
     [](const Site& site, int) {
       return Secret(site.settings.masterPassword, "no master password;");
     }},
    {SettingId::FieldCount,
     [](const Site& site, int) { return std::to_string(site.settings.fieldCount) + " fields"; }},
    {SettingId::FieldWidths,
     [](const Site& site, int) { return WidthsMeaning(site.settings, site.layout); }},
    {SettingId::FieldNames, [](const Site& site, int) { return NamesMeaning(site.settings); }},
    {SettingId::CompactThreshold,
     [](const Site& site, int) {
       return "compacted once " + std::to_string(site.settings.compactThreshold) +
              " entries are deleted";
     }},
    {SettingId::DateFormat, [](const Site& site, int) { return DateFormatMeaning(site.settings); }},
    {SettingId::ExpiryDays,
     [](const Site& site, int) {
       const int days = site.settings.expiryDays;
       return days == 0 ? "entries never expire"
                        : "entries expire after " + std::to_string(days) + " days";
     }},
    {SettingId::MaxMatches,
     [](const Site& site, int) {
       return "a search shows at most " + std::to_string(site.settings.maxMatches) + " matches";
     }},
    {SettingId::SortChoices, [](const Site& site, int) { return SortMeaning(site.settings); }},
    {SettingId::FormLineWidth,
     [](const Site& site, int) {
       return std::to_string(site.settings.formLineWidth) + " characters";
     }},
    {SettingId::TableFields, [](const Site& site, int) { return TableMeaning(site.settings); }},
    {SettingId::TableSpans, [](const Site& site, int) { return SpansMeaning(site.settings); }},
    {SettingId::InputLine,
     [](const Site& site, int field) { return InputMeaning(site.settings, field); }},
};

// An empty result means the setting has no row in kMeanings, and PrintMap then leaves out the
// "=>". A new setting can therefore be added without a meaning and is still listed with its value.
std::string Meaning(const Site& site, const SettingValue& value) {
  for (const SettingMeaning& row : kMeanings) {
    if (row.id == value.row->id) return row.meaning(site, value.field);
  }
  return "";
}

// Goes through the section headers in file order and prints under each one the values that carry
// its section number. Values belong to sections by that number and not by title, so a missing
// section shows up here as values standing under the wrong header.
void PrintMap(const Site& site, std::ostream& out) {
  out << "settings file " << site.path << "\n";
  for (const SettingsHeader& header : site.map.headers) {
    out << "  line " << header.line.number << ": section " << header.section << " "
        << Printable(header.line.text);
    // Both conditions are needed: a header with the options title that stands among the numbered
    // sections is read by its position, as one of those sections, and is shown that way.
    const bool options = header.section > static_cast<int>(SettingsSections().size()) &&
                         IsOptionsHeader(header.line.text);
    if (options) {
      out << " (options)\n";
      // Every option, as given or by default; the last line of a key holds.
      for (const OptionKey& key : OptionKeys()) {
        const OptionLine* given = nullptr;
        for (const OptionLine& option : site.map.options) {
          if (option.key == key.key) given = &option;
        }
        // An option with no line in the file is still listed, with its default in place of a value
        // and "(default)" in place of a line number.
        out << "    "
            << (given != nullptr ? "line " + std::to_string(given->line.number) : "(default)")
            << "  option " << key.key << ": "
            << Quoted(given != nullptr ? std::string_view(given->value) : key.byDefault) << " => "
            << key.description << "\n";
      }
      continue;
    }
    // A section without places of its own is named with this remark, so that its lines do not look
    // as if they had an effect.
    if (PlacesOfSection(header.section).empty()) out << " (not read)";
    out << "\n";
    for (const SettingValue& value : site.map.values) {
      if (value.section != header.section) continue;
      out << "    ";
      // Line number 0 means that the file ended before this value, so there is no line to name.
      if (value.line.number > 0) {
        out << "line " << value.line.number;
      } else {
        out << "(none)";
      }
      out << "  " << DescribeSettingPlace(value.section, value.place) << ": ";
      // Password values are never printed, only whether there is one; the meaning after "=>" adds
      // the length. The test goes by the form of the value, so it covers each setting whose row
      // has that form.
      if (value.row->form == ValueForm::Password) {
        out << (value.value.empty() ? "(empty)" : "(hidden)");
      } else {
        out << Quoted(value.value);
      }
      const std::string meaning = Meaning(site, value);
      if (!meaning.empty()) out << " => " << meaning;
      out << "\n";
    }
  }
  if (site.map.headers.empty()) out << "  no line starts with '[': every value keeps its default\n";
}

// ---- Findings in the settings ----------------------------------------------

// A value whose items are separated by commas.
bool IsCommaSeparated(const SettingValue& value) {
  // An input line counts as well as a plain list, because its drop-down options are separated by
  // commas too.
  return value.row->form == ValueForm::List || value.row->form == ValueForm::InputLine;
}

// Looks at how the file's lines fell into places, before anyone asks whether the values make
// sense. A value is tested from the coarsest trouble to the finest: no line, a header in its
// place, a length, a missing '=', stray spaces. The first two and the missing '=' end the tests
// for that value, since what follows would only repeat the same mistake in other words.
void CheckLines(const Site& site, Findings& findings) {
  const std::string& path = site.path;
  if (site.map.byteOrderMark) {
    findings.Warning(path + ":1",
                     "the file starts with a UTF-8 byte-order mark, so its first line does not "
                     "start with '[' and opens no section; save the file without it");
  }
  for (const SettingsHeader& header : site.map.headers) {
    if (header.line.continuation) {
      findings.Warning(path + ":" + std::to_string(header.line.number),
                       "the rest of a line longer than 4999 bytes starts with '[' and opens "
                       "section " +
                           std::to_string(header.section));
    }
  }
  for (const SettingValue& value : site.map.values) {
    const std::string what = DescribeSettingPlace(value.section, value.place);
    if (value.line.number == 0) {
      // There is no line to point at, so the finding names the file alone.
      findings.Warning(path, "the file ends before the " + what + " (section " +
                                 std::to_string(value.section) + "), which stays empty");
      continue;
    }
    const std::string where = path + ":" + std::to_string(value.line.number);
    // This comes before the test for '=', because a header line has no '=' as a rule and would
    // otherwise be reported as an empty value, which hides the real cause: one line too few above
    // it.
    if (!value.line.text.empty() && value.line.text[0] == '[') {
      findings.Warning(where, "a line that starts with '[' stands where the " + what +
                                  " of section " + std::to_string(value.section) +
                                  " is expected: a value line is missing above it, so it is "
                                  "read as that value and every later section one place early");
      continue;
    }
    // A piece from the middle of a very long line can be both the rest of one piece and cut
    // itself. It is reported once, as the rest, which tells the reader where the text came from.
    if (value.line.continuation) {
      findings.Warning(where,
                       "the line is longer than 4999 bytes: its rest is read as the " + what);
    } else if (value.line.cut) {
      findings.Warning(where, "the line is longer than 4999 bytes: the " + what +
                                  " ends there, and the rest is read as the next line");
    }
    if (!value.hasEquals) {
      findings.Warning(where, "the line has no '=', so it leaves the " + what + " empty");
      continue;
    }
    if (!value.value.empty() && value.value[0] == ' ') {
      findings.Warning(where, "a space after '=' is part of the " + what);
    }
    // One warning is given for the line however many such commas it has. In "Name, Mail" the
    // second item is " Mail" with its space, which is then looked up as a name with that space.
    if (IsCommaSeparated(value) && value.value.find(", ") != std::string::npos) {
      findings.Warning(where, "a space after a comma is part of the next item of the " + what);
    }
  }
  // A header that names a later section by its title stands where an
  // earlier section should start: that one is missing, and every section
  // from here on is read one place early.
  for (const SettingsHeader& header : site.map.headers) {
    std::string_view title = header.line.text;
    if (title.empty() || title[0] != '[') continue;
    title.remove_prefix(1);
    // Only the text between the brackets is compared, so "[Title] remark" gives "Title". Without a
    // closing bracket find returns npos, and substr then keeps the whole rest.
    title = title.substr(0, title.find(']'));
    for (const SettingsSection& named : SettingsSections()) {
      // Only a later section's title is suspicious here. A header that stands where it should has
      // its own number, and one with an unknown title matches nothing, so neither is reported.
      // Example: the header read as section 2 that carries the title of section 3 suggests that
      // section 2 is missing.
      if (named.number <= header.section || !EqualsNoCase(named.title, title)) continue;
      // Sections are numbered from 1, hence the minus one. This is the section the program takes
      // the header for, while `named` is the one its title says.
      const SettingsSection& expected = SettingsSections()[static_cast<size_t>(header.section - 1)];
      findings.Error(path + ":" + std::to_string(header.line.number),
                     "line " + std::to_string(header.line.number) + " heads section " +
                         std::to_string(header.section) + " with [" + std::string(title) +
                         "]: is the [" + std::string(expected.title) + "] section missing?");
      // One finding for a header is enough, so the search stops at the first title that matches.
      break;
    }
  }
  if (const size_t sections = SettingsSections().size(); site.map.headers.size() < sections) {
    findings.Warning(path, "the file has " + std::to_string(site.map.headers.size()) +
                               " section header lines of " + std::to_string(sections) +
                               ": the values of the sections after the last keep their "
                               "defaults");
  }
}

// Compares the lists as written, taken from the map, with what the settings hold after parsing.
// The parsed lists no longer show where an unknown name ended them, so the items have to be split
// again here.
void CheckLists(const Site& site, Findings& findings) {
  const Settings& s = site.settings;
  const int n = s.FieldsInRange();
  if (const SettingValue* widths = site.map.Find(SettingId::FieldWidths)) {
    // With five fields and the text "10,20,,30" the count is 2, because the empty item ends the
    // list, and the warning reads "2 widths for 5 fields". No warning is given when no field is in
    // range, since there is nothing to compare with.
    const size_t count = ListItems(widths->value).size();
    if (count != static_cast<size_t>(n) && n > 0) {
      findings.Warning(WhereIn(site, SettingId::FieldWidths),
                       std::to_string(count) + " widths for " + std::to_string(n) + " fields");
    }
  }
  if (const SettingValue* names = site.map.Find(SettingId::FieldNames)) {
    const std::vector<std::string> items = ListItems(names->value);
    if (items.size() != static_cast<size_t>(n) && n > 0) {
      findings.Warning(
          WhereIn(site, SettingId::FieldNames),
          std::to_string(items.size()) + " names for " + std::to_string(n) + " fields");
    }
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        // Empty names are passed over; otherwise all fields left without a name would be reported
        // as equal to each other. Three fields of one name give three findings, one for each pair.
        if (!NameOf(s, i).empty() && EqualsNoCase(NameOf(s, i), NameOf(s, j))) {
          findings.Warning(WhereIn(site, SettingId::FieldNames),
                           "fields " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                               " are both named " + Quoted(NameOf(s, j)) +
                               ": lists that name it mean the later one");
        }
      }
    }
  }
  if (const SettingValue* sort = site.map.Find(SettingId::SortChoices)) {
    const std::vector<std::string> items = ListItems(sort->value, kMaxFields);
    for (size_t k = 0; k < items.size(); ++k) {
      const int field = FindFieldName(s, items[k]);
      // An unknown first choice does not end the list, so the loop goes on and later choices are
      // still checked. An unknown name further on does end it, which is why the next test breaks.
      if (field < 0 && k == 0) {
        findings.Warning(WhereIn(site, SettingId::SortChoices),
                         "the first sort choice " + Quoted(items[k]) +
                             " names no field: the search form offers the name field in its "
                             "place");
        continue;
      }
      if (field < 0) {
        findings.Warning(WhereIn(site, SettingId::SortChoices),
                         "sort choice " + std::to_string(k + 1) + " " + Quoted(items[k]) +
                             " names no field, which ends the list there");
        break;
      }
      // The items after this one are not looked at, because the program does not read them either
      // and findings on them would mislead.
      if (field == kNameSlot && k > 0) {
        findings.Warning(WhereIn(site, SettingId::SortChoices),
                         "sort choice " + std::to_string(k + 1) + " " + Quoted(items[k]) +
                             " is the name field, which can only be the first choice: the list "
                             "ends there");
        break;
      }
    }
  }
  if (const SettingValue* table = site.map.Find(SettingId::TableFields)) {
    const std::vector<std::string> items = ListItems(table->value, kMaxFields);
    for (size_t k = 0; k < items.size(); ++k) {
      // Unlike the sort choices, an unknown name ends this list even in the first place. The table
      // then has no fields, and the warning below is given as well.
      if (FindFieldName(s, items[k]) < 0) {
        findings.Warning(WhereIn(site, SettingId::TableFields),
                         "table field " + std::to_string(k + 1) + " " + Quoted(items[k]) +
                             " names no field, which ends the list there");
        break;
      }
    }
    if (TableFieldCount(s) == 0) {
      findings.Warning(WhereIn(site, SettingId::TableFields),
                       "no table fields: the list of all entries and every search with several "
                       "results show empty tables");
    }
  }
  if (site.map.Find(SettingId::TableSpans) != nullptr && TableFieldCount(s) > 0) {
    // Uses the same layout as SpansMeaning, so the map and this warning cannot disagree about
    // which fields have a cell. Extra spans after the last field do no harm and are not reported.
    const TableLayout table = LayOutTable(s);
    const int fields = TableFieldCount(s);
    if (table.firstWithoutCell < fields) {
      std::string left;
      for (int k = table.firstWithoutCell; k < fields; ++k) {
        left += (k > table.firstWithoutCell ? ", " : "") +
                Printable(NameOf(s, s.tableFields[static_cast<size_t>(k)] - 1));
      }
      findings.Warning(WhereIn(site, SettingId::TableSpans),
                       "the table spans leave the table field(s) " + left +
                           " without a cell: give one span per table field after the first, "
                           "with a 0 wherever a table row ends");
    }
  }
  for (int i = 0; i < n; ++i) {
    const SettingValue* input = site.map.Find(SettingId::InputLine, i);
    if (input == nullptr || s.inputKinds[static_cast<size_t>(i)] != InputKind::Select) continue;
    // The options are counted from the text, since the parsed settings keep no more than the
    // limit. The part up to the first comma is cut off, then the '(', and the list runs to the
    // ')': what remains of "(Red,Green,Blue)" is three items. Erasing from an empty string is
    // allowed, so a line without options needs no test of its own.
    std::string rest = input->value;
    CutToken(rest, ',');
    rest.erase(0, 1);  // the '('
    const size_t options = ListItems(CutToken(rest, ')')).size();
    if (options > static_cast<size_t>(kMaxOptions)) {
      findings.Warning(WhereIn(site, SettingId::InputLine, i),
                       "the drop-down list of " + FieldLabel(s, i) + " has " +
                           std::to_string(options) + " options: only the first " +
                           std::to_string(kMaxOptions) + " are offered");
    }
  }
}

// The bytes that break the HTML of the forms when a settings text holds
// them: the program prints settings texts as they are written.
constexpr std::string_view kHtmlBreakers = "\"<&";

// Field names the intake cuts, and settings texts that break the forms.
void CheckNamesAndItems(const Site& site, Findings& findings) {
  const Settings& s = site.settings;
  const int n = s.FieldsInRange();
  // With fewer than three fields the settings are refused as a whole and CheckRefusals says so;
  // findings on single names would add nothing.
  if (n < 3) return;
  for (int i = 0; i < n; ++i) {
    const std::string& name = s.fieldNames[static_cast<size_t>(i)];
    const int width = s.fieldWidths[static_cast<size_t>(i)];
    // The entry form sends each field under its name; the intake holds an
    // item's name to its slot's width less one, as it holds a value.
    if (i < n - 1 && static_cast<int>(name.size()) > width - 1) {
      // Worked example: a field 5 bytes wide with a name of 5 bytes has room for 4, so the name is
      // cut to 4 and the message asks for a width of 6. The maximum keeps a width of 0 from being
      // reported as a cut to -1.
      findings.Error(WhereIn(site, SettingId::FieldWidths),
                     FieldLabel(s, i) + " is " + std::to_string(width) +
                         " bytes wide, but its name " + Quoted(name) +
                         " is the name of its item in the entry form, which the program cuts to " +
                         std::to_string(std::max(width - 1, 0)) +
                         " bytes with a warning on every add and change; it needs a width of at "
                         "least " +
                         std::to_string(name.size() + 1));
    }
    // The breaking bytes are searched in field names and in drop-down options, as both appear in
    // the forms. Names are reported at the one line that lists them, options at the input line of
    // their field.
    if (name.find_first_of(kHtmlBreakers) != std::string::npos) {
      findings.Error(WhereIn(site, SettingId::FieldNames),
                     "the field name " + Quoted(name) +
                         " holds a '\"', '<' or '&', which breaks the HTML of the forms that "
                         "show it");
    }
  }
  for (int i = 0; i < n; ++i) {
    if (s.inputKinds[static_cast<size_t>(i)] != InputKind::Select) continue;
    for (int k = 0; k < s.optionCounts[static_cast<size_t>(i)]; ++k) {
      const std::string& item = s.selectOptions[static_cast<size_t>(i)][static_cast<size_t>(k)];
      if (item.find_first_of(kHtmlBreakers) == std::string::npos) continue;
      std::string text = "option " + std::to_string(k + 1) + " " + Quoted(item) + " of " +
                         FieldLabel(s, i) +
                         " holds a '\"', '<' or '&', which breaks the HTML of the entry form";
      // An option that reaches this point holds at least one breaking byte, so it is not empty and
      // front and back may be used. The hint is for lists such as "Paris, France" written in
      // quotes: the comma splits it into two options, one that starts with a quote and one that
      // ends with one.
      if (item.front() == '"' || item.back() == '"') {
        text += " (quotes do not make a list item hold a comma: a comma always ends an item)";
      }
      findings.Error(WhereIn(site, SettingId::InputLine, i), text);
    }
  }
}

// Tests values against each other and against how the program uses them: stamp width against date
// format, expiry against stamps, passwords against their form, and the path of the record file.
// The slot of the time stamp is only asked for when there are three fields or more.
void CheckValues(const Site& site, Findings& findings) {
  const Settings& s = site.settings;
  const int n = s.FieldsInRange();
  if (n >= 3) {
    const int stamp = TimeStampSlot(n);
    const TimeStampFormat* format = FindTimeStampFormat(s.dateFormat);
    const int width = s.fieldWidths[static_cast<size_t>(stamp)];
    // One byte of a field's width is not available for its text. A format that writes 8 bytes fits
    // a width of 9 (8 is not less than 8) but not a width of 8 (7 is less than 8), so the message
    // asks for the length plus one.
    if (format != nullptr && width - 1 < format->length) {
      findings.Error(WhereIn(site, SettingId::FieldWidths),
                     "the time stamp (" + FieldLabel(s, stamp) + ") is " + std::to_string(width) +
                         " bytes wide, but date format " + std::to_string(s.dateFormat) +
                         " writes " + std::to_string(format->length) +
                         " bytes: stamps are cut (and never expire); it needs a width of at "
                         "least " +
                         std::to_string(format->length + 1));
    }
    if (format == nullptr && s.expiryDays != 0) {
      findings.Warning(WhereIn(site, SettingId::ExpiryDays),
                       "entries are to expire, but with no date format the time stamps stay "
                       "empty and no entry ever expires");
    }
  }
  if (s.expiryDays < 0) {
    findings.Warning(WhereIn(site, SettingId::ExpiryDays),
                     "a negative expiry makes every entry old at once: each request deletes "
                     "every entry");
  }
  if (s.Has(PasswordsOn)) {
    // With passwords on, every password line is read, and its value is the
    // password.
    for (const SettingValue& value : site.map.values) {
      // Going by the form of the value takes in each password line without a list of settings to
      // keep up to date here.
      if (value.row->form != ValueForm::Password) continue;
      const std::string& password = value.value;
      const std::string what = DescribeSettingPlace(value.section, value.place);
      // The message names the length but not the password, as the findings are printed even when
      // the map is not.
      if (password.size() > kPasswordBoxSize) {
        findings.Warning(WhereIn(site, value.row->id),
                         "the " + what + " is " + std::to_string(password.size()) +
                             " characters long, longer than the box it is typed in (" +
                             std::to_string(kPasswordBoxSize) + " characters)");
      }
      if (password.find(' ') != std::string::npos) {
        findings.Warning(WhereIn(site, value.row->id),
                         "the " + what +
                             " holds a space, which the form squeezes: a typed password with "
                             "spaces never matches it exactly");
      }
    }
  }
  // The test for an empty path comes first, so that an empty one gets only the error below and not
  // a remark about being relative as well.
  if (!s.recordFilePath.empty() && s.recordFilePath[0] != '/') {
    findings.Warning(WhereIn(site, SettingId::RecordFile),
                     "the record file's path is relative: it is taken from the folder the web "
                     "server runs the program in");
  }
  if (s.recordFilePath.empty())
    findings.Error(WhereIn(site, SettingId::RecordFile), "no record file is named");
}

// The refusals of CheckDataModel and CheckFormsFit, each field on its own so
// that all of them show at once, as the program words them.
void CheckRefusals(const Site& site, Findings& findings) {
  const Settings& s = site.settings;
  const std::string widthsLine = WhereIn(site, SettingId::FieldWidths);
  // A wrong field count makes the fields themselves meaningless, so this refusal is reported alone
  // and the tests of single fields are left out.
  if (s.fieldCount < 3 || s.fieldCount > kMaxFields) {
    findings.Error(WhereIn(site, SettingId::FieldCount), CheckDataModel(s).Describe());
    return;
  }
  const int n = s.FieldsInRange();
  // Remembers the reasons already given. The check of the unchanged settings further down usually
  // meets a reason that a single field has given before, and it must not appear twice.
  std::set<std::string> said;
  for (int i = 0; i < n; ++i) {
    // CheckDataModel answers with one reason at a time. Each field is therefore tried in a copy of
    // the settings in which the other widths are set to 100, so that a reason found there belongs
    // to this field.
    Settings alone = s;
    for (int j = 0; j < n; ++j) {
      if (j != i) alone.fieldWidths[static_cast<size_t>(j)] = 100;
    }
    // The mask has one bit for each field, and only the bit of field `i` is kept: for field 2 that
    // is binary 100. Without this, a bad width of another field would still be refused in this
    // copy although its number was replaced.
    alone.widthsOutOfRange &= uint32_t{1} << i;
    if (std::string reason = CheckDataModel(alone).Describe();
        !reason.empty() && said.insert(reason).second) {
      findings.Error(widthsLine, reason);
    }
  }
  // The settings as they are come last, for a reason that arises from the widths together and that
  // no copy with replaced widths can show.
  if (std::string reason = CheckDataModel(s).Describe();
      !reason.empty() && said.insert(reason).second) {
    findings.Error(widthsLine, reason);
  }
  // The value fits in 16 bits, whose largest number is 65535, and the loop below stops at it, so
  // the width being raised cannot wrap round to 0.
  constexpr uint16_t kWide = 60000;
  for (int i = 0; i < n; ++i) {
    // The same method as above, now for the forms: the other fields are made so wide that whatever
    // CheckFormsFit still objects to comes from field `i`.
    Settings alone = s;
    for (int j = 0; j < n; ++j) {
      if (j != i) alone.fieldWidths[static_cast<size_t>(j)] = kWide;
    }
    const std::string first = CheckFormsFit(alone);
    if (first.empty()) continue;
    // Widen the field until every item sent in its place fits.
    int others = 0;
    std::string last = first;
    // A reference into the copy, so that each step of the loop is seen by the next call of
    // CheckFormsFit. The site's own settings are not touched.
    auto& width = alone.fieldWidths[static_cast<size_t>(i)];
    // The width grows by one until nothing is refused. If the first reason gives way to a second
    // at width 12 and that one ends at 20, `others` is 1 and the text adds that 20 is needed;
    // otherwise the owner would widen to 12 and meet the next refusal. When the same reason holds
    // to the end, its own words are enough.
    while (width < kWide) {
      ++width;
      const std::string reason = CheckFormsFit(alone);
      if (reason.empty()) break;
      if (reason != last) ++others;
      last = reason;
    }
    std::string text = first;
    if (others > 0) {
      text += " With every item sent in its place, it needs a width of at least " +
              std::to_string(width) + ".";
    }
    findings.Error(widthsLine, text);
  }
}

// ---- The record file -------------------------------------------------------

std::string ModeText(unsigned mode) {
  // The mask drops the bits for the type of file and leaves at most four octal digits: 0100644
  // becomes "0644". With its end mark that takes 5 of the 8 bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777U);
  return text;
}

std::string LineList(const std::vector<int64_t>& lines) {
  std::string text;
  // Twelve lines are shown as the first ten, then " and 2 more". The shortening is only in the
  // text; the vectors of the survey keep all their lines.
  for (size_t k = 0; k < lines.size() && k < kLinesListed; ++k) {
    text += (k > 0 ? ", " : "") + std::to_string(lines[k]);
  }
  if (lines.size() > kLinesListed) {
    text += " and " + std::to_string(lines.size() - kLinesListed) + " more";
  }
  return text;
}

// Whether the record file's lines can be read with the settings' widths:
// a first line of the width, whole lines, no change cut off half-way; what
// is wrong goes to `findings`.
bool CheckShape(const RecordFile& file, const Site& site, const struct stat& info,
                Findings& findings) {
  const std::string& path = file.Path();
  const RecordLayout& layout = site.layout;
  const auto width = static_cast<size_t>(layout.recordWidth);
  const int64_t lineSize = layout.LineSize();
  // The length of the first line, wherever its line end is.
  std::string_view first;
  LineScanner scanner = file.ScanFrom(0, 1 << 20);
  const bool hasLine = scanner.Next(first);
  // Next gives false both at the end of the file and when a read fails, so the status has to be
  // looked at before `hasLine` is taken to mean an empty file.
  if (!scanner.status().ok()) {
    findings.Error(path, "cannot read the record file: " + scanner.status().Describe());
    return false;
  }
  // Only a warning, since the program makes such a file anew. False is returned all the same,
  // because there is no whole line to survey.
  if (!hasLine || info.st_size < lineSize) {
    findings.Warning(path, "the record file is shorter than one line of " +
                               std::to_string(lineSize) +
                               " bytes: the program makes it anew at its next request");
    return false;
  }
  if (first.size() != width) {
    findings.Error(path + ":0", "the header line is " + std::to_string(first.size() + 2) +
                                    " bytes long with its line end, but these settings give "
                                    "lines of " +
                                    std::to_string(lineSize) +
                                    " bytes: the file was written with other field widths; "
                                    "rewrite it with webdir-admin migrate OLD.ini NEW.ini");
    return false;
  }
  const int64_t lines = file.LineCount();
  if (const int64_t rest = info.st_size - lines * lineSize; rest != 0) {
    findings.Error(path, "the file's length (" + std::to_string(info.st_size) +
                             " bytes) is no whole number of lines of " + std::to_string(lineSize) +
                             " bytes: " + std::to_string(rest) + " bytes follow line " +
                             std::to_string(lines - 1) +
                             "; the program takes them away when they are an add cut off "
                             "half-way, and otherwise refuses the file as damaged");
  }
  // A journal left beside the record file is the sign of an unfinished change. It is only
  // reported; this check does not put the old line back itself.
  const std::string journal = file.JournalPath();
  if (Exists(journal)) {
    findings.Warning(path, "a change was cut off half-way (" + journal +
                               "): the next request puts the old line back");
  }

  return true;
}

// What one pass over the record file's lines finds, and the Status of the
// read that stopped it.
struct LineSurvey {
  Status read;
  std::vector<int64_t> damaged, invalidText, actionWords, expired;
  int64_t deleted = 0;
  int64_t live = 0;
  int counter = 0;
  bool counterIsNumber = true;
  // Line numbers grouped by the key that NameKey makes of the entry's name. A group of two or more
  // is a shared name.
  std::map<std::string, std::vector<int64_t>> byName;
};

// Sorts each line into the lists of the survey and reports nothing itself, so that the caller can
// drop the whole result when the pass breaks off. The visitor returns true throughout: a bad line
// is noted and the pass goes on to the next.
LineSurvey SurveyLines(const RecordFile& file, const Settings& s, const std::tm& today) {
  const RecordLayout& layout = file.Layout();
  const auto width = static_cast<size_t>(layout.recordWidth);
  const int n = layout.fieldCount;
  LineSurvey survey;
  survey.read = file.VisitLinesByOffset(0, [&](int64_t i, std::string_view line) {
    // A line end inside a line of the right length is damage too, as it means that two lines have
    // run into each other. A damaged line is still counted below as live or deleted, so the totals
    // cover the whole file.
    if (line.size() != width || line.find('\r') != std::string_view::npos) {
      survey.damaged.push_back(i);
    }
    if (i == 0) {
      survey.counterIsNumber = !line.empty() && line[0] >= '0' && line[0] <= '9';
      // The header line was just read; a counter that cannot be read again
      // reads as 0.
      (void)file.ReadDeletedCount(&survey.counter);
      return true;
    }
    // Deleted lines are only counted. Their text, password, age and name no longer matter and
    // would give findings about entries nobody can see.
    if (!LineIsLive(line)) {
      ++survey.deleted;
      return true;
    }
    ++survey.live;
    if (!IsValidUtf8(line)) survey.invalidText.push_back(i);
    const std::string_view password = FieldOf(line, layout, PasswordSlot(n));
    if (!password.empty() && !IsOwnPassword(password)) survey.actionWords.push_back(i);
    if (s.expiryDays != 0) {
      // The age is absent when no date can be read from the stamp, and such an entry is not
      // listed. The comparison is strict: with 30 expiry days an entry aged 30 stays and one aged
      // 31 is listed.
      const std::optional<int64_t> age =
          TimeStampAge(FieldOf(line, layout, TimeStampSlot(n)), today);
      if (age && *age > s.expiryDays) survey.expired.push_back(i);
    }
    // Lines come in file order, so each group is ascending and its first element is the earliest
    // line, which ReportSurvey reads back for the name.
    survey.byName[NameKey(FieldOf(line, layout, kNameSlot))].push_back(i);
    return true;
  });
  return survey;
}

// The findings of a survey of the file's lines.
void ReportSurvey(const LineSurvey& survey, const RecordFile& file, const Settings& s, bool quiet,
                  std::ostream& out, Findings& findings) {
  const std::string& path = file.Path();
  const RecordLayout& layout = file.Layout();
  const int64_t lines = file.LineCount();
  if (!quiet) {
    out << "  " << lines << " lines: the header line, " << survey.live << " live entries, "
        << survey.deleted << " deleted lines\n";
  }
  if (!survey.damaged.empty()) {
    findings.Warning(path, "damaged lines (a line end inside, or a line of another length): " +
                               LineList(survey.damaged));
  }
  // A header that does not start with a digit is reported for that alone; comparing its counter
  // with the real number would only add a second finding with the same cause.
  if (!survey.counterIsNumber) {
    findings.Warning(path + ":0",
                     "the header line does not start with the deleted-line counter: the program "
                     "resets it to 0 at its next request");
  } else if (survey.counter != std::min<int64_t>(survey.deleted, kCounterMax)) {
    // The counter cannot go above kCounterMax, so the real number is capped before the comparison.
    // A file with more deleted lines than that and a counter at the limit is in order.
    findings.Warning(path + ":0", "the counter says " + std::to_string(survey.counter) +
                                      " deleted lines, but " + std::to_string(survey.deleted) +
                                      " lines are marked deleted");
  }
  if (survey.deleted > 0 && ThresholdReached(file, s)) {
    // A note and not a warning, as compaction is the normal course and must not change the outcome
    // of the command.
    findings.Note(path,
                  "the deleted lines have reached the compaction threshold: the next "
                  "request compacts the file");
  }
  if (!survey.invalidText.empty()) {
    findings.Warning(path,
                     "entries whose text is not valid UTF-8 (the pages declare UTF-8; "
                     "webdir-admin migrate --from-latin1 converts them from windows-1252 "
                     "(Latin-1) and leaves the valid UTF-8 as it is), on "
                     "lines " +
                         LineList(survey.invalidText));
  }
  if (!survey.actionWords.empty()) {
    // The severity depends on the settings: these passwords matter only while entries have
    // passwords of their own. With that setting off the same lines are worth a note and leave the
    // verdict alone.
    findings.Add(s.Has(PerEntryPasswords) ? Severity::Warning : Severity::Note, path,
                 "entries whose own password is the action word \"add\" or \"newinfo\" that a "
                 "form without a password box left there, so they open only with the master "
                 "password (set one with webdir-admin passwd), on lines " +
                     LineList(survey.actionWords));
  }
  if (!survey.expired.empty()) {
    findings.Warning(path, std::to_string(survey.expired.size()) + " entries are older than " +
                               std::to_string(s.expiryDays) +
                               " days and go at the next request: lines " +
                               LineList(survey.expired));
  }
  for (const auto& [name, named] : survey.byName) {
    if (named.size() < 2) continue;
    // The map's key serves only to bring equal names together, so the name to quote is read from
    // the first line of the group, as it is written there.
    EntryRecord record;
    // A line that cannot be read now was read by the pass above: its name
    // is only quoted here.
    (void)file.ReadRecord(named[0], &record);
    findings.Warning(path, "the name " + Quoted(FieldOf(record.Text(), layout, 0)) +
                               " is shared by the entries on lines " + LineList(named) +
                               ": changing, deleting or opening it by name finds several");
  }
}

// Goes from the outside in: the path, the file and its folder, the rights, the shape, then the
// lines. Each step that fails leaves its finding and returns, because the later ones would work on
// a file that is not there or cannot be cut into lines.
void CheckRecords(const Context& context, const Site& site, bool quiet, Findings& findings) {
  const Settings& s = site.settings;
  const std::string& path = s.recordFilePath;
  std::ostream& out = context.console.out;
  // The missing name has already been reported by CheckValues.
  if (path.empty()) return;
  if (!quiet) out << "record file " << path << "\n";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const size_t slash = path.rfind('/');
    // The slash is kept, so a file directly under the root gives "/" and not an empty name. A path
    // without a slash is looked for in the current folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
      findings.Error(path, "there is no record file, and its folder " + folder +
                               " is missing: the program cannot create the file");
    } else {
      // A site that has had no request yet is in this state, so it is only a note. Owner, group
      // and mode are shown because they decide whether the program can create the file there.
      findings.Note(path,
                    "there is no record file yet: the program creates it at its first "
                    "request, in a folder owned by user " +
                        std::to_string(folderInfo.st_uid) + ", group " +
                        std::to_string(folderInfo.st_gid) + ", mode " +
                        ModeText(folderInfo.st_mode));
    }
    return;
  }
  if (!quiet) {
    out << "  owner user " << info.st_uid << ", group " << info.st_gid << ", mode "
        << ModeText(info.st_mode) << ", " << info.st_size << " bytes\n";
  }
  if ((info.st_mode & S_IWOTH) != 0) {
    findings.Warning(path, "anyone on the machine may write the record file (mode " +
                               ModeText(info.st_mode) + ")");
  }
  RecordFile file(path, site.layout, context.files);
  // The file is opened only once stat has found it, so the case of a file not yet made has been
  // dealt with above.
  if (Status status = file.OpenAsItIs(false); !status.ok()) {
    findings.Error(path, "cannot open the record file: " + status.Describe());
    return;
  }
  if (!CheckShape(file, site, info, findings)) return;
  // The time is taken once for the whole pass, so all entries are measured against the same day
  // even if midnight falls in between.
  const LineSurvey survey = SurveyLines(file, s, RequestTime(context.clock).Get());
  // A pass that broke off has counted only part of the file. Its totals would look like a wrong
  // counter, so none of the survey is reported.
  if (!survey.read.ok()) {
    findings.Error(path, "cannot read the record file: " + survey.read.Describe());
    return;
  }
  ReportSurvey(survey, file, s, quiet, out, findings);
}

}  // namespace

// Loads the site, prints the map, lets each check add its findings, then prints them and returns
// the outcome. Nothing is printed by the checks of the settings themselves, so the map always
// stands before the findings. If the site cannot be loaded there is nothing to check, and the
// message of the loader is the whole result.
Status Check(const Context& context, const CheckOptions& options) {
  std::ostream& out = context.console.out;
  Site site;
  if (Status loaded = LoadSite(options.settings, site); !loaded.ok()) {
    return Status::Outcome(Status::Kind::Errors, loaded.message());
  }
  if (!options.quiet) PrintMap(site, out);
  Findings findings;
  // The order of these calls is the order in the output: how the lines fell into places comes
  // first, since a line out of place explains many of the findings that follow it. The checks do
  // not depend on each other's results.
  CheckLines(site, findings);
  CheckRefusals(site, findings);
  CheckLists(site, findings);
  CheckValues(site, findings);
  CheckNamesAndItems(site, findings);
  if (!site.settings.optionsRefusal.empty()) {
    // The refusal of an option carries its own line number, so it needs no lookup by setting as
    // the other findings do.
    findings.Error(site.path + ":" + std::to_string(site.settings.optionsRefusalLine),
                   site.settings.optionsRefusal);
  }
  // The record file's lines are read with the settings' widths only when
  // the program would take them.
  if (CheckDataModel(site.settings).ok()) {
    // Errors in names, options or the fit of the forms do not prevent this step, as they leave the
    // widths of the lines as they are.
    CheckRecords(context, site, options.quiet, findings);
  }
  if (!options.quiet) out << "findings\n";
  // Quiet leaves out the map, the headings and the closing verdict, but the findings are printed
  // in both cases.
  findings.Print(out);
  const int verdict = findings.Verdict();
  if (!options.quiet) {
    // Indexed by the verdict, so there must be one text for each value that Verdict can return, in
    // rising order of severity.
    static constexpr const char* kVerdicts[] = {
        "clean", "warnings only: the program takes these settings",
        "errors: the program refuses these settings or cannot use the record file"};
    out << kVerdicts[verdict] << "\n";
  }
  // Notes alone end here too, so a script that calls the command sees the plain outcome unless
  // there was a warning or an error.
  if (verdict == 0) return {};
  return Told(verdict == 1 ? Status::Kind::Warnings : Status::Kind::Errors);
}

}  // namespace webdir::admin
