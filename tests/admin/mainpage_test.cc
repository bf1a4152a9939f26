// webdir-admin mainpage: a complete UTF-8 page whose every input has a
// label, whose forms send their items in the order the program's own forms
// send them, and whose add and search forms, sent as a browser sends them,
// add an entry and find it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "tests/admin/admin_run.h"

namespace webdir::testing {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One control of a form as a browser reads it.
struct Control {
  std::string tag;  // input, select, textarea (small letters)
  std::map<std::string, std::string> attributes;
  std::string chosen;  // a select's selected option (else its last)

  std::string Get(const std::string& name) const {
    auto found = attributes.find(name);
    return found == attributes.end() ? "" : found->second;
  }
  bool Has(const std::string& name) const { return attributes.count(name) > 0; }
};

// A value as a browser reads it: the named references of & < > " decoded.
std::string Unescaped(std::string_view text) {
  std::string plain;
  for (size_t k = 0; k < text.size(); ++k) {
    bool decoded = false;
    for (const auto& [reference, byte] : {std::pair<std::string_view, char>{"&amp;", '&'},
                                          {"&lt;", '<'},
                                          {"&gt;", '>'},
                                          {"&quot;", '"'}}) {
      if (text.substr(k, reference.size()) == reference) {
        plain += byte;
        k += reference.size() - 1;
        decoded = true;
        break;
      }
    }
    if (!decoded) plain += text[k];
  }
  return plain;
}

// The attributes of the tag that starts at `at` ('<'), names in small
// letters; values quoted with " or ', or bare, read as a browser reads them.
std::map<std::string, std::string> Attributes(const std::string& page, size_t at, size_t* end) {
  std::map<std::string, std::string> attributes;
  size_t k = page.find_first_of(" \t\n>", at);
  while (k < page.size() && page[k] != '>') {
    while (k < page.size() && (std::isspace(static_cast<unsigned char>(page[k])) || page[k] == ','))
      ++k;
    if (k >= page.size() || page[k] == '>') break;
    const size_t nameStart = k;
    while (k < page.size() && page[k] != '=' && page[k] != '>' &&
           !std::isspace(static_cast<unsigned char>(page[k])))
      ++k;
    const std::string name = Lower(page.substr(nameStart, k - nameStart));
    std::string value;
    if (k < page.size() && page[k] == '=') {
      ++k;
      if (page[k] == '"' || page[k] == '\'') {
        const size_t close = page.find(page[k], k + 1);
        value = page.substr(k + 1, close - k - 1);
        k = close + 1;
      } else {
        const size_t stop = page.find_first_of(" \t\n>", k);
        value = page.substr(k, stop - k);
        k = stop;
      }
    }
    attributes[name] = Unescaped(value);
  }
  *end = k;
  return attributes;
}

// The controls of the form whose tag starts at `from`, in page order.
std::vector<Control> FormControls(const std::string& page, size_t from) {
  const std::string lower = Lower(page);
  const size_t close = lower.find("</form>", from);
  std::vector<Control> controls;
  size_t at = from;
  while ((at = lower.find('<', at + 1)) != std::string::npos && at < close) {
    for (const char* tag : {"input", "select", "textarea"}) {
      const std::string open = std::string("<") + tag;
      if (lower.compare(at, open.size(), open) != 0) continue;
      const char next = lower[at + open.size()];
      if (next != ' ' && next != '>' && next != '\n') continue;
      size_t end = 0;
      Control control{tag, Attributes(page, at, &end), ""};
      if (control.tag == "select") {
        const size_t selectEnd = lower.find("</select>", at);
        for (size_t option = lower.find("<option", at); option < selectEnd;
             option = lower.find("<option", option + 1)) {
          size_t optionEnd = 0;
          const auto attributes = Attributes(page, option, &optionEnd);
          if (control.chosen.empty() || attributes.count("selected") > 0) {
            control.chosen = attributes.count("value") > 0 ? attributes.at("value") : "";
            if (attributes.count("selected") > 0) break;
          }
        }
      }
      controls.push_back(control);
    }
  }
  return controls;
}

// The names a browser sends for these controls, in order (a submit button
// without a name sends nothing).
std::vector<std::string> SentNames(const std::vector<Control>& controls) {
  std::vector<std::string> names;
  for (const Control& control : controls) {
    if (control.Has("name")) names.push_back(control.Get("name"));
  }
  return names;
}

// The form of the page that holds `part`.
size_t FormHolding(const std::string& page, const std::string& part) {
  const size_t at = page.find(part);
  if (at == std::string::npos) return std::string::npos;
  const size_t lower = Lower(page).rfind("<form", at);
  return lower;
}

// An example's settings without their [Options] section.
std::string ClassicExample(const std::string& path) {
  const std::string text = ExampleSettings(path, "@RECORDS@");
  return text.substr(0, text.find("\n[Options]") + 1);
}

struct PageSite {
  std::string name;
  std::string settings;
  std::string searchPassword;  // "" when none
  std::string addPassword;     // sent in the add form's password box, when it has one
};

std::vector<PageSite> PageSites() {
  SettingsFile perEntry = MemberSite();
  perEntry.passwords.on = "1";
  perEntry.passwords.perEntry = true;
  return {
      // Without its [Options] section: the program's classic pages, whose
      // texts these tests read (the modern main page has a test of its own).
      {"the member example, classic", ClassicExample("examples/members/members.ini"), "", ""},
      {"the staff example", ExampleSettings("examples/guarded/staff.ini", "@RECORDS@"), "lookup",
       "joinus"},
      {"a built site", MemberSite().Text(), "", ""},
      {"per-entry passwords alone", perEntry.Text(), "", "mine"},
  };
}

class MainPage : public ::testing::TestWithParam<size_t> {};

TEST_P(MainPage, IsCompleteAndEveryInputHasALabel) {
  const PageSite site = PageSites()[GetParam()];
  SCOPED_TRACE(site.name);
  Installation installation(site.settings);
  const AdminResult result = RunAdmin({"mainpage", installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string& page = result.out;
  EXPECT_EQ(page.substr(0, 16), "<!DOCTYPE html>\n");
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_NE(page.find("</html>\n"), std::string::npos);
  size_t labelled = 0;
  for (size_t form = page.find("<form"); form != std::string::npos;
       form = page.find("<form", form + 1)) {
    for (const Control& control : FormControls(page, form)) {
      const std::string type = control.Get("type");
      if (type == "hidden" || type == "submit") continue;
      ASSERT_TRUE(control.Has("id")) << control.tag << " " << control.Get("name");
      EXPECT_NE(page.find("<label for=\"" + control.Get("id") + "\">"), std::string::npos)
          << control.Get("id");
      ++labelled;
    }
  }
  EXPECT_GE(labelled, 5U);
}

TEST_P(MainPage, FormsSendTheItemsOfTheProgramsFormsInTheirOrder) {
  const PageSite site = PageSites()[GetParam()];
  SCOPED_TRACE(site.name);
  Installation installation(site.settings);
  ASSERT_EQ(installation.Run(CgiRequest::Get("act=display")).status, 0);  // makes the record file
  const std::string page = RunAdmin({"mainpage", installation.SettingsPath()}).out;

  // The program's search form closes its list of all entries.
  Items display;
  if (!site.searchPassword.empty()) display.emplace_back("password", site.searchPassword);
  display.emplace_back("act", "display");
  const CgiResult listed = installation.Run(CgiRequest::Post(FormBody(display)));
  const size_t programSearch = FormHolding(listed.page, "NAME=\"keyword\"");
  ASSERT_NE(programSearch, std::string::npos) << listed.page;
  const size_t search = FormHolding(page, "id=\"search\"");
  ASSERT_NE(search, std::string::npos);
  EXPECT_EQ(SentNames(FormControls(page, search)),
            SentNames(FormControls(listed.page, programSearch)));

  // The program's add form comes back with an add that lacks its name.
  const CgiResult refused =
      installation.Run(CgiRequest::Post(FormBody({{"Name", ""},
                                                  {"x", ""},
                                                  {"x", ""},
                                                  {"x", ""},
                                                  {"x", ""},
                                                  {"x", ""},
                                                  {"password", site.addPassword},
                                                  {"act", "add"}})));
  const size_t programAdd = FormHolding(refused.page, "VALUE=\"add\"");
  ASSERT_NE(programAdd, std::string::npos) << refused.page;
  const size_t add = FormHolding(page, "id=\"add\"");
  ASSERT_NE(add, std::string::npos);
  EXPECT_EQ(SentNames(FormControls(page, add)), SentNames(FormControls(refused.page, programAdd)));

  // The list of all entries: a link, or a form that sends the password.
  if (site.searchPassword.empty()) {
    EXPECT_NE(page.find("<a href=\"" + std::string("/cgi-bin/")), std::string::npos);
    EXPECT_NE(page.find("?act=display\" id=\"list-all\">"), std::string::npos) << page;
  } else {
    const size_t all = FormHolding(page, "id=\"list-all\"");
    ASSERT_NE(all, std::string::npos);
    EXPECT_EQ(SentNames(FormControls(page, all)), (std::vector<std::string>{"password", "act"}));
  }
}

// What a browser sends for a form: each named control's value, the typed
// texts filled in by `typed` (by the control's name).
Items Sent(const std::vector<Control>& controls, const std::map<std::string, std::string>& typed) {
  Items items;
  for (const Control& control : controls) {
    if (!control.Has("name")) continue;
    const std::string name = control.Get("name");
    std::string value = control.tag == "select" ? control.chosen : control.Get("value");
    if (auto found = typed.find(name); found != typed.end() && control.Get("type") != "hidden") {
      value = found->second;
    }
    items.emplace_back(name, value);
  }
  return items;
}

TEST_P(MainPage, ItsAddFormAddsAndItsSearchFormFinds) {
  const PageSite site = PageSites()[GetParam()];
  SCOPED_TRACE(site.name);
  Installation installation(site.settings);
  ASSERT_EQ(installation.Run(CgiRequest::Get("act=display")).status, 0);  // makes the record file
  const std::string page = RunAdmin({"mainpage", installation.SettingsPath()}).out;
  const std::vector<Control> add = FormControls(page, FormHolding(page, "id=\"add\""));
  std::map<std::string, std::string> typed = {{"Name", "Zoe Zed"},
                                              {"E-mail", "zoe@example.org"},
                                              {"Comment", "two\r\nlines"},
                                              {"Notes", "two\r\nlines"},
                                              {"password", site.addPassword}};
  const CgiResult added = installation.Run(CgiRequest::Post(FormBody(Sent(add, typed))));
  ASSERT_EQ(added.status, 0) << added.page;
  EXPECT_NE(added.page.find("Your entry has been added!"), std::string::npos) << added.page;
  const std::vector<std::string> lines = RecordLines(added.records);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[1].substr(0, 8), "Zoe Zed\x01");
  EXPECT_NE(lines[1].find("two\x02lines\x01"), std::string::npos) << lines[1];
  // The drop-down sent its last option, as a new entry shows it.
  for (const Control& control : add) {
    if (control.tag == "select") {
      EXPECT_NE(lines[1].find(control.chosen + "\x01"), std::string::npos) << control.chosen;
    }
  }

  const std::vector<Control> search = FormControls(page, FormHolding(page, "id=\"search\""));
  const CgiResult found = installation.Run(CgiRequest::Post(
      FormBody(Sent(search, {{"keyword", "Zed"}, {"password", site.searchPassword}}))));
  EXPECT_NE(found.page.find("The following entry contains the info"), std::string::npos)
      << found.page;
}

INSTANTIATE_TEST_SUITE_P(Sites, MainPage, ::testing::Range<size_t>(0, PageSites().size()));

// Settings texts that are HTML stand in the page as text: the site name's
// tags are not tags, and a field name or list item with a quote or an
// ampersand is read back from its attribute whole, so the forms send the
// settings' texts as written.
TEST(MainPageOfHtmlTexts, EscapesEverySettingsTextAndSendsItAsWritten) {
  SettingsFile s = MemberSite();
  s.site = "<script>alert(1)</script> & Co";
  s.fields[3].name = "Plot \"A\"";
  s.sort = {"Name"};
  s.table = {"Name", "E-mail"};
  s.spans = {2, 1};
  s.inputs[3] = InputLine::Menu("c", 16, {"Squash & \"Butternut\"", "<b>Beans</b>"});
  Installation installation(s);
  const AdminResult result = RunAdmin({"mainpage", installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string& page = result.out;
  EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co</h1>"), std::string::npos)
      << page;
  const std::vector<Control> add = FormControls(page, FormHolding(page, "id=\"add\""));
  EXPECT_EQ(SentNames(add), (std::vector<std::string>{"Name", "E-mail", "Homepage", "Plot \"A\"",
                                                      "Comment", "Time Stamp", "act"}));
  const auto plot = std::find_if(add.begin(), add.end(),
                                 [](const Control& c) { return c.Get("name") == "Plot \"A\""; });
  ASSERT_NE(plot, add.end());
  EXPECT_EQ(plot->chosen, "<b>Beans</b>");  // the last option, as a new entry shows it
  EXPECT_NE(page.find("value=\"Squash &amp; &quot;Butternut&quot;\">Squash &amp; "
                      "&quot;Butternut&quot;</option>"),
            std::string::npos)
      << page;
}

// Under theme = modern the page is the modern pages' kin (their head, their
// stylesheet, a label for every control, the language option's lang), and
// each form sends exactly what the classic page's form sends: the same
// items with the same values in the same order, so an add from either page
// stores the same bytes.
TEST(MainPageOfTheModernTheme, LooksModernAndSendsWhatTheClassicPageSends) {
  SettingsFile guarded = MemberSite();
  guarded.passwords = {.on = "1", .search = "find", .add = "join", .master = "boss"};
  const std::string example = ExampleSettings("examples/members/members.ini", "@RECORDS@");
  struct Pair {
    std::string classic, modern, lang;
    bool passwords;
  };
  const std::vector<Pair> pairs = {
      {MemberSite().Text(), MemberSite().Text() + "[Options]\ntheme = modern\nlanguage = de\n",
       "de", false},
      {guarded.Text(), guarded.Text() + "[Options]\ntheme = modern\nlanguage = de\n", "de", true},
      {ClassicExample("examples/members/members.ini"), example, "en", false},
  };
  for (const Pair& pair : pairs) {
    const bool passwords = pair.passwords;
    SCOPED_TRACE(pair.modern.substr(pair.modern.size() - 40));
    Installation classic(pair.classic);
    Installation modern(pair.modern);
    const std::string classicPage = RunAdmin({"mainpage", classic.SettingsPath()}).out;
    const AdminResult result = RunAdmin({"mainpage", modern.SettingsPath()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string& page = result.out;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"" + pair.lang + "\">\n", 0), 0U) << page;
    EXPECT_NE(page.find("<style>*{box-sizing:border-box}"), std::string::npos);
    EXPECT_NE(page.find("Made by webdir-admin mainpage"), std::string::npos);
    EXPECT_NE(page.find("<label for=\"add-1\">Name <span class=\"req\">(required)</span>"),
              std::string::npos)
        << page;
    for (const char* id : {"id=\"search\"", "id=\"add\"", "id=\"list-all\""}) {
      SCOPED_TRACE(id);
      const size_t at = FormHolding(page, id);
      const size_t classicAt = FormHolding(classicPage, id);
      if (std::string(id) == "id=\"list-all\"" && !passwords) {
        EXPECT_NE(page.find("?act=display\" id=\"list-all\">"), std::string::npos);
        continue;
      }
      ASSERT_NE(at, std::string::npos) << page;
      ASSERT_NE(classicAt, std::string::npos);
      const std::vector<Control> controls = FormControls(page, at);
      EXPECT_EQ(Sent(controls, {}), Sent(FormControls(classicPage, classicAt), {}));
      for (const Control& control : controls) {
        if (control.Get("type") == "hidden") continue;
        EXPECT_NE(page.find("<label for=\"" + control.Get("id") + "\">"), std::string::npos)
            << control.Get("name");
      }
    }
    const std::map<std::string, std::string> typed = {
        {"Name", "Zoë Zed"}, {"E-mail", "zoe@example.org"}, {"password", "join"}};
    std::string records[2];
    for (int k = 0; k < 2; ++k) {
      const Installation& site = k == 0 ? classic : modern;
      const std::string& from = k == 0 ? classicPage : page;
      ASSERT_EQ(site.Run(CgiRequest::Get("act=display")).status, 0);  // makes the record file
      const Items sent = Sent(FormControls(from, FormHolding(from, "id=\"add\"")), typed);
      CgiRequest add = CgiRequest::Post(FormBody(sent));
      add.extraEnv["WEBDIR_TEST_NOW"] = "2026-04-02 08:00";
      const CgiResult added = site.Run(add, FixedClockProgramPath());
      EXPECT_EQ(added.status, 0) << added.page;
      records[k] = added.records;
    }
    EXPECT_EQ(records[0], records[1]);
    EXPECT_NE(records[1].find("Zo\xC3\xAB Zed\x01"), std::string::npos);
  }
}

}  // namespace
// Under spam-guard an add needs a token, which a static page cannot hold:
// the page links to the program's empty entry form in place of its add
// form, and that link serves the form with its token.
TEST(MainPageUnderSpamGuard, LinksToTheEntryFormInPlaceOfTheAddForm) {
  Installation installation(MemberSite().Text() + "[Options]\nspam-guard = on\n");
  ASSERT_EQ(installation.Run(CgiRequest::Get("act=display")).status, 0);  // makes the record file
  const AdminResult result = RunAdmin({"mainpage", installation.SettingsPath()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("<h2>Add an entry</h2>\n<p><a href=\"/cgi-bin/dir.cgi?act=new\" "
                            "id=\"add\">Add an entry</a></p>\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("value=\"add\""), std::string::npos) << result.out;
  const CgiResult form = installation.Run(CgiRequest::Get("act=new"));
  EXPECT_NE(form.page.find("name=\"wd-token\" value=\""), std::string::npos) << form.page;
  EXPECT_NE(form.page.find("<INPUT TYPE=\"hidden\" NAME=\"act\" VALUE=\"add\">"),
            std::string::npos);
}

}  // namespace webdir::testing
