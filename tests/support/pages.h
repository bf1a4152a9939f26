// Expected page bytes for whole-request tests, written out literally from
// what the program's pages look like and never produced by the program's
// own code. A fragment that differs between sites takes a Look: the facts
// of a site's settings that show in it. What depends on one site's field
// layout (which entry-form cells share a row, which cells a result row
// has) stays with that site's fixture, built from the cells here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace webdir::testing {

// The defaults are those of a default SettingsFile.
struct Look {
  std::string site = "Club";
  std::string mainPage = "http://example.org/";
  std::string script = "/cgi-bin/dir.cgi";
  std::string webmaster = "admin@example.org";
  std::string heading = "Everyone";       // over the whole list
  std::vector<std::string> searchFields;  // the search form's fields: 0 to N-2
  std::vector<std::string> sorts;         // its sort options, the first preselected
  size_t labelColumn = 0;                 // where the entry form's labels end
  bool requiredMarks = false;  // some field is required: the entry form says how they are marked
  bool passwordsOn = false;    // the entry form has a password box
  // Set: the profile and search forms ask for a password, and result rows
  // open their profile through a POST form carrying this one.
  std::string searchPassword{};
  bool deleteBox = false;  // a change password or per-entry passwords: delete forms ask for one
};

// ---- Frame ---------------------------------------------------------------

// The CGI header and the lines every page of a readable settings file
// starts with.
std::string FrameStart(std::string_view site);
// The CGI header's first line on a failure's page (a record file that
// cannot be opened, created or written, a damaged file, settings that are
// missing or refused), and FrameStart after it.
// A request of a 21st item, or too large to be read, names its own status.
inline constexpr char kServerErrorLine[] = "Status: 500 Internal Server Error\n";
inline constexpr char kBadRequestLine[] = "Status: 400 Bad Request\n";
inline constexpr char kTooLargeLine[] = "Status: 413 Content Too Large\n";
std::string FailureFrameStart(std::string_view site,
                              std::string_view statusLine = kServerErrorLine);
// The closing tags of a normal end.
inline constexpr char kFrameEnd[] = "\n</body></html>";

// Line break marks (0x02) as line feeds, as text areas and result cells show them.
std::string Breaks(std::string_view text);

// ---- Forms ---------------------------------------------------------------

inline constexpr char kPasswordBox[] =
    "Password: <INPUT TYPE=\"password\" NAME=\"password\" SIZE=10>\n";

std::string MainPageLink(const Look& look);
std::string SearchForm(const Look& look);
// The profile form and the delete form under a list or a message.
std::string NameForms(const Look& look);
// The delete form under an entry form, holding `name`, then the search form.
std::string DeleteConfirm(std::string_view name, const Look& look);

enum class Posts { Add, Change };

// An entry form around `cells`, the site's fields as laid out in rows (see
// Label, TextBox, TextArea): the required-field note, the password box,
// the action and button of `posts`, then the delete form holding
// `deleteName`.
std::string EntryFormWith(std::string_view cells, Posts posts, const Look& look,
                          std::string_view deleteName);
// A field's label, right-aligned to end at the look's label column; a
// required field's mark takes one place before it.
std::string Label(std::string_view field, const Look& look, bool required = false);
std::string TextBox(std::string_view field, int size, std::string_view value);
std::string TextArea(std::string_view field, int rows, int columns, std::string_view value);

// ---- Lists ---------------------------------------------------------------

enum class RowLink { Plain, PasswordForm };
enum class ListHeading { Found, Everyone };

// The opening of an entry's rows in a result table and its name cell: a
// profile link, or a POST form carrying the look's search password.
std::string NameCell(std::string_view name, int rowspan, RowLink link, const Look& look);
// How the rows of a search's result table link to profiles on this site.
inline RowLink ListLink(const Look& look) {
  return look.searchPassword.empty() ? RowLink::Plain : RowLink::PasswordForm;
}
// A result table: its heading, `rows`, the count line, the name forms and
// the search form.
std::string ResultList(ListHeading heading, std::string_view rows, size_t count, const Look& look);

// ---- Messages ------------------------------------------------------------

inline constexpr char kComeOn[] =
    "<H1><font color=\"#ff0000\">Come on! Input something!</font></H1><hr>\n";
inline constexpr char kUnsupportedMethod[] =
    "<H1><font color=\"#ff0000\">Your input method is not supported</font></H1><hr>\n";
inline constexpr char kTooManyItems[] =
    "<H1 align=\"center\"><font color=\"#0000ff\">Too many items(data fields) in an entry!  "
    "Maximum allowed is: 20</font></H1>";
std::string TruncationWarning(std::string_view cut, int limit);
// The required-field page up to where the entry form or the search form
// follows; for a wrong password the label is the password field's.
std::string Required(std::string_view label);

inline constexpr char kNotFoundHeading[] = "<H1>The entry was not found</H1>\n";
// The not-found page body: heading, hint, name forms, search form.
std::string NotFound(const Look& look);
// The headings above the entry form of a lookup with one result: a search
// (or a display of one live entry), and a profile.
inline constexpr char kOneFound[] =
    "<H2><font color=\"#0000ff\">The following entry contains the info you're looking "
    "for:</font></H2><P><HR><P><br>\n";
inline constexpr char kProfileFound[] =
    "<H2><font color=\"#0000ff\">Here is the entry you're looking for:</font></H2><P><HR><P><br>\n";

// The headings of the writing actions, before the form that follows.
inline constexpr char kAdded[] =
    "<Center><H2><font face=\"Technical\" color=\"#0000ff\">Your entry has been "
    "added!</font></H2></center><p><HR><P>";
std::string OneSameName(std::string_view name);
std::string SeveralSameName(std::string_view name);
// The table of entries of the same name above the new entry's form.
inline constexpr char kSameNameTable[] =
    "<table border=\"3\", width=\"100%\", cellspacing=\"%1\">\n";
std::string Changed(std::string_view name);
std::string ChangeNotFound(std::string_view name);
inline constexpr char kDeleted[] =
    "<Center><H3><font color=\"#ff0000\">The following entry was deleted!  The copy displayed "
    "below could be used to reverse deletion.</font></H3></center><p><HR><P>\n";

// ---- Record file messages --------------------------------------------------

inline constexpr char kDamaged[] =
    "<H1><font color=\"#ff0000\">Database file damaged (incorrect length). <p>Operation "
    "aborted.</font></H1>\n";
inline constexpr char kCounterReset[] =
    "<H1><font color=\"#ff0000\">Database default entry changed back to zero.</font></H1>\n";
// The messages whole, with the lines that follow them.
std::string CreatedMessage(const Look& look);
std::string CannotOpenMessage(const Look& look);
std::string DamagedMessage(const Look& look);
std::string CounterResetMessage(const Look& look);

}  // namespace webdir::testing
