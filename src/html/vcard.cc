/*
 * Builds a card as text in one pass over the record: every line goes through AppendFoldedLine, and
 * values are escaped before they are folded, so that the added backslashes count towards the line
 * length.
 */
#include "html/vcard.h"

#include <cstdio>
#include <optional>

#include "config/field_kinds.h"
#include "store/time_stamp.h"
#include "text/text.h"

namespace webdir {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The name's words: the last one, and those before it as they stand
// between the first and the last word.
struct NameParts {
  std::string_view family;
  std::string_view given;
};

// " Anna Maria Smith " gives family "Smith" and given "Anna Maria"; a single word is all family
// name. Both parts are views into `name`.
NameParts SplitName(std::string_view name) {
  while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  size_t last = name.size();
  while (last > 0 && !IsBlank(name[last - 1])) --last;
  std::string_view given = name.substr(0, last);
  while (!given.empty() && IsBlank(given.back())) given.remove_suffix(1);
  return {name.substr(last), given};
}

void AppendProperty(std::string& out, std::string_view property, std::string_view value) {
  AppendFoldedLine(out, std::string(property) + ":" + EscapeVcardText(value));
}

}  // namespace

std::string EscapeVcardText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == ',' || c == ';') {
      escaped += '\\';
      escaped += c;
    } else if (c == '\n' || c == kLineBreakMark) {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// A line of 160 ASCII bytes is cut into 75, 74 and 11. A cut of 0 bytes would leave the loop
// running forever, hence the fallback to `room`.
void AppendFoldedLine(std::string& out, std::string_view line) {
  // The first line holds 75 octets, each further one a space and 74.
  size_t room = kVcardLineOctets;
  for (;;) {
    size_t take = CharacterSafeLength(line, room);
    if (take == 0) take = room;  // no character starts within reach: cut as it stands
    out.append(line.substr(0, take));
    out += "\r\n";
    line.remove_prefix(take);
    if (line.empty()) return;
    out += ' ';
    room = kVcardLineOctets - 1;
  }
}

void AppendVcard(std::string& out, const EntryRecord& record, const Settings& settings,
                 const RecordLayout& layout, const std::tm& today) {
  const int fieldCount = settings.FieldsInRange();
  const std::string_view name = record.GetField(layout, kNameSlot);
  AppendFoldedLine(out, "BEGIN:VCARD");
  AppendFoldedLine(out, "VERSION:3.0");
  AppendProperty(out, "FN", name);
  const NameParts parts = SplitName(name);
  // The parts are escaped one by one because the semicolons between them must stay bare;
  // AppendProperty would escape those too.
  AppendFoldedLine(
      out, "N:" + EscapeVcardText(parts.family) + ";" + EscapeVcardText(parts.given) + ";;;");

  // Collected apart so that the card lists addresses, then links, then the note, whatever the
  // order of the fields.
  std::string note;
  std::string addresses;
  std::string links;
  for (int i = kNameSlot + 1; i < TimeStampSlot(fieldCount); ++i) {
    const std::string_view value = record.GetField(layout, i);
    if (value.empty()) continue;
    const std::string& fieldName = settings.fieldNames[static_cast<size_t>(i)];
    switch (KindOfFieldName(fieldName)) {
      case FieldKind::Mail:
        AppendProperty(addresses, "EMAIL", value);
        break;
      case FieldKind::Web:
        AppendProperty(links, "URL", WebAddressLink(value));
        break;
      case FieldKind::TimeStamp:
        break;
      case FieldKind::Plain:
        // A plain line feed here; AppendProperty turns it into "\n" later, so "Phone: 12" and
        // "City: Bonn" end up as "Phone: 12\nCity: Bonn" in one NOTE.
        if (!note.empty()) note += '\n';
        note += fieldName;
        note += ": ";
        note += value;
        break;
    }
  }
  out += addresses;
  out += links;
  if (!note.empty()) AppendProperty(out, "NOTE", note);

  const std::optional<CivilDate> changed =
      TimeStampDate(record.GetField(layout, TimeStampSlot(fieldCount)), today);
  // A year outside this range would not fit the four digits of the date form, so such a card goes
  // without REV.
  if (changed && changed->year >= 0 && changed->year <= 9999) {
    char rev[32];
    std::snprintf(rev, sizeof rev, "REV:%04d-%02d-%02d", changed->year, changed->month,
                  changed->day);
    AppendFoldedLine(out, rev);
  }
  AppendFoldedLine(out, "END:VCARD");
}

}  // namespace webdir
