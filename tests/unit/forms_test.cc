// The fixed fragments: record-file messages of every code (and of none),
// the search form's field and sort lists, and the "required" page by mode.
#include "html/forms.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace webdir {
namespace {

// This link begins with its own rule. The search form ends with the same link but without the
// "<HR>", so SearchForm spells it out again.
const std::string kMainLink =
    "<HR>\n<CENTER>\n<A HREF=\"http://example.org/\">[Go to the Club main page]</A>\n</CENTER>\n";
const std::string kWebmaster =
    "Please contact the <a href=\"mailto:admin@example.org\">webmaster</a>.\n";

// Three fields: Name, the time stamp Date, Password.
Settings BaseSettings() {
  // With three fields the stamp is index 1 and the password index 2. The label width is 4 + 1 = 5,
  // so the two shown fields are 5 + 5 + 2 = 12 and 5 + 10 + 2 = 17 wide. Together that is 29, well
  // within 70, and no empty row appears before the stamp.
  Settings s;
  s.mainPageUrl = "http://example.org/";
  s.scriptUrl = "/cgi-bin/dir.cgi";
  s.webmasterEmail = "admin@example.org";
  s.siteName = "Club";
  s.fieldCount = 3;
  s.fieldNames = {"Name", "Date", "Password"};
  s.fieldWidths = {10, 11, 10};
  s.inputKinds = {InputKind::Text, InputKind::Text, InputKind::Text};
  s.inputSizes = {5, 10, 10};
  // In this format 5 January 2024 is printed as "01/05/2024", month first.
  s.dateFormat = 1;
  s.formLineWidth = 70;
  s.sortChoices = {0, -1};
  return s;
}

// Takes any callable, so functions with different arguments can share one page setup. The layout
// is built from s here, so settings have to be complete before the call.
template <typename Show>
std::string Print(const Settings& s, Show show) {
  RecordLayout layout = RecordLayout::From(s);
  std::ostringstream out;
  Page page{out, s, layout};
  show(page);
  return out.str();
}

// The field list offers "all", Name and Date but not the password field. The sort options are
// passed in ready-made because they depend on sortChoices, and the optional password box stands
// between the sort list and the hidden "act" item.
std::string SearchForm(const std::string& sortOptions, bool passwordBox = false) {
  return "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
         "Search for <INPUT TYPE=\"text\" NAME=\"keyword\">\n"
         "in <select name=\"search field\" size=\"1\">\n"
         "<option selected value=\"all\">all fields</option>\n"
         "<option value=\"Name\">Name</option>\n<option value=\"Date\">Date</option>\n"
         "</select>\nsorted by <select name=\"sort option\" size=\"1\">\n" +
         sortOptions + "</select>\n" +
         (passwordBox ? "Password: <INPUT TYPE=\"password\" NAME=\"password\" SIZE=10>\n" : "") +
         "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"search\">\n"
         "<INPUT TYPE=\"submit\" value=\"Search/Display\">\n"
         "</FORM><p><CENTER>\n<A HREF=\"http://example.org/\">[Go to the Club main page]</A>\n"
         "</CENTER>\n";
}

TEST(FileMessage, EveryCode) {
  // Codes 0, 2 and 3 send the reader to the webmaster. Code 1 reports a newly created file and
  // goes straight to the link.
  const std::pair<int, std::string> cases[] = {
      {0, "<H1><font color=\"#ff0000\">Database file cannot be opened</font></H1>\n" + kWebmaster +
              kMainLink},
      {1,
       "<H1><font color=\"#ff0000\">Database file does not exist yet...</font></H1><br>\n"
       "<H1><font color=\"#0000ff\">......Database created!</font></H1>\n" +
           kMainLink},
      {2,
       "<H1><font color=\"#ff0000\">Database file damaged (incorrect length). <p>Operation "
       "aborted.</font></H1>\n" +
           kWebmaster + kMainLink},
      {3, "<H1><font color=\"#ff0000\">Database default entry changed back to zero.</font></H1>\n" +
              kWebmaster + kMainLink},
      // Any other code: no heading, only the webmaster line and the link.
      {4, kWebmaster + kMainLink},
      {-1, kWebmaster + kMainLink},
  };
  for (const auto& [messageCode, expected] : cases) {
    const int code = messageCode;  // a lambda cannot capture a structured binding in C++20
    SCOPED_TRACE(code);
    EXPECT_EQ(Print(BaseSettings(), [&](Page& p) { ShowFileMessage(p, code); }), expected);
  }
}

TEST(SearchForm, FieldAndSortLists) {
  struct Case {
    std::vector<int16_t> sort;
    std::string options;
  };
  // The list is read from the front and stops at -1, or at a 0 in any place but the first. In 2,
  // 0, 1 the 0 comes second, so field 1 is not reached; in 0, 2, 1 it comes first and all three
  // are offered in that order. The first option printed is the selected one.
  const Case cases[] = {
      // The 0 ends the list: field 2 only.
      {{2, 0, 1, -1}, "<option selected value=\"Password\">Password</option>\n"},
      // Field 0 only ever as the first choice, which is preselected.
      {{0, 2, 1, -1},
       "<option selected value=\"Name\">Name</option>\n<option value=\"Password\">Password"
       "</option>\n<option value=\"Date\">Date</option>\n"},
      // No sort choice at all: field 0 is offered.
      {{-1}, "<option selected value=\"Name\">Name</option>\n"},
  };
  for (const Case& c : cases) {
    Settings s = BaseSettings();
    // The copy below writes just as many entries as the case has, so clearing first keeps the rest
    // of the default list from staying behind it.
    s.sortChoices = {};
    std::copy(c.sort.begin(), c.sort.end(), s.sortChoices.begin());
    SCOPED_TRACE(c.options);
    EXPECT_EQ(Print(s, [](Page& p) { ShowSearchForm(p); }), SearchForm(c.options));
  }

  // The password box only with a search password.
  Settings s = BaseSettings();
  // A change password alone does not bring the box. Both settings keep PasswordsOn, so the
  // difference comes from which password is set.
  s.flags = PasswordsOn | ChangePasswordSet;
  EXPECT_EQ(Print(s, [](Page& p) { ShowSearchForm(p); }),
            SearchForm("<option selected value=\"Name\">Name</option>\n"));
  s.flags = PasswordsOn | SearchPasswordSet;
  EXPECT_EQ(Print(s, [](Page& p) { ShowSearchForm(p); }),
            SearchForm("<option selected value=\"Name\">Name</option>\n", true));
}

TEST(RequiredPage, EntryFormForAddAndChangeSearchFormOtherwise) {
  const std::string heading =
      "<H1><font color=\"#0000ff\"> Name Required!</H1>\n"
      "<H2>Sorry, but a Name is required for the requested operation.</font></H2>\n<HR>\n";
  // The form is refilled from these posted values, with one exception: the Date text "posted" must
  // not show up, because the stamp is taken from the time passed in.
  FormPairs pairs{};
  pairs[0] = {"Name", "Ann \"A\""};
  pairs[1] = {"Date", "posted"};
  pairs[2] = {"act", "newinfo"};
  std::tm now{};
  // A std::tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
  now.tm_year = 124;
  now.tm_mon = 0;
  now.tm_mday = 5;
  // Builds the body for Add and Change, which differ in the act value and the button. The posted
  // name appears twice, in the entry form and in the delete form, escaped both times. No field is
  // required in these settings, so there is no note and no star.
  auto entryForm = [](const std::string& act, const std::string& button) {
    // The values just sent, the time of the request in the time stamp.
    return "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n<PRE>\n"
           "  Name: <INPUT TYPE=\"text\" NAME=\"Name\" SIZE=5 value=\"Ann &quot;A&quot;\">  <br>"
           "  Date: <INPUT TYPE=\"text\" NAME=\"Date\" SIZE=10 value=\"01/05/2024\">  <br>"
           "</PRE>\n<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"" +
           act + "\">\n<INPUT TYPE=\"submit\" value=\"" + button +
           "\">\n</FORM><hr>\n"
           "<H3>Delete the following entry:</H3><P>"
           "<H5>Entry profile will be displayed after the deletion for reversal of the action, "
           "if so intended.</H5><P>"
           "<FORM ACTION=\"/cgi-bin/dir.cgi\" METHOD=\"POST\">\n"
           "<INPUT TYPE=\"text\" NAME=\"name\", value=\"Ann &quot;A&quot;\">\n"
           "<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"delete\">\n"
           "<INPUT TYPE=\"submit\" VALUE=\"Delete the Entry\">\n</form><p>\n<HR><P>\n" +
           SearchForm("<option selected value=\"Name\">Name</option>\n");
  };
  const std::string search = SearchForm("<option selected value=\"Name\">Name</option>\n");
  // The three modes that do not edit an entry get the bare search form, with none of the posted
  // values in it.
  const std::pair<RequestMode, std::string> cases[] = {
      {RequestMode::Add, entryForm("add", "Add an Entry")},
      {RequestMode::Change, entryForm("newinfo", "Change Profile")},
      {RequestMode::Delete, search},
      {RequestMode::Profile, search},
      {RequestMode::Search, search},
  };
  for (const auto& [caseMode, body] : cases) {
    const RequestMode mode = caseMode;  // a lambda cannot capture a structured binding in C++20
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(Print(BaseSettings(), [&](Page& p) { ShowRequired(p, "Name", mode, pairs, now); }),
              heading + body);
  }

  // The password page names the last field.
  EXPECT_EQ(Print(BaseSettings(),
                  [&](Page& p) { ShowPasswordRequired(p, RequestMode::Delete, pairs, now); }),
            "<H1><font color=\"#0000ff\"> Password Required!</H1>\n"
            "<H2>Sorry, but a Password is required for the requested operation.</font></H2>\n"
            "<HR>\n" +
                search);
}

}  // namespace
}  // namespace webdir
