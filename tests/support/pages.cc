/*
 * Builds the HTML text that tests expect, by joining literals with the values of a Look and the
 * arguments. The pieces nest: a result list or a not-found body ends with the name forms and the
 * search form, and an entry form runs on into the delete form, which ends with the same search
 * form. A change to an inner piece therefore shows in every page built on it. The functions share
 * no state and return new strings. Entry values pass through Escape on the way in, while site
 * texts and field names go in as they stand.
 */
#include "support/pages.h"

#include "support/fixtures.h"

namespace webdir::testing {
namespace {

// The note above the entry form and the label of a required field both take the mark from here, so
// the two agree.
constexpr char kRequiredStar[] = "<font color=\"ff00ff\">*</font>";

// Leaves the form open. The callers write the closing tag themselves, some in capitals and some in
// small letters, so it cannot be moved in here without changing the bytes.
std::string FormStart(const Look& look) {
  return "<FORM ACTION=\"" + look.script + "\" METHOD=\"POST\">\n";
}

std::string WebmasterLine(const Look& look) {
  return "Please contact the <a href=\"mailto:" + look.webmaster + "\">webmaster</a>.\n";
}

std::string LinkBlock(const Look& look) {
  return "<HR>\n<CENTER>\n" + MainPageLink(look) + "</CENTER>\n";
}

}  // namespace

std::string FrameStart(std::string_view site) {
  return "Content-type: text/html; charset=UTF-8\n\n<HTML>\n<HEAD><TITLE> " + std::string(site) +
         " - powered by webdir</TITLE></HEAD>\n<BODY BGCOLOR=\"#ffffff\">\n";
}

// The status line has to come first and bring its own line feed: FrameStart's header ends with a
// blank line, and whatever follows that is body.
std::string FailureFrameStart(std::string_view site, std::string_view statusLine) {
  return std::string(statusLine) + FrameStart(site);
}

std::string Breaks(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (c == '\x02') c = '\n';
  }
  return shown;
}

std::string MainPageLink(const Look& look) {
  return "<A HREF=\"" + look.mainPage + "\">[Go to the " + look.site + " main page]</A>\n";
}

std::string SearchForm(const Look& look) {
  std::string form = FormStart(look) +
                     "Search for <INPUT TYPE=\"text\" NAME=\"keyword\">\n"
                     "in <select name=\"search field\" size=\"1\">\n"
                     "<option selected value=\"all\">all fields</option>\n";
  for (const std::string& field : look.searchFields) {
    form += "<option value=\"" + field + "\">" + field + "</option>\n";
  }
  form += "</select>\nsorted by <select name=\"sort option\" size=\"1\">\n";
  // Only the first sort option is preselected. Among the fields above it is the fixed "all"
  // option, so none of those carries the mark.
  for (size_t k = 0; k < look.sorts.size(); ++k) {
    form += std::string(k == 0 ? "<option selected value=\"" : "<option value=\"") + look.sorts[k] +
            "\">" + look.sorts[k] + "</option>\n";
  }
  form += "</select>\n";
  if (!look.searchPassword.empty()) form += kPasswordBox;
  return form +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"search\">\n"
         "<INPUT TYPE=\"submit\" value=\"Search/Display\">\n"
         "</FORM><p><CENTER>\n" +
         MainPageLink(look) + "</CENTER>\n";
}

