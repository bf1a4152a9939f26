// A small directory for whole-request tests of the front end (the page
// frame, the settings file, the request intake, the dispatch and the fixed
// forms): its settings, which a test may change before writing them, record
// lines laid down byte by byte, and the page fragments its pages are made
// of, written out literally for these settings.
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

// The line an add stores when passwords are off: the act item's value lands
// in the last field.
inline std::string AddedLine(const std::string& name, const std::string& town,
                             const std::string& comment) {
  return Line({name, town, comment, "", "add"});
}

// ---- Page fragments ----------------------------------------------------

inline constexpr char kPasswordBox[] =
    "Password: <INPUT TYPE=\"password\" NAME=\"password\" SIZE=10>\n";

inline std::string MainPageLink(const std::string& site = kSite) {
  return "<A HREF=\"http://example.org/\">[Go to the " + site + " main page]</A>\n";
}

struct SearchFormLook {
  std::vector<std::string> fields = {"Name", "Town", "Comment", "Date"};  // fields 0..N-2
  std::vector<std::string> sorts = {"Name", "Town", "Comment"};           // first preselected
  bool passwordBox = false;
  std::string site = kSite;
};

inline std::string SearchForm(const SearchFormLook& look = {}) {
  std::string form =
      "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
      "Search for <INPUT TYPE=\"text\" NAME=\"keyword\">\n"
      "in <select name=\"search field\" size=\"1\">\n"
      "<option selected value=\"all\">all fields</option>\n";
  for (const std::string& f : look.fields)
    form += "<option value=\"" + f + "\">" + f + "</option>\n";
  form += "</select>\nsorted by <select name=\"sort option\" size=\"1\">\n";
  for (size_t k = 0; k < look.sorts.size(); ++k) {
    form += std::string(k == 0 ? "<option selected value=\"" : "<option value=\"") + look.sorts[k] +
            "\">" + look.sorts[k] + "</option>\n";
  }
  form += "</select>\n";
  if (look.passwordBox) form += kPasswordBox;
  return form +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"search\">\n"
         "<INPUT TYPE=\"submit\" value=\"Search/Display\">\n"
         "</FORM><p><CENTER>\n" +
         MainPageLink(look.site) + "</CENTER>\n";
}

// Which password boxes the name forms and the delete confirmation show.
struct BoxLook {
  bool profileBox = false;  // search password set
  bool deleteBox = false;   // change password or per-entry passwords set
  bool entryBox = false;    // passwords on: the entry form's password box
};

