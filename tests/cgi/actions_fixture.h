// A small member directory for whole-request tests of the six actions: its
// settings file, record lines laid down byte by byte, the requests its forms
// post, and the page fragments its pages are made of, written out literally
// for these settings.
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

// Which password boxes and row links the pages of a settings file show.
struct Look {
  bool passwordsOn = false;    // the entry form's password box
  bool searchBox = false;      // search password set
  bool deleteBox = false;      // change password or per-entry passwords set
  bool rowForms = false;       // result rows of a search carry the search password
  std::string searchPassword;  // what those rows carry
};
inline const Look kOpenLook{};
inline const Look kGuardedLook{true, true, true, true, "seek"};
inline const Look kPerEntryLook{true, false, true, false, ""};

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

// Form encoding as a browser does it: space as '+', letters, digits and
// "-_.*" as they are, every other byte as %XX.
inline std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (c == ' ') {
      out.push_back('+');
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '*') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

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

// Line break marks as line feeds.
inline std::string Breaks(std::string text) {
  for (char& c : text) {
    if (c == '\x02') c = '\n';
  }
  return text;
}

// A whole page of a normal end.
inline std::string Page(const std::string& body) { return FrameStart(kSite) + body + kFrameEnd; }

inline constexpr char kPasswordBox[] =
    "Password: <INPUT TYPE=\"password\" NAME=\"password\" SIZE=10>\n";

