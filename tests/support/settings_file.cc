/*
 * Turns the named values of a SettingsFile into the text of a settings file. Text builds the eight
 * sections, with a helper for each of the longer ones, and joins as many from the front as the
 * caller asks for. Lists go through Joined, and keyed values through Line, which ends each with a
 * newline. A value is known by its position, so the order of the Line calls is the format itself:
 * moving or dropping one shifts the lines after it.
 */
#include "support/settings_file.h"

namespace webdir::testing {
namespace {

template <typename Items, typename Show>
std::string Joined(const Items& items, Show show) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    // An empty item still gets its comma, so the items after it keep their place: "a", "" and "c"
    // give "a,,c". An empty list gives an empty text.
    if (i > 0) text += ',';
    text += show(items[i]);
  }
  return text;
}

std::string Line(const std::string& key, const std::string& value) {
  return key + "=" + value + "\n";
}
std::string Line(const std::string& key, int value) { return Line(key, std::to_string(value)); }

std::string Passwords(const SettingsPasswords& p) {
  std::string text = "[Passwords]\n" + Line("on", p.on);
  // One value set here brings out all six further lines, because a line counts by its place: a
  // master password alone still needs the empty search, change and add lines before it.
  const bool listed = p.on != "0" || !p.search.empty() || !p.change.empty() || !p.add.empty() ||
                      p.caseSensitive || p.perEntry || !p.master.empty();
  if (!listed) return text;
  return text + Line("search", p.search) + Line("change", p.change) + Line("add", p.add) +
         Line("case", p.caseSensitive ? 1 : 0) + Line("perentry", p.perEntry ? 1 : 0) +
         Line("master", p.master);
}

std::string Fields(const SettingsFile& s) {
  // Only the tail is cut, back to the last field with a name or a required mark. Fields named
  // "Name", "", "City" and "" give names=Name,,City, while count stays 4 and widths lists four
  // numbers.
  size_t named = s.fields.size();
  while (named > 0 && s.fields[named - 1].name.empty() && !s.fields[named - 1].required) --named;
  const std::vector<SettingsField> names(s.fields.begin(),
                                         s.fields.begin() + static_cast<std::ptrdiff_t>(named));
  return "[Fields]\n" + Line("count", static_cast<int>(s.fields.size())) +
         Line("widths",
              Joined(s.fields, [](const SettingsField& f) { return std::to_string(f.width); })) +
         Line("names",
              Joined(names,
                     [](const SettingsField& f) { return (f.required ? "*" : "") + f.name; })) +
         Line("compact", s.compact);
}

std::string Unused(const std::vector<std::string>& lines) {
  std::string text = "[Unused]\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Pages(const SettingsFile& s) {
  std::string text = "[Pages]\n" + Line("site", s.site) + Line("heading", s.heading) +
                     Line("linewidth", s.lineWidth) +
                     Line("table", Joined(s.table, [](const std::string& f) { return f; })) +
                     Line("spans", Joined(s.spans, [](int span) { return std::to_string(span); }));
  for (const InputLine& input : s.inputs) text += Line(input.key, input.value);
  return text;
}

}  // namespace

InputLine InputLine::Box(std::string key, int size) {
  return {std::move(key), std::to_string(size)};
}

InputLine InputLine::Area(std::string key, int rows, int columns) {
  // Four rows and 40 columns give 0,"4,40".
  return {std::move(key), "0,\"" + std::to_string(rows) + "," + std::to_string(columns) + "\""};
}

InputLine InputLine::Menu(std::string key, int size, const std::vector<std::string>& options) {
  // Size 1 with the options a and b gives 1,(a,b). Options are written as they stand, so one that
  // holds a comma reads like two.
  return {std::move(key), std::to_string(size) + ",(" +
                              Joined(options, [](const std::string& o) { return o; }) + ")"};
}

std::string SettingsFile::Text(int sections) const {
  const std::string all[] = {
      "[Addresses]\n" + Line("main", mainPage) + Line("script", script) + Line("file", recordFile),
      "[Webmaster]\n" + Line("email", webmaster),
      Passwords(passwords),
      Fields(*this),
      "[Dates]\n" + Line("format", dateFormat) + Line("expiry", expiryDays),
      Unused(unused),
      "[Search]\n" + Line("max", maxMatches) +
          Line("sort", Joined(sort, [](const std::string& f) { return f; })),
      Pages(*this),
  };
  std::string text;
  // The 8 is the length of `all`, so a larger count gives the whole file and never reads past the
  // array; zero or less gives an empty text.
  for (int i = 0; i < sections && i < 8; ++i) text += all[i];
  return text;
}

}  // namespace webdir::testing