inline std::string NameForms(const BoxLook& look = {}) {
  return std::string(
             "<HR><P>\n<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
             "<INPUT TYPE=\"text\" NAME=\"name\">\n") +
         (look.profileBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"profile\">\n"
         "<INPUT TYPE=\"submit\" value=\"Get this Profile\">\n</FORM><p>"
         "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
         "<INPUT TYPE=\"text\" NAME=\"name\">\n" +
         (look.deleteBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
         "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form>\n<HR><P>\n";
}

inline std::string NotFound(const BoxLook& look = {}, const SearchFormLook& search = {}) {
  return "<H1>The entry was not found</H1>\n<HR>\nPlease check your spelling!<p>\n" +
         NameForms(look) + SearchForm(search);
}

inline std::string DeleteConfirm(std::string_view name, const BoxLook& look = {},
                                 const SearchFormLook& search = {}) {
  return "<H3>Delete the following entry:</H3><P>"
         "<H5>Entry profile will be displayed after the deletion for reversal of the action, "
         "if so intended.</H5><P>"
         "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
         "<INPUT TYPE=\"text\" NAME=\"name\", value=\"" +
         Escape(name) + "\">\n" + (look.deleteBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
         "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form><p>\n<HR><P>\n" +
         SearchForm(search);
}

// The entry form of these settings. Labels are 8 wide (Comment and one);
// the layout widths 20, 20, 10 and 22 put Name, Town and Comment in one row
// of at most 70, and the time stamp, which would not fit after them, adds
// an empty row. `deleteName` is the value of the first item, which the
// delete confirmation under the form shows.
inline std::string EntryForm(const std::string& name, const std::string& town,
                             const std::string& comment, bool addMode, std::string_view deleteName,
                             const BoxLook& look = {}) {
  std::string shownComment = comment;
  for (char& c : shownComment) {
    if (c == '\x02') c = '\n';
  }
  std::string form =
      "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n<PRE>\n"
      "     Name: <INPUT TYPE=\"text\" NAME=\"Name\" SIZE=10 value=\"" +
      Escape(name) +
      "\">  "
      "     Town: <INPUT TYPE=\"text\" NAME=\"Town\" SIZE=10 value=\"" +
      Escape(town) +
      "\">  "
      "  Comment: <textarea rows=\"3\" NAME=\"Comment\" cols=\"30\">" +
      Escape(shownComment) +
      "</textarea>  <br><br>"
      "     Date: <INPUT TYPE=\"text\" NAME=\"Date\" SIZE=12 value=\"\">  <br>";
  if (look.entryBox) form += std::string(" ") + kPasswordBox;
  form += "</PRE>\n";
  form += addMode ? "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"add\">\n"
                    "<INPUT TYPE=\"submit\" value=\"Add an Entry\">\n"
                  : "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"newinfo\">\n"
                    "<INPUT TYPE=\"submit\" value=\"Change Profile\">\n";
  return form + "</FORM><hr>\n" + DeleteConfirm(deleteName, look);
}

// The page body of an add that found no entry of the same name: the success
// line and the stored entry in the change form.
inline std::string Added(const std::string& name, const std::string& town,
                         const std::string& comment, const BoxLook& look = {}) {
  return "<Center><H2><font face=\"Technical\" color=\"#0000ff\">Your entry has been "
         "added!</font></H2></center><p><HR><P>" +
         EntryForm(name, town, comment, false, name, look);
}

inline std::string TruncationWarning(std::string_view cut, int limit) {
  return "<H4 align=\"center\"><font color=\"#ff0000\">This item (" + Escape(cut) +
         ") was truncated because it's longer than allowed number (" + std::to_string(limit) +
         ") of characters!</font></H4>";
}

inline constexpr char kTooManyItems[] =
    "<H1 align=\"center\"><font color=\"#0000ff\">Too many items(data fields) in an entry!  "
    "Maximum allowed is: 20</font></H1>";

inline constexpr char kComeOn[] =
    "<H1><font color=\"#ff0000\">Come on! Input something!</font></H1><hr>\n";
inline constexpr char kUnsupportedMethod[] =
    "<H1><font color=\"#ff0000\">Your input method is not supported</font></H1><hr>\n";

inline std::string WebmasterLine() {
  return "Please contact the <a href=\"mailto:admin@example.org\">webmaster</a>.\n";
}

inline std::string LinkBlock(const std::string& site = kSite) {
  return "<HR>\n<CENTER>\n" + MainPageLink(site) + "</CENTER>\n";
}

inline std::string CreatedMessage() {
  return "<H1><font color=\"#ff0000\">Database file does not exist yet...</font></H1><br>\n"
         "<H1><font color=\"#0000ff\">......Database created!</font></H1>\n" +
         LinkBlock();
}
inline std::string CannotOpenMessage() {
  return "<H1><font color=\"#ff0000\">Database file cannot be opened</font></H1>\n" +
         WebmasterLine() + LinkBlock();
}
inline std::string DamagedMessage() {
  return "<H1><font color=\"#ff0000\">Database file damaged (incorrect length). <p>Operation "
         "aborted.</font></H1>\n" +
         WebmasterLine() + LinkBlock();
}
inline std::string CounterResetMessage() {
  return "<H1><font color=\"#ff0000\">Database default entry changed back to zero.</font></H1>\n" +
         WebmasterLine() + LinkBlock();
}

// The required-field page up to where the entry form or search form follows.
inline std::string Required(const std::string& label) {
  return "<H1><font color=\"#0000ff\"> " + label + " Required!</H1>\n<H2>Sorry, but a " + label +
         " is required for the requested operation.</font></H2>\n<HR>\n";
}

// The match list of a search (or, with `listAll`, of the display) for
// these settings: the heading, one name cell per entry, the count line, the
// name forms and the search form.
inline std::string MatchList(const std::vector<std::string>& names, bool listAll = false,
                             const std::string& searchPassword = "") {
  std::string page = listAll ? "<H1 align=\"center\"><font color=\"#0000ff\">Everyone</font></H1>"
                             : "<H3 align=\"center\"><font color=\"#0000ff\">Entries "
                               "Found!</font></H3>";
  page += "<table border=\"3\" width=\"100%\" cellspacing=\"%1\">\n";
  for (const std::string& name : names) {
    page += "<tr>\n<td rowspan=\"1\"><p align=\"center\">";
    if (searchPassword.empty()) {
      std::string plussed = name;
      for (char& c : plussed) {
        if (c == ' ') c = '+';
      }
      page += "<a href=\"/cgi-bin/dir.cgi?keyword=" + Escape(plussed) + "&act=profile\">" +
              Escape(name) + "</a>\n";
    } else {
      // With a search password the profile opens through a small POST form,
      // so the password never stands in a URL.
      page +=
          "<form method=\"POST\" action=\"/cgi-bin/dir.cgi\" style=\"display:inline\">"
          "<input type=\"hidden\" name=\"keyword\" value=\"" +
          Escape(name) + "\"><input type=\"hidden\" name=\"password\" value=\"" +
          Escape(searchPassword) +
          "\"><input type=\"hidden\" name=\"act\" value=\"profile\">"
          "<input type=\"submit\" value=\"" +
          Escape(name) + "\"></form>\n";
    }
  }
  BoxLook boxes;
  boxes.profileBox = !searchPassword.empty();
  SearchFormLook search;
  search.passwordBox = !searchPassword.empty();
  return page + "</table>\n<H4 align=\"left\"><font color=\"#0000ff\">" +
         std::to_string(names.size()) + " Entries were Found!</font></H4>" + NameForms(boxes) +
         SearchForm(search);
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
