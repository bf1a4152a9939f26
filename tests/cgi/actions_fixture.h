// A small member directory for whole-request tests of the six actions: its
// settings file, record lines laid down byte by byte, the requests its forms
// post, its looks, and the fragments of its own field layout (entry form,
// result rows), built from the shared ones in support/pages.h.
//
// Fields: Name (20), E-mail (30, required), Homepage (30), Comment (40, a text
// area), Date (12, the time stamp) and Password (10): W = 142, a line is 144
// bytes on disk. Result rows show Name, E-mail, Homepage and Comment with the
// spans 2, 1, 1, 0, 2.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/cgi_run.h"
#include "support/fixtures.h"
#include "support/pages.h"
#include "support/settings_file.h"

namespace webdir::testing::actions {

inline constexpr std::array<size_t, 6> kWidths = {20, 30, 30, 40, 12, 10};
inline constexpr size_t kW = 142;
inline constexpr size_t kLineSize = kW + 2;

// The fixed clock of the test runs and the date-format-1 stamp it gives.
inline constexpr char kNow[] = "2026-03-31 10:15";
inline constexpr char kStamp[] = "03/31/2026";

inline constexpr char kScript[] = "/cgi-bin/dir.cgi";
inline constexpr char kSite[] = "Club";

// Password sections (the 3rd section of the settings file).
inline const SettingsPasswords kPasswordsOff{};
// Search "seek", change "alter", add "join", master "boss"; no per-entry.
inline const SettingsPasswords kPasswordsGuarded{
    .on = "1", .search = "seek", .change = "alter", .add = "join", .master = "boss"};
// Per-entry passwords only: no search, change, add or master password.
inline const SettingsPasswords kPasswordsPerEntry{.on = "1", .perEntry = true};

inline SettingsFile SiteSettings(const SettingsPasswords& passwords = kPasswordsOff) {
  SettingsFile s;
  s.passwords = passwords;
  s.fields = {{"Name", 20},    {"E-mail", 30, true}, {"Homepage", 30},
              {"Comment", 40}, {"Date", 12},         {"Password", 10}};
  s.compact = 50;
  s.dateFormat = 1;
  s.sort = {"Name", "Comment"};
  s.heading = "All our members";
  s.table = {"Name", "E-mail", "Homepage", "Comment"};
  s.spans = {2, 1, 1, 0, 2};
  s.inputs = {InputLine::Box("name", 20), InputLine::Box("email", 20),
              InputLine::Box("home", 20), InputLine::Area("comment", 3, 30),
              InputLine::Box("date", 12), InputLine::Box("password", 10)};
  return s;
}

// What the pages of the three password settings show.
inline Look SiteLook() {
  return {.heading = "All our members",
          .searchFields = {"Name", "E-mail", "Homepage", "Comment", "Date"},
          .sorts = {"Name", "Comment"},
          .labelColumn = 10,  // 1 + "Homepage"
          .requiredMarks = true};
}
inline const Look kOpenLook = SiteLook();
inline const Look kGuardedLook = [] {
  Look look = SiteLook();
  look.passwordsOn = true;
  look.searchPassword = "seek";
  look.deleteBox = true;
  return look;
}();
inline const Look kPerEntryLook = [] {
  Look look = SiteLook();
  look.passwordsOn = true;
  look.deleteBox = true;
  return look;
}();

// ---- Record file bytes -------------------------------------------------

struct Entry {
  std::string name, email, homepage, comment, stamp, password;
};

// An entry line as it lies on disk, CR LF included.
inline std::string Line(const Entry& e) {
  return RecordLine(kWidths, {e.name, e.email, e.homepage, e.comment, e.stamp, e.password});
}

// The same line with the deleted mark over its first byte.
inline std::string DeletedLine(const Entry& e) {
  std::string line = Line(e);
  line[0] = '\x01';
  return line;
}

// The header line as creation writes it (counter 0, then the field end mark
// in slot 0; "0" in every other slot, the stamp in the time-stamp slot). A
// later counter overwrites only the digits and one mark at the front.
inline std::string HeaderLine(const std::string& counter = "0", const std::string& stamp = kStamp) {
  std::string line = RecordLine(kWidths, {"0\x01", "0", "0", "0", stamp, "0"});
  std::string front = counter + '\x01';
  line.replace(0, front.size(), front);
  return line;
}

inline std::string Records(const std::vector<std::string>& lines,
                           const std::string& header = HeaderLine()) {
  std::string bytes = header;
  for (const std::string& line : lines) bytes += line;
  return bytes;
}

// ---- Requests ----------------------------------------------------------

// The body the entry form posts: the five visible fields in order (a text
// area's line breaks as CR LF), the password box when passwords are on, then
// the action.
inline std::string EntryBody(const Entry& e, const std::string& act, bool passwordBox,
                             const std::string& password = "") {
  std::string body = "Name=" + FormEncode(e.name) + "&E-mail=" + FormEncode(e.email) +
                     "&Homepage=" + FormEncode(e.homepage) + "&Comment=" + FormEncode(e.comment) +
                     "&Date=" + FormEncode(e.stamp);
  if (passwordBox) body += "&password=" + FormEncode(password);
  return body + "&act=" + act;
}

// The search form's body.
inline std::string SearchBody(const std::string& keyword, const std::string& field = "all",
                              const std::string& sort = "Name",
                              const std::string* password = nullptr) {
  std::string body = "keyword=" + FormEncode(keyword) + "&search+field=" + FormEncode(field) +
                     "&sort+option=" + FormEncode(sort);
  if (password != nullptr) body += "&password=" + FormEncode(*password);
  return body + "&act=search";
}

// The name forms' and delete confirmation's body.
inline std::string NameBody(const std::string& name, const std::string& act,
                            const std::string* password = nullptr) {
  std::string body = "name=" + FormEncode(name);
  if (password != nullptr) body += "&password=" + FormEncode(*password);
  return body + "&act=" + act;
}

// ---- Page fragments ----------------------------------------------------

// A whole page of a normal end.
inline std::string Page(const std::string& body) { return FrameStart(kSite) + body + kFrameEnd; }

// The entry form for these settings: labels end at column 10; Name and
// E-mail share the first row (31 + 31), Homepage and Comment the second
// (31 + 11, and the time stamp's 23 still fits), then the time-stamp line.
// `deleteName` is what the delete confirmation under it shows (the first
// form item of the request).
inline std::string EntryForm(const Entry& e, Posts posts, const Look& look,
                             const std::string& deleteName) {
  const std::string cells = Label("Name", look) + TextBox("Name", 20, e.name) +
                            Label("E-mail", look, true) + TextBox("E-mail", 20, e.email) + "<br>" +
                            Label("Homepage", look) + TextBox("Homepage", 20, e.homepage) +
                            Label("Comment", look) + TextArea("Comment", 3, 30, e.comment) +
                            "<br>" + Label("Date", look) + TextBox("Date", 12, e.stamp) + "<br>";
  return EntryFormWith(cells, posts, look, deleteName);
}

// One entry's rows of a result table: the name cell over two rows, E-mail
// and Homepage as links (an empty one as an empty cell, a homepage with
// its scheme as it stands), then the comment under its label.
inline std::string Row(const Entry& e, RowLink link, const Look& look = kOpenLook) {
  const std::string mail = Escape(Breaks(e.email));
  const std::string home = Escape(Breaks(e.homepage));
  const bool scheme = home.rfind("http://", 0) == 0 || home.rfind("https://", 0) == 0;
  const std::string shownHome = scheme ? home : "http://" + home;
  return NameCell(e.name, 2, link, look) + "<td colspan=\"1\">" +
         (mail.empty() ? "" : "<a href=\"mailto:" + mail + "\">" + mail + "</a>") + "</td>\n" +
         "<td colspan=\"1\">" +
         (home.empty() ? "" : "<a href=\"" + shownHome + "\">" + shownHome + "</a>") + "</td>\n" +
         "</tr>\n" + "<td colspan=\"2\"><b>Comment:</b>" + Escape(Breaks(e.comment)) + "</td>\n";
}

// A result table of these entries in their order, linked as the look says.
inline std::string ResultList(ListHeading heading, const std::vector<Entry>& entries,
                              const Look& look) {
  std::string rows;
  for (const Entry& e : entries) rows += Row(e, ListLink(look), look);
  return testing::ResultList(heading, rows, entries.size(), look);
}

// Runs a request on the fixed clock.
inline CgiResult RunAt(const Installation& site, CgiRequest request) {
  return site.RunFixedClock(kNow, std::move(request));
}
inline CgiResult PostAt(const Installation& site, const std::string& body) {
  return RunAt(site, CgiRequest::Post(body));
}

}  // namespace webdir::testing::actions
