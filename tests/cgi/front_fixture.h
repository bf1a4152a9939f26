// A small directory for whole-request tests of the front end (the page
// frame, the settings file, the request intake, the dispatch and the fixed
// forms): its settings, which a test may change before writing them, record
// lines laid down byte by byte, its look, and the fragments of its own field
// layout (entry form, match list), built from the shared ones in
// support/pages.h.
//
// Fields: Name (10), Town (20), Comment (30, a text area of 3 rows and 30
// cols), Date (12, the time stamp) and Password (8): W = 80, a line is 82
// bytes on disk. Date format 0 leaves every time stamp empty, so no page
// depends on the clock. Sort choices Name, Town, Comment; result rows show
// the name cell only.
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

namespace webdir::testing::front {

inline constexpr std::array<size_t, 5> kWidths = {10, 20, 30, 12, 8};
inline constexpr size_t kLineSize = 82;

inline constexpr char kSite[] = "Club";

inline SettingsFile SiteSettings() {
  SettingsFile s;
  s.fields = {{"Name", 10}, {"Town", 20}, {"Comment", 30}, {"Date", 12}, {"Password", 8}};
  s.unused = {"ignored=1"};
  s.sort = {"Name", "Town", "Comment"};
  s.table = {"Name"};
  s.spans = {1};
  s.inputs = {InputLine::Box("name", 10), InputLine::Box("town", 10),
              InputLine::Area("comment", 3, 30), InputLine::Box("date", 12),
              InputLine::Box("password", 8)};
  return s;
}

// Passwords on with a search password "seek" and nothing else.
inline const SettingsPasswords kSearchPasswordOnly{.on = "1", .search = "seek"};
// Passwords on with per-entry passwords and no change, search or add password.
inline const SettingsPasswords kPerEntryOnly{.on = "1", .perEntry = true};

// ---- Record file bytes -------------------------------------------------

// One line on disk: the five slots, then CR LF.
inline std::string Line(const std::array<std::string, 5>& fields) {
  return RecordLine(kWidths, {fields.begin(), fields.end()});
}

// The header line of a new record file: counter 0, every other slot "0",
// the (empty) time stamp.
inline std::string HeaderLine() { return Line({std::string("0\x01", 2), "0", "0", "", "0"}); }

// The line an add stores when passwords are off: the password slot stays
// empty (the act item at its place is no password).
inline std::string AddedLine(const std::string& name, const std::string& town,
                             const std::string& comment) {
  return Line({name, town, comment, "", ""});
}

// ---- Page fragments ----------------------------------------------------

// What the pages of these settings show. Tests of other password settings
// change the password facts of a copy.
inline const Look kLook{.searchFields = {"Name", "Town", "Comment", "Date"},
                        .sorts = {"Name", "Town", "Comment"},
                        .labelColumn = 9};

// The entry form of these settings. Labels end at column 9 (Comment and one);
// the layout widths 20, 20, 10 and 22 put Name, Town and Comment in one row
// of at most 70, and the time stamp, which would not fit after them, adds
// an empty row. `deleteName` is the value of the first item, which the
// delete confirmation under the form shows.
inline std::string EntryForm(const std::string& name, const std::string& town,
                             const std::string& comment, Posts posts, std::string_view deleteName,
                             const Look& look = kLook) {
  const std::string cells = Label("Name", look) + TextBox("Name", 10, name) + Label("Town", look) +
                            TextBox("Town", 10, town) + Label("Comment", look) +
                            TextArea("Comment", 3, 30, comment) + "<br><br>" + Label("Date", look) +
                            TextBox("Date", 12, "") + "<br>";
  return EntryFormWith(cells, posts, look, deleteName);
}

// The page body of an add that found no entry of the same name: the success
// line and the stored entry in the change form.
inline std::string Added(const std::string& name, const std::string& town,
                         const std::string& comment, const Look& look = kLook) {
  return kAdded + EntryForm(name, town, comment, Posts::Change, name, look);
}

// The match list of a search (or of the display, under ListHeading::Everyone)
// for these settings: result rows show the name cell only.
inline std::string MatchList(const std::vector<std::string>& names,
                             ListHeading heading = ListHeading::Found, const Look& look = kLook) {
  std::string rows;
  for (const std::string& name : names) rows += NameCell(name, 1, ListLink(look), look);
  return ResultList(heading, rows, names.size(), look);
}

// A GET without QUERY_STRING.
inline CgiRequest NoQueryString() {
  CgiRequest request;
  request.method = "GET";
  return request;
}

// An installation of these settings whose record file exists (a first run
// against a missing file only creates it).
struct Site {
  explicit Site(const SettingsFile& settings = SiteSettings()) : Site(settings.Text()) {}
  explicit Site(const std::string& settings) : installation(settings) {
    installation.WriteRecords(HeaderLine());
  }
  CgiResult Get(const std::string& query) const { return installation.Run(CgiRequest::Get(query)); }
  CgiResult Post(const std::string& body) const { return installation.Run(CgiRequest::Post(body)); }
  Installation installation;
};

}  // namespace webdir::testing::front