inline std::string SearchForm(const Look& look) {
  return std::string("<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n") +
         "Search for <INPUT TYPE=\"text\" NAME=\"keyword\">\n" +
         "in <select name=\"search field\" size=\"1\">\n"
         "<option selected value=\"all\">all fields</option>\n" +
         "<option value=\"Name\">Name</option>\n<option value=\"E-mail\">E-mail</option>\n"
         "<option value=\"Homepage\">Homepage</option>\n"
         "<option value=\"Comment\">Comment</option>\n<option value=\"Date\">Date</option>\n" +
         "</select>\n" +
         "sorted by <select name=\"sort option\" size=\"1\">\n"
         "<option selected value=\"Name\">Name</option>\n" +
         "<option value=\"Comment\">Comment</option>\n" + "</select>\n" +
         (look.searchBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"search\">\n" +
         "<INPUT TYPE=\"submit\" value=\"Search/Display\">\n" + "</FORM><p><CENTER>\n" +
         "<A HREF=\"http://example.org/\">[Go to the Club main page]</A>\n</CENTER>\n";
}

inline std::string NameForms(const Look& look) {
  return std::string("<HR><P>\n<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n") +
         "<INPUT TYPE=\"text\" NAME=\"name\">\n" + (look.searchBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"profile\">\n" +
         "<INPUT TYPE=\"submit\" value=\"Get this Profile\">\n</FORM><p>" +
         "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n" +
         "<INPUT TYPE=\"text\" NAME=\"name\">\n" + (look.deleteBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n" +
         "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form>\n<HR><P>\n";
}

inline std::string NotFound(const Look& look) {
  return "<H1>The entry was not found</H1>\n<HR>\nPlease check your spelling!<p>\n" +
         NameForms(look) + SearchForm(look);
}

inline std::string DeleteConfirm(const std::string& name, const Look& look) {
  return std::string("<H3>Delete the following entry:</H3><P>") +
         "<H5>Entry profile will be displayed after the deletion for reversal of the action, if "
         "so intended.</H5><P>" +
         "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n" +
         "<INPUT TYPE=\"text\" NAME=\"name\", value=\"" + Escape(name) + "\">\n" +
         (look.deleteBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n" +
         "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form><p>\n<HR><P>\n" +
         SearchForm(look);
}

enum class Posts { Add, Change };

// The entry form for these settings: label column 9 (1 + "Homepage"); Name
// and E-mail share the first row (31 + 31), Homepage and Comment the second
// (31 + 11, and the time stamp's 23 still fits), then the time-stamp line.
// `deleteName` is what the delete confirmation under it shows (the first
// form item of the request).
inline std::string EntryForm(const Entry& e, Posts posts, const Look& look,
                             const std::string& deleteName) {
  const std::string star = "<font color=\"ff00ff\">*</font>";
  std::string form = "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n<PRE>\n";
  form += "<h3>Required field(s) is marked by '" + star + "'</h3>\n";
  form +=
      "      Name: <INPUT TYPE=\"text\" NAME=\"Name\" SIZE=20 value=\"" + Escape(e.name) + "\">  ";
  form += "   " + star + "E-mail: <INPUT TYPE=\"text\" NAME=\"E-mail\" SIZE=20 value=\"" +
          Escape(e.email) + "\">  ";
  form += "<br>";
  form += "  Homepage: <INPUT TYPE=\"text\" NAME=\"Homepage\" SIZE=20 value=\"" +
          Escape(e.homepage) + "\">  ";
  form += "   Comment: <textarea rows=\"3\" NAME=\"Comment\" cols=\"30\">" +
          Escape(Breaks(e.comment)) + "</textarea>  ";
  form += "<br>";
  form += "      Date: <INPUT TYPE=\"text\" NAME=\"Date\" SIZE=12 value=\"" + Escape(e.stamp) +
          "\">  <br>";
  if (look.passwordsOn) form += std::string("  ") + kPasswordBox;
  form += "</PRE>\n";
  if (posts == Posts::Add) {
    form +=
        "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"add\">\n"
        "<INPUT TYPE=\"submit\" value=\"Add an Entry\">\n";
  } else {
    form +=
        "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"newinfo\">\n"
        "<INPUT TYPE=\"submit\" value=\"Change Profile\">\n";
  }
  return form + "</FORM><hr>\n" + DeleteConfirm(deleteName, look);
}

enum class RowLink { Plain, PasswordForm };

// One entry's rows of a result table.
inline std::string Row(const Entry& e, RowLink link, const Look& look = kOpenLook) {
  std::string row = "<tr>\n<td rowspan=\"2\"><p align=\"center\">";
  if (link == RowLink::Plain) {
    std::string plus = e.name;
    for (char& c : plus) {
      if (c == ' ') c = '+';
    }
    row += "<a href=\"/cgi-bin/dir.cgi?keyword=" + Escape(plus) + "&act=profile\">" +
           Escape(e.name) + "</a>\n";
  } else {
    row +=
        "<form method=\"POST\" action=\"/cgi-bin/dir.cgi\" style=\"display:inline\">"
        "<input type=\"hidden\" name=\"keyword\" value=\"" +
        Escape(e.name) + "\"><input type=\"hidden\" name=\"password\" value=\"" +
        Escape(look.searchPassword) +
        "\"><input type=\"hidden\" name=\"act\" value=\"profile\">"
        "<input type=\"submit\" value=\"" +
        Escape(e.name) + "\"></form>\n";
  }
  const std::string mail = Escape(Breaks(e.email));
  const std::string home = Escape(Breaks(e.homepage));
  row += "<td colspan=\"1\"><a href=\"mailto:" + mail + "\">" + mail + "</a></td>\n";
  row += "<td colspan=\"1\"><a href=\"http://" + home + "\">http://" + home + "</a></td>\n";
  row += "</tr>\n";
  row += "<td colspan=\"2\"><b>Comment:</b>" + Escape(Breaks(e.comment)) + "</td>\n";
  return row;
}

// The headings above the entry form of a lookup with one result: a search
// (or a display of one live entry), and a profile.
inline constexpr char kOneFound[] =
    "<H2><font color=\"#0000ff\">The following entry contains the info you're looking "
    "for:</font></H2><P><HR><P><br>\n";
inline constexpr char kProfileFound[] =
    "<H2><font color=\"#0000ff\">Here is the entry you're looking for:</font></H2><P><HR><P><br>\n";

enum class ListHeading { Found, Everyone };

// A result table: the heading of a search with several results (or of the
// whole list), the rows of the entries in their order (with the password
// form where the look says so), the count line, the name forms and the
// search form.
inline std::string ResultList(ListHeading heading, const std::vector<Entry>& entries,
                              const Look& look) {
  std::string list =
      heading == ListHeading::Found
          ? "<H3 align=\"center\"><font color=\"#0000ff\">Entries Found!</font></H3>"
          : "<H1 align=\"center\"><font color=\"#0000ff\">All our members</font></H1>";
  list += "<table border=\"3\" width=\"100%\" cellspacing=\"%1\">\n";
  for (const Entry& e : entries)
    list += Row(e, look.rowForms ? RowLink::PasswordForm : RowLink::Plain, look);
  return list + "</table>\n<H4 align=\"left\"><font color=\"#0000ff\">" +
         std::to_string(entries.size()) + " Entries were Found!</font></H4>" + NameForms(look) +
         SearchForm(look);
}

// The "required" message for a field's name (the password field's name for
// a wrong password), before the form that follows it.
inline std::string RequiredHead(const std::string& label) {
  return "<H1><font color=\"#0000ff\"> " + label + " Required!</H1>\n<H2>Sorry, but a " + label +
         " is required for the requested operation.</font></H2>\n<HR>\n";
}

// Runs a request on the fixed clock.
inline CgiResult RunAt(const Installation& site, CgiRequest request) {
  return site.RunFixedClock(kNow, std::move(request));
}
inline CgiResult PostAt(const Installation& site, const std::string& body) {
  return RunAt(site, CgiRequest::Post(body));
}

}  // namespace webdir::testing::actions