// The two password boxes depend on different settings: with an empty search password and deleteBox
// set, only the second form, the delete form, has one.
std::string NameForms(const Look& look) {
  return "<HR><P>\n" + FormStart(look) + "<INPUT TYPE=\"text\" NAME=\"name\">\n" +
         (look.searchPassword.empty() ? "" : kPasswordBox) +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"profile\">\n"
         "<INPUT TYPE=\"submit\" value=\"Get this Profile\">\n</FORM><p>" +
         FormStart(look) + "<INPUT TYPE=\"text\" NAME=\"name\">\n" +
         (look.deleteBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
         "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form>\n<HR><P>\n";
}

std::string DeleteConfirm(std::string_view name, const Look& look) {
  return "<H3>Delete the following entry:</H3><P>"
         "<H5>Entry profile will be displayed after the deletion for reversal of the action, if "
         "so intended.</H5><P>" +
         FormStart(look) + "<INPUT TYPE=\"text\" NAME=\"name\", value=\"" + Escape(name) + "\">\n" +
         (look.deleteBox ? kPasswordBox : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
         "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form><p>\n<HR><P>\n" +
         SearchForm(look);
}

// The cells go in unchanged, so their values must already be escaped, as TextBox and TextArea do.
// They stand inside PRE, where the blanks made by Label and the line feeds between rows count.
std::string EntryFormWith(std::string_view cells, Posts posts, const Look& look,
                          std::string_view deleteName) {
  std::string form = FormStart(look) + "<PRE>\n";
  if (look.requiredMarks) {
    form += "<h3>Required field(s) is marked by '" + std::string(kRequiredStar) + "'</h3>\n";
  }
  form += cells;
  if (look.passwordsOn) {
    // "Password" has 8 letters, so with a label column of 11 three blanks make it end where the
    // other labels end. The subtraction is unsigned: labelColumn must be at least 8 whenever
    // passwordsOn is set.
    form += std::string(look.labelColumn - 8, ' ') + kPasswordBox;  // under the labels
  }
  form += "</PRE>\n";
  form += posts == Posts::Add ? "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"add\">\n"
                                "<INPUT TYPE=\"submit\" value=\"Add an Entry\">\n"
                              : "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"newinfo\">\n"
                                "<INPUT TYPE=\"submit\" value=\"Change Profile\">\n";
  return form + "</FORM><hr>\n" + DeleteConfirm(deleteName, look);
}

std::string Label(std::string_view field, const Look& look, bool required) {
  // The mark counts as the one character it shows, not as the length of its markup. At label
  // column 11, "Name" gets 7 blanks, or 6 and the star when required.
  const size_t width = field.size() + (required ? 1 : 0);
  // Compared before subtracting, because the sizes are unsigned. A label wider than the column
  // gets no blanks and runs past it.
  return std::string(look.labelColumn > width ? look.labelColumn - width : 0, ' ') +
         (required ? kRequiredStar : "") + std::string(field) + ": ";
}

// The two blanks at the end keep apart cells that share a row. Unlike TextArea, line break marks
// in the value are not turned into line feeds.
std::string TextBox(std::string_view field, int size, std::string_view value) {
  return "<INPUT TYPE=\"text\" NAME=\"" + std::string(field) + "\" SIZE=" + std::to_string(size) +
         " value=\"" + Escape(value) + "\">  ";
}

std::string TextArea(std::string_view field, int rows, int columns, std::string_view value) {
  return "<textarea rows=\"" + std::to_string(rows) + "\" NAME=\"" + std::string(field) +
         "\" cols=\"" + std::to_string(columns) + "\">" + Escape(Breaks(value)) + "</textarea>  ";
}

// Neither branch closes the table cell or the row; that is left to what the caller appends.
std::string NameCell(std::string_view name, int rowspan, RowLink link, const Look& look) {
  std::string cell = "<tr>\n<td rowspan=\"" + std::to_string(rowspan) + "\"><p align=\"center\">";
  if (link == RowLink::Plain) {
    // Blanks as '+', bytes from 0x80 up as %XX.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string plussed;
    for (const char c : name) {
      // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
      // and miss the branch below.
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x80) {
        // One hex digit for each half of the byte: 0xC3 gives "%C3", so a two-byte UTF-8 letter
        // becomes two such groups.
        plussed += {'%', kHex[b >> 4], kHex[b & 0x0F]};
      } else {
        plussed += c == ' ' ? '+' : c;
      }
    }
    // The link takes the coded name and the visible text the plain one: "Ann Lee" links with
    // "Ann+Lee". Escape comes after the URL coding, as the result stands inside an HTML attribute.
    return cell + "<a href=\"" + look.script + "?keyword=" + Escape(plussed) + "&act=profile\">" +
           Escape(name) + "</a>\n";
  }
  // A POST form, so that the password never stands in a URL.
  return cell + "<form method=\"POST\" action=\"" + look.script +
         "\" style=\"display:inline\"><input type=\"hidden\" name=\"keyword\" value=\"" +
         Escape(name) + "\"><input type=\"hidden\" name=\"password\" value=\"" +
         Escape(look.searchPassword) +
         "\"><input type=\"hidden\" name=\"act\" value=\"profile\">"
         "<input type=\"submit\" value=\"" +
         Escape(name) + "\"></form>\n";
}

// The count is printed as given and not derived from the rows, so the caller must keep the two in
// step. The "%1" is literal text, not a placeholder.
std::string ResultList(ListHeading heading, std::string_view rows, size_t count, const Look& look) {
  std::string list =
      heading == ListHeading::Found
          ? "<H3 align=\"center\"><font color=\"#0000ff\">Entries Found!</font></H3>"
          : "<H1 align=\"center\"><font color=\"#0000ff\">" + look.heading + "</font></H1>";
  return list + "<table border=\"3\" width=\"100%\" cellspacing=\"%1\">\n" + std::string(rows) +
         "</table>\n<H4 align=\"left\"><font color=\"#0000ff\">" + std::to_string(count) +
         " Entries were Found!</font></H4>" + NameForms(look) + SearchForm(look);
}

std::string TruncationWarning(std::string_view cut, int limit) {
  return "<H4 align=\"center\"><font color=\"#ff0000\">This item (" + Escape(cut) +
         ") was truncated because it's longer than allowed number (" + std::to_string(limit) +
         ") of characters!</font></H4>";
}

std::string Required(std::string_view label) {
  const std::string text(label);
  return "<H1><font color=\"#0000ff\"> " + text + " Required!</H1>\n<H2>Sorry, but a " + text +
         " is required for the requested operation.</font></H2>\n<HR>\n";
}

std::string NotFound(const Look& look) {
  // One operand has to be a std::string, since two character arrays cannot be added.
  return kNotFoundHeading + std::string("<HR>\nPlease check your spelling!<p>\n") +
         NameForms(look) + SearchForm(look);
}

std::string OneSameName(std::string_view name) {
  return "<Center><H3><font face=\"Technical\" color=\"#ff0000\">Your entry is added, however, "
         "an entry with the same name as \"" +
         Escape(name) + "\" was found (displayed below)!</font></H3></center><p><HR><P>";
}

std::string SeveralSameName(std::string_view name) {
  return "<Center><H4><font face=\"Technical\" color=\"#ff0000\">Your entry was added, however, "
         "multiple entries with the same name as \"" +
         Escape(name) +
         "\" were found (displayed below, above the info of your entry)!</font></H4></center>"
         "<p><HR><P>";
}

std::string Changed(std::string_view name) {
  return "<Center><H2><font face=\"Technical\" color=\"#0000ff\">\"" + Escape(name) +
         "\" changed!</font></H2></center><p><HR><P>";
}

std::string ChangeNotFound(std::string_view name) {
  return "<Center><H2><font face=\"Technical\" color=\"#0000ff\">\"" + Escape(name) +
         "\" not found!  Do you want to add your info to the database?</font></H2></center>"
         "<p><HR><P>";
}

// Has no webmaster line, unlike the three messages below.
std::string CreatedMessage(const Look& look) {
  return "<H1><font color=\"#ff0000\">Database file does not exist yet...</font></H1><br>\n"
         "<H1><font color=\"#0000ff\">......Database created!</font></H1>\n" +
         LinkBlock(look);
}

std::string CannotOpenMessage(const Look& look) {
  return "<H1><font color=\"#ff0000\">Database file cannot be opened</font></H1>\n" +
         WebmasterLine(look) + LinkBlock(look);
}

std::string DamagedMessage(const Look& look) {
  return kDamaged + WebmasterLine(look) + LinkBlock(look);
}

std::string CounterResetMessage(const Look& look) {
  return kCounterReset + WebmasterLine(look) + LinkBlock(look);
}

}  // namespace webdir::testing
