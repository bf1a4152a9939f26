// theme = modern through the built program: every kind of page is HTML5 by
// the structural rules (doctype, lang, viewport, no layout tags, a label per
// control, headings in order), its forms post exactly the items of the
// classic page's forms, a request leaves the same record bytes and exit
// status under both themes; the refusals of bad option values; pages of
// results (page-size) that keep the query and never put a password in a URL.
// Under each option of the open web (spam-guard, rate-limit, moderation,
// email-display) the same again: the same items, statuses and record bytes
// as the classic pages, and the option's own pages drawn by the theme.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "store/form_token.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

constexpr std::array<size_t, 7> kWidths = {40, 40, 40, 20, 100, 20, 10};
constexpr char kNow[] = "2026-04-02 08:00";
constexpr long kNowEpoch = 1775116800;  // kNow in UTC, the tests' time zone

std::string Line(const std::vector<std::string>& fields) { return RecordLine(kWidths, fields); }
std::string HeaderLine() { return Line({"0\x01", "0", "0", "0", "0", "04/01/2026", "0"}); }

SettingsFile Site(const SettingsPasswords& passwords = {}) {
  SettingsFile s;
  s.passwords = passwords;
  s.fields = {{"Name", 40, true}, {"E-mail", 40}, {"Homepage", 40}, {"City", 20},
              {"Comment", 100},   {"Date", 20},   {"Password", 10}};
  s.dateFormat = 1;
  s.sort = {"Name", "City"};
  s.table = {"Name", "E-mail", "Homepage", "City", "Comment"};
  s.spans = {2, 1, 1, 0, 1, 2};
  s.inputs = {InputLine::Box("name", 30),
              InputLine::Box("email", 30),
              InputLine::Box("home", 30),
              InputLine::Menu("city", 10, {"Athens", "Beijing", "Zürich"}),
              InputLine::Area("comment", 3, 40),
              InputLine::Box("date", 12),
              InputLine::Box("password", 10)};
  return s;
}

std::string Modern(const SettingsFile& s, const std::string& more = "") {
  return s.Text() + "[Options]\ntheme = modern\n" + more;
}

const std::vector<std::vector<std::string>> kPeople = {
    {"Müller Hans", "hans@example.de", "example.de/hans", "Zürich", "Grüezi", "03/30/2026", "h1"},
    {"Ελένη", "eleni@example.gr", "", "Athens", "καλημέρα\x02δεύτερη", "03/31/2026", "e1"},
    {"李中文", "", "https://li.example.cn/a-very-long-path", "Beijing", "中文", "03/31/2026", "l1"},
    {"José", "jose@example.es", "", "Athens", "", "04/01/2026", "j1"},
};

std::string Records(const std::vector<std::vector<std::string>>& people) {
  std::string records = HeaderLine();
  for (const auto& p : people) records += Line(p);
  return records;
}

CgiResult RunSite(const std::string& settings, const std::string& records,
                  const CgiRequest& request) {
  Installation installation(settings);
  if (!records.empty()) installation.WriteRecords(records);
  return installation.RunFixedClock(kNow, request);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Undoes the page's escapes of the texts a browser would send.
std::string Unescaped(std::string text) {
  const std::vector<std::pair<std::string, std::string>> refs = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [ref, byte] : refs) {
    for (size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at + 1)) {
      text.replace(at, ref.size(), byte);
    }
  }
  return text;
}

// A tag's attribute, read as a browser does in either theme's spelling
// (upper or lower case names, the classic pages' stray commas); empty when
// absent.
std::string Attr(const std::string& tag, const std::string& name) {
  const std::regex attribute("[\\s,]" + name + "\\s*=\\s*\"([^\"]*)\"", std::regex::icase);
  std::smatch m;
  return std::regex_search(tag, m, attribute) ? Unescaped(m[1].str()) : "";
}
bool HasFlag(const std::string& tag, const std::string& name) {
  return std::regex_search(tag, std::regex("\\s" + name + "[\\s>]", std::regex::icase));
}

struct SentItem {
  std::string name, value;
  bool operator==(const SentItem&) const = default;
};
struct ParsedForm {
  std::string action, method;
  std::vector<SentItem> items;  // what the browser posts, in order
  bool operator==(const ParsedForm&) const = default;
};

// The forms of a page and the items each posts unchanged: text and password
// boxes, hidden items, each list's chosen option (else its first) and text
// areas, in document order. A submit button without a name sends nothing.
std::vector<ParsedForm> FormsOf(const std::string& page) {
  std::vector<ParsedForm> forms;
  const std::regex formRe("<form([^>]*)>([\\s\\S]*?)</form>", std::regex::icase);
  const std::regex controlRe(
      "<(input|select|textarea)([^>]*)>([\\s\\S]*?)(?=<input|<select|<textarea|$)",
      std::regex::icase);
  for (auto f = std::sregex_iterator(page.begin(), page.end(), formRe); f != std::sregex_iterator();
       ++f) {
    ParsedForm form{Attr((*f)[1].str(), "action"), Lower(Attr((*f)[1].str(), "method")), {}};
    const std::string body = (*f)[2].str();
    for (auto c = std::sregex_iterator(body.begin(), body.end(), controlRe);
         c != std::sregex_iterator(); ++c) {
      const std::string kind = Lower((*c)[1].str());
      const std::string tag = " " + (*c)[2].str() + " ";
      const std::string after = (*c)[3].str();
      const std::string name = Attr(tag, "name");
      if (name.empty()) continue;
      if (kind == "input") {
        form.items.push_back({name, Attr(tag, "value")});
      } else if (kind == "textarea") {
        form.items.push_back({name, Unescaped(after.substr(0, Lower(after).find("</textarea")))});
      } else {
        const std::regex optionRe("<option([^>]*)>", std::regex::icase);
        std::string chosen;
        bool first = true;
        for (auto o = std::sregex_iterator(after.begin(), after.end(), optionRe);
             o != std::sregex_iterator(); ++o) {
          const std::string option = " " + (*o)[1].str() + " ";
          if (first || HasFlag(option, "selected")) chosen = Attr(option, "value");
          if (HasFlag(option, "selected")) break;
          first = false;
        }
        form.items.push_back({name, chosen});
      }
    }
    forms.push_back(std::move(form));
  }
  return forms;
}

std::string Describe(const std::vector<ParsedForm>& forms) {
  std::string text;
  for (const ParsedForm& f : forms) {
    text += f.method + " " + f.action + ":";
    for (const SentItem& item : f.items) text += " [" + item.name + "=" + item.value + "]";
    text += "\n";
  }
  return text;
}

// The rules every modern page keeps; each broken rule is one failure.
void ExpectModernPage(const CgiResult& result) {
  const std::string& page = result.page;
  const size_t body = page.find("\n\n");
  ASSERT_NE(body, std::string::npos);
  const std::string html = page.substr(body + 2);
  EXPECT_EQ(
      html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0U)
      << html.substr(0, 200);
  EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(html, std::regex("<title>[^<]+</title>")));
  const std::string lower = Lower(html);
  for (const char* banned : {"<font", "<center", "bgcolor", "<pre", "<br>"}) {
    EXPECT_EQ(lower.find(banned), std::string::npos) << banned;
  }
  // A label for every control but hidden items.
  const std::regex controlRe("<(input|select|textarea)([^>]*)>");
  for (auto c = std::sregex_iterator(html.begin(), html.end(), controlRe);
       c != std::sregex_iterator(); ++c) {
    const std::string tag = " " + (*c)[2].str();
    if (Attr(tag, "type") == "hidden") continue;
    const std::string id = Attr(tag, "id");
    EXPECT_FALSE(id.empty()) << (*c)[0].str();
    EXPECT_NE(html.find("<label for=\"" + id + "\">"), std::string::npos) << (*c)[0].str();
  }
  // One h1, and no heading more than one level below the one before it.
  int last = 0;
  int h1 = 0;
  const std::regex headingRe("<h([1-6])[ >]");
  for (auto h = std::sregex_iterator(html.begin(), html.end(), headingRe);
       h != std::sregex_iterator(); ++h) {
    const int level = std::stoi((*h)[1].str());
    h1 += level == 1 ? 1 : 0;
    EXPECT_LE(level, last + 1) << "an h" << level << " after an h" << last;
    last = level;
  }
  EXPECT_EQ(h1, 1);
}

std::string HeaderOf(const CgiResult& result) {
  return result.page.substr(0, result.page.find("\n\n"));
}

struct PageKind {
  std::string what;
  std::string records;  // "" for no record file: the first visit
  CgiRequest request;
  std::string shows;            // a text the modern page shows
  bool searchFormOnly = false;  // the modern page leaves out the classic name forms
};

std::vector<PageKind> PageKinds() {
  const std::string people = Records(kPeople);
  const std::string empty = HeaderLine();
  const std::string add =
      "Name=" + FormEncode("Zoë Ünal") +
      "&E-mail=zoe%40example.org&Homepage=zoe.example.org&City=Athens&Comment=hi&Date=&"
      "password=&act=add";
  return {
      {"list of all", people, CgiRequest::Get("act=display"), "Everyone"},
      {"search, several", people,
       CgiRequest::Post("keyword=example&search+field=all&sort+option=City&act=search"),
       "Entries found"},
      {"search, one", people,
       CgiRequest::Post("keyword=Ελένη&search+field=Name&sort+option=Name&act=search"),
       "One entry matches"},
      {"search, none", people,
       CgiRequest::Post("keyword=nobody&search+field=all&sort+option=Name&act=search"),
       "No entry was found"},
      {"profile", people, CgiRequest::Get("keyword=" + FormEncode("Müller Hans") + "&act=profile"),
       "The entry you asked for"},
      {"profile not found", people, CgiRequest::Post("name=Nobody&act=profile"),
       "No entry was found"},
      {"profile without a name", people, CgiRequest::Post("name=&act=profile"), "Name is required"},
      {"add", people, CgiRequest::Post(add), "Your entry was added"},
      {"add of a namesake", people,
       CgiRequest::Post(
           "Name=Jos%C3%A9&E-mail=&Homepage=&City=Athens&Comment=&Date=&password=&act=add"),
       "got a number"},
      {"add without its required name", people,
       CgiRequest::Post("Name=&E-mail=&Homepage=&City=Athens&Comment=&Date=&password=&act=add"),
       "Some required fields are empty"},
      {"change", people,
       CgiRequest::Post("Name=Jos%C3%A9&E-mail=j%40x.es&Homepage=&City=Beijing&Comment=new&Date=&"
                        "password=&act=newinfo"),
       "\"José\" was changed"},
      {"change of an unknown name", people,
       CgiRequest::Post(
           "Name=Nobody&E-mail=&Homepage=&City=Beijing&Comment=&Date=&password=&act=newinfo"),
       "was not found"},
      {"delete", people, CgiRequest::Post("name=Jos%C3%A9&act=delete"), "Add this entry back"},
      {"delete of an unknown name", people, CgiRequest::Post("name=Nobody&act=delete"),
       "No entry was found"},
      {"empty directory", empty, CgiRequest::Get("act=display"), "The directory is empty", true},
      {"search in an empty directory", empty,
       CgiRequest::Post("keyword=x&search+field=all&sort+option=Name&act=search"),
       "The directory is empty", true},
      {"first visit", "", CgiRequest::Get("act=display"), "The directory is ready"},
      {"no input", people,
       [] {
         CgiRequest r;
         r.queryString = std::nullopt;
         return r;
       }(),
       "Nothing was asked"},
      {"an item cut to its width", people,
       CgiRequest::Post("name=" + std::string(60, 'x') + "&act=profile"), "was cut"},
  };
}

// Every kind of page: HTML5 by the rules, the same forms (items, values,
// order) as the classic page, the same CGI header, exit status and record
// bytes.
TEST(Modern, EveryPageKindKeepsTheRulesAndTheClassicForms) {
  for (const SettingsPasswords& passwords :
       {SettingsPasswords{}, SettingsPasswords{.on = "1", .search = "seek", .master = "boss"}}) {
    const SettingsFile site = Site(passwords);
    for (PageKind kind : PageKinds()) {
      const bool guarded = passwords.on == "1";
      SCOPED_TRACE(kind.what + (guarded ? " (guarded)" : ""));
      if (guarded && (kind.request.method == "POST" || kind.request.queryString)) {
        // The password goes where each form has its box: before the action.
        const bool post = kind.request.method == "POST";
        std::string& items = post ? kind.request.body : *kind.request.queryString;
        if (items.find("password=") != std::string::npos) {
          items.replace(items.find("password="), 9, "password=boss");
        } else if (items.starts_with("act=")) {
          items.insert(0, "password=seek&");
        } else {
          items.insert(items.rfind("&act="), "&password=seek");
        }
        if (post) kind.request.contentLength = std::to_string(items.size());
      }
      const CgiResult classic = RunSite(site.Text(), kind.records, kind.request);
      const CgiResult modern = RunSite(Modern(site), kind.records, kind.request);
      ExpectModernPage(modern);
      EXPECT_NE(modern.page.find(kind.shows), std::string::npos) << modern.page;
      std::vector<ParsedForm> classicForms = FormsOf(classic.page);
      if (kind.searchFormOnly) {
        // An empty directory offers no entry to open or delete.
        std::erase_if(classicForms, [](const ParsedForm& form) {
          return form.items.empty() || form.items.back().value != "search";
        });
      }
      EXPECT_EQ(Describe(FormsOf(modern.page)), Describe(classicForms));
      EXPECT_FALSE(FormsOf(classic.page).empty() && kind.what != "first visit");
      EXPECT_EQ(HeaderOf(modern), HeaderOf(classic));
      EXPECT_EQ(modern.status, classic.status);
      EXPECT_EQ(modern.records, classic.records);
    }
  }
}

// The texts the issue's visitors met: a wrong password says so and offers
// the form again; required fields say so in words and by `required`; rows
// are h-cards and schema.org Persons, linking their vCards when asked.
TEST(Modern, ClearTextsAndMarkedUpRows) {
  const SettingsFile guarded = Site({.on = "1", .search = "seek", .change = "edit"});
  const CgiResult wrong = RunSite(Modern(guarded), Records(kPeople),
                                  CgiRequest::Post("Name=Jos%C3%A9&E-mail=&Homepage=&City=Athens&"
                                                   "Comment=&Date=&password=nope&act=newinfo"));
  EXPECT_NE(wrong.page.find("The password was wrong"), std::string::npos) << wrong.page;
  EXPECT_EQ(wrong.page.find("Required!"), std::string::npos);
  ASSERT_FALSE(FormsOf(wrong.page).empty());
  EXPECT_EQ(FormsOf(wrong.page)[0].items.back().value, "newinfo");  // the change form again

  const CgiResult profile = RunSite(Modern(Site(), "vcard = on\n"), Records(kPeople),
                                    CgiRequest::Get("keyword=Jos%C3%A9&act=profile"));
  EXPECT_TRUE(std::regex_search(
      profile.page,
      std::regex("<label for=\"f1-1\">Name <span class=\"req\">\\(required\\)</span>"
                 "</label>\n<input type=\"text\" id=\"f1-1\" name=\"Name\" required")))
      << profile.page;
  EXPECT_NE(profile.page.find("?keyword=Jos%C3%A9&amp;act=vcard"), std::string::npos);

  const CgiResult list =
      RunSite(Modern(Site(), "vcard = on\n"), Records(kPeople), CgiRequest::Get("act=display"));
  for (const char* markup :
       {"<tr class=\"h-card\" itemscope itemtype=\"https://schema.org/Person\">",
        "class=\"p-name\"><span itemprop=\"name\">Ελένη</span>",
        "<a class=\"u-email\" itemprop=\"email\" href=\"mailto:hans@example.de\">",
        "<a class=\"u-url\" itemprop=\"url\" href=\"http://example.de/hans\">",
        "<td data-label=\"Comment\" class=\"text p-note\">καλημέρα\nδεύτερη</td>",
        "href=\"/cgi-bin/dir.cgi?keyword=%CE%95%CE%BB%CE%AD%CE%BD%CE%B7&amp;act=vcard\""}) {
    EXPECT_NE(list.page.find(markup), std::string::npos) << markup;
  }
}

// The values of the four options the modern theme reads, taken and refused.
TEST(Modern, OptionValuesAreCheckedWhenTheSettingsAreRead) {
  const std::string site = Site().Text();
  struct Taken {
    std::string option;
    std::string shows;
  };
  for (const Taken& c : std::vector<Taken>{
           {"language = pt-BR\n", "<html lang=\"pt-BR\">"},
           {"stylesheet = /css/site.css\n",
            "<link rel=\"stylesheet\" href=\"/css/site.css\">\n</head>"},
           {"stylesheet = https://example.org/a.css?v=2\n",
            "<link rel=\"stylesheet\" href=\"https://example.org/a.css?v=2\">"},
       }) {
    const CgiResult result = RunSite(site + "[Options]\ntheme = modern\n" + c.option,
                                     Records(kPeople), CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.page.find(c.shows), std::string::npos) << c.option;
    EXPECT_EQ(result.page.find("<style>") == std::string::npos, c.option.starts_with("stylesheet"))
        << c.option;
  }
  const std::vector<std::string> refused = {
      "theme = fancy",
      "theme = Modern",
      "theme =",
      "language = en us",
      "language = e<n",
      "language = -en",
      "language = " + std::string(36, 'a'),
      "language =",
      "stylesheet = site.css",
      "stylesheet = javascript:alert(1)",
      "stylesheet = //evil.example/x.css",
      "stylesheet = /a b.css",
      "stylesheet = /a\"b.css",
      "stylesheet = /a'b.css",
      "stylesheet = /a>b.css",
      "page-size = -1",
      "page-size = 100001",
      "page-size = 5x",
      "page-size =",
      "page-size = 1e3",
  };
  for (const std::string& option : refused) {
    SCOPED_TRACE(option);
    const CgiResult result = RunSite(site + "[Options]\ntheme = modern\n" + option + "\n",
                                     Records(kPeople), CgiRequest::Get("act=display"));
    const std::string key = option.substr(0, option.find(' '));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.page.rfind("Status: 500 Internal Server Error\n", 0), 0U);
    EXPECT_NE(result.log.find("the option " + key + " takes"), std::string::npos) << result.log;
    EXPECT_EQ(result.records, Records(kPeople));
  }
  for (const char* taken : {"page-size = 0", "page-size = 100000", "language = x-klingon-2"}) {
    EXPECT_EQ(RunSite(site + "[Options]\n" + taken + "\n", Records(kPeople),
                      CgiRequest::Get("act=display"))
                  .status,
              0)
        << taken;
  }
}

// Pages of results: N at a time in the sort order asked for, links that send
// the query again, a page past the end, everything on one page with 0; the
// classic pages show everything and read the page item as any other.
TEST(Modern, PageSizeSplitsLongResultsAndKeepsTheQuery) {
  std::vector<std::vector<std::string>> many;
  const std::vector<std::string> cities = {"Zürich", "Athens", "Beijing"};
  for (int k = 1; k <= 7; ++k) {
    many.push_back({"P" + std::to_string(k), "p" + std::to_string(k) + "@example.org", "",
                    cities[static_cast<size_t>(k % 3)], "", "04/01/2026", ""});
  }
  const std::string records = Records(many);
  const std::string search = "keyword=example&search+field=all&sort+option=City&act=search";
  auto names = [](const std::string& page) {
    std::string shown;
    const std::regex nameRe("itemprop=\"name\">([^<]*)<");
    for (auto m = std::sregex_iterator(page.begin(), page.end(), nameRe);
         m != std::sregex_iterator(); ++m) {
      shown += (*m)[1].str() + " ";
    }
    return shown;
  };
  const std::string modern = Modern(Site(), "page-size = 3\n");
  struct Case {
    std::string query;
    std::string names;
    std::vector<std::string> shows;
  };
  const std::string again =
      "?keyword=example&amp;search+field=all&amp;sort+option=City&amp;act=search&amp;page=";
  const std::vector<Case> cases = {
      {"act=display",
       "P1 P2 P3 ",
       {"Entries 1 to 3 of 7.", "Page 1 of 3", "?act=display&amp;page=2\">Next page"}},
      {"act=display&page=2",
       "P4 P5 P6 ",
       {"?act=display&amp;page=1\">Previous", "?act=display&amp;page=3\">Next"}},
      {"page=3&act=display", "P7 ", {"Entries 7 to 7 of 7.", "Page 3 of 3"}},
      {"act=display&page=4",
       "",
       {"No such page of results", "?act=display&amp;page=3\">Last page"}},
      // Athens: P1 P4 P7, Beijing: P2 P5, Zürich: P3 P6.
      {search, "P1 P4 P7 ", {again + "2\">Next page"}},
      {search + "&page=2", "P2 P5 P3 ", {again + "1\">Previous page", again + "3\">Next page"}},
      {search + "&page=3", "P6 ", {"Page 3 of 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const CgiResult result = RunSite(modern, records, CgiRequest::Get(c.query));
    ExpectModernPage(result);
    EXPECT_EQ(names(result.page), c.names);
    for (const std::string& text : c.shows) {
      EXPECT_NE(result.page.find(text), std::string::npos) << text << "\n" << result.page;
    }
  }
  EXPECT_EQ(
      names(
          RunSite(Modern(Site(), "page-size = 0\n"), records, CgiRequest::Get("act=display")).page),
      "P1 P2 P3 P4 P5 P6 P7 ");
  EXPECT_EQ(names(RunSite(Modern(Site()), records, CgiRequest::Get("act=display")).page),
            "P1 P2 P3 P4 P5 P6 P7 ");  // 50 by default

  // Classic: the option changes nothing, and the item is an item like any.
  for (const char* query : {"act=display", "act=display&page=2", "page=2&act=display"}) {
    EXPECT_EQ(
        RunSite(Site().Text() + "[Options]\npage-size = 3\n", records, CgiRequest::Get(query)).page,
        RunSite(Site().Text(), records, CgiRequest::Get(query)).page)
        << query;
  }
}

// With a search password the other pages are asked for by small forms
// that post it: no href holds it, and the form's items bring page 2.
TEST(Modern, PagesUnderASearchPasswordAreFormsThatKeepItOutOfURLs) {
  std::vector<std::vector<std::string>> many;
  for (int k = 1; k <= 5; ++k) {
    many.push_back({"P" + std::to_string(k), "", "", "Athens", "", "04/01/2026", ""});
  }
  const std::string settings =
      Modern(Site({.on = "1", .search = "sekrit", .master = "boss"}), "page-size = 2\n");
  for (const std::string& first :
       {std::string("password=sekrit&act=display"),
        std::string(
            "keyword=Athens&search+field=all&sort+option=Name&password=sekrit&act=search")}) {
    SCOPED_TRACE(first);
    const CgiResult page1 = RunSite(settings, Records(many), CgiRequest::Post(first));
    ExpectModernPage(page1);
    const std::regex hrefRe("href=\"([^\"]*)\"");
    for (auto h = std::sregex_iterator(page1.page.begin(), page1.page.end(), hrefRe);
         h != std::sregex_iterator(); ++h) {
      EXPECT_EQ((*h)[1].str().find("sekrit"), std::string::npos) << (*h)[0].str();
    }
    // The next-page form: the request's items again, then page=2.
    ParsedForm next;
    for (const ParsedForm& form : FormsOf(page1.page)) {
      if (!form.items.empty() && form.items.back().name == "page") next = form;
    }
    ASSERT_FALSE(next.items.empty()) << page1.page;
    std::string body;
    for (const SentItem& item : next.items) {
      body += (body.empty() ? "" : "&") + FormEncode(item.name) + "=" + FormEncode(item.value);
    }
    EXPECT_EQ(body, first + "&page=2");
    const CgiResult page2 = RunSite(settings, Records(many), CgiRequest::Post(body));
    EXPECT_NE(page2.page.find("Entries 3 to 4 of 5."), std::string::npos) << page2.page;
    EXPECT_NE(page2.page.find("itemprop=\"name\">P3<"), std::string::npos);
  }
}

}  // namespace
}  // namespace webdir::testing

namespace webdir::testing {
namespace {

// One site key for both themes' runs, so that the same request on the same
// clock gets the same tokens under either.
SiteKey FixedKey() {
  SiteKey key{};
  for (size_t k = 0; k < key.size(); ++k) key[k] = static_cast<unsigned char>(7 * k + 1);
  return key;
}

struct OptionRun {
  CgiResult result;
  std::string pending;  // the entries waiting for approval ("" when none)
};

void WriteFixedKey(const Installation& installation) {
  const std::string keyPath = installation.Root() + "/data/.records.dat.key";
  const SiteKey key = FixedKey();
  WriteFile(keyPath, std::string(key.begin(), key.end()));
  ::chmod(keyPath.c_str(), 0600);
}

OptionRun RunWithKey(const std::string& settings, const std::string& records,
                     const CgiRequest& request) {
  Installation installation(settings);
  if (!records.empty()) installation.WriteRecords(records);
  WriteFixedKey(installation);
  OptionRun run{installation.RunFixedClock(kNow, request), ""};
  const std::string pending = installation.Root() + "/data/.records.dat.pending";
  struct stat info {};
  if (::stat(pending.c_str(), &info) == 0) run.pending = ReadFile(pending);
  return run;
}

// The action word a request's items end with ("" when none).
std::string ActionOf(const CgiRequest& request) {
  const std::string items =
      request.method == "POST" ? request.body : request.queryString.value_or("");
  const size_t at = items.rfind("act=");
  return at == std::string::npos ? "" : items.substr(at + 4, items.find('&', at) - at - 4);
}

bool Writes(const std::string& action) {
  return action == "add" || action == "newinfo" || action == "delete";
}

// `request` with the guard items a browser sends with a form of `kind` that
// was served a minute ago.
CgiRequest WithToken(CgiRequest request, const std::string& kind) {
  request.body = "wd-token=" + FormEncode(IssueToken(FixedKey(), kind, kNowEpoch - 60)) + "&" +
                 request.body + "&wd-homepage=";
  request.contentLength = std::to_string(request.body.size());
  return request;
}

const std::vector<std::pair<std::string, std::string>>& OpenWebOptions() {
  static const std::vector<std::pair<std::string, std::string>> options = {
      {"spam-guard", "spam-guard = on\nspam-min-seconds = 1\n"},
      {"rate-limit", "rate-limit = 50/hour\n"},
      {"moderation", "moderation = on\n"},
      {"email-display hidden", "email-display = hidden\n"},
      {"email-display contact", "email-display = contact\n"},
      {"all of them",
       "spam-guard = on\nrate-limit = 50/hour\nmoderation = on\n"
       "email-display = contact\nvcard = on\n"},
  };
  return options;
}

// Under each option, every page kind (and under spam-guard each write with
// a valid token and without one): the modern page keeps the rules and
// posts the classic page's items, tokens and trap included; the header,
// the exit status, the record file and the entries waiting for approval
// are those of the classic run. Every modern form that writes carries the
// guard's two items when the guard is on.
TEST(ModernOptions, EveryOptionKeepsTheClassicItemsStatusesAndRecords) {
  const SettingsFile site = Site();
  int runs = 0;
  for (const auto& [what, options] : OpenWebOptions()) {
    const bool guard = options.find("spam-guard = on") != std::string::npos;
    std::vector<PageKind> kinds = PageKinds();
    if (options.find("email-display = contact") != std::string::npos) {
      kinds.push_back({"contact form", Records(kPeople),
                       CgiRequest::Get("keyword=" + FormEncode("Müller Hans") + "&act=contact"),
                       "Send a message to"});
    }
    for (const PageKind& base : kinds) {
      const std::string action = ActionOf(base.request);
      std::vector<std::pair<std::string, CgiRequest>> requests = {{"", base.request}};
      if (guard && Writes(action))
        requests.push_back({" with a token", WithToken(base.request, action)});
      for (const auto& [how, request] : requests) {
        SCOPED_TRACE(what + ": " + base.what + how);
        const OptionRun classic =
            RunWithKey(site.Text() + "[Options]\n" + options, base.records, request);
        const OptionRun modern = RunWithKey(Modern(site, options), base.records, request);
        ++runs;
        ExpectModernPage(modern.result);
        std::vector<ParsedForm> classicForms = FormsOf(classic.result.page);
        if (base.searchFormOnly) {
          std::erase_if(classicForms, [](const ParsedForm& form) {
            return form.items.empty() || form.items.back().value != "search";
          });
        }
        const std::vector<ParsedForm> modernForms = FormsOf(modern.result.page);
        EXPECT_EQ(Describe(modernForms), Describe(classicForms));
        EXPECT_EQ(HeaderOf(modern.result), HeaderOf(classic.result));
        EXPECT_EQ(modern.result.status, classic.result.status);
        EXPECT_EQ(modern.result.records, classic.result.records);
        EXPECT_EQ(modern.pending, classic.pending);
        for (const ParsedForm& form : modernForms) {
          const std::string last = form.items.empty() ? "" : form.items.back().value;
          const bool writes = Writes(last) || last == "contact";
          int guardItems = 0;
          for (const SentItem& item : form.items) {
            guardItems += item.name == "wd-token" || item.name == "wd-homepage" ? 1 : 0;
          }
          EXPECT_EQ(guardItems, guard && writes ? 2 : 0) << Describe({form});
        }
      }
    }
  }
  std::printf("%d requests under the open web's options, each under both themes\n", runs);
}

std::string TrapTag(const std::string& page) {
  std::smatch m;
  return std::regex_search(page, m, std::regex("<input[^>]*name=\"wd-homepage\"[^>]*>"))
             ? m[0].str()
             : "";
}

// The spam guard's pages under modern: act=new with a token of each form's
// kind, the trap box out of sight with a label of its own; a write without
// a token comes back as its form, filled, with a fresh token, status 400;
// the site-key page; the rate limit's 429 with Retry-After.
TEST(ModernOptions, GuardPagesAreModernPages) {
  const std::string settings = Modern(Site(), "spam-guard = on\nrate-limit = 1/hour\n");
  const OptionRun fresh = RunWithKey(settings, Records(kPeople), CgiRequest::Get("act=new"));
  ExpectModernPage(fresh.result);
  const std::regex tokenRe("name=\"wd-token\" value=\"([^\"]+)\"");
  std::vector<std::string> tokens;
  for (auto m = std::sregex_iterator(fresh.result.page.begin(), fresh.result.page.end(), tokenRe);
       m != std::sregex_iterator(); ++m) {
    tokens.push_back((*m)[1].str());
  }
  ASSERT_EQ(tokens.size(), 2U) << fresh.result.page;  // the add form and the delete form
  EXPECT_EQ(CheckToken(FixedKey(), tokens[0], "add", kNowEpoch, 0, 0), TokenVerdict::Valid);
  EXPECT_EQ(CheckToken(FixedKey(), tokens[1], "delete", kNowEpoch, 0, 0), TokenVerdict::Valid);
  const std::string trap = TrapTag(fresh.result.page);
  for (const char* part :
       {"type=\"text\"", "autocomplete=\"off\"", "tabindex=\"-1\"", "value=\"\""}) {
    EXPECT_NE(trap.find(part), std::string::npos) << trap;
  }
  EXPECT_NE(fresh.result.page.find("<div style=\"position:absolute;left:-10000px;"),
            std::string::npos);
  EXPECT_NE(fresh.result.page.find(">Leave this box empty (it is for catching robots):</label>"),
            std::string::npos);

  Installation installation(settings);
  installation.WriteRecords(Records(kPeople));
  WriteFixedKey(installation);
  const std::string add =
      "Name=" + FormEncode("Zoë Ünal") +
      "&E-mail=zoe%40example.org&Homepage=&City=Beijing&Comment=" + FormEncode("中文 ok") +
      "&Date=&password=&act=add";
  CgiRequest first = CgiRequest::Post(add);
  first.extraEnv["REMOTE_ADDR"] = "203.0.113.5";
  const CgiResult refused = installation.RunFixedClock(kNow, first);
  ExpectModernPage(refused);
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.page.rfind("Status: 400 Bad Request\n", 0), 0U) << refused.page;
  EXPECT_EQ(refused.records, Records(kPeople));
  const size_t notice = refused.page.find("<h2>Please check your entry and send it again.</h2>");
  ASSERT_NE(notice, std::string::npos) << refused.page;
  EXPECT_LT(notice, refused.page.find("<form"));
  const std::vector<ParsedForm> again = FormsOf(refused.page);
  ASSERT_FALSE(again.empty());
  const std::vector<SentItem> sent = {
      {"Name", "Zoë Ünal"}, {"City", "Beijing"}, {"Comment", "中文 ok"}, {"act", "add"}};
  for (const SentItem& item : sent) {
    EXPECT_NE(std::find(again[0].items.begin(), again[0].items.end(), item), again[0].items.end())
        << item.name << " in " << Describe(again);
  }
  // The form comes back with a token of the refusal's own time.
  const auto token = std::find_if(again[0].items.begin(), again[0].items.end(),
                                  [](const SentItem& item) { return item.name == "wd-token"; });
  ASSERT_NE(token, again[0].items.end());
  EXPECT_EQ(token->value, IssueToken(FixedKey(), "add", kNowEpoch));

  // The form sent again a minute later is taken; the next write from the
  // same network is over the limit.
  CgiRequest second =
      CgiRequest::Post("wd-token=" + FormEncode(token->value) + "&" + add + "&wd-homepage=");
  second.extraEnv["REMOTE_ADDR"] = "198.51.100.7";
  const CgiResult taken = installation.RunFixedClock("2026-04-02 08:01", second);
  EXPECT_NE(taken.page.find("Your entry was added"), std::string::npos) << taken.page;
  EXPECT_GT(taken.records.size(), Records(kPeople).size());
  second.extraEnv["REMOTE_ADDR"] = "198.51.100.99";
  const CgiResult limited = installation.RunFixedClock("2026-04-02 08:02", second);
  ExpectModernPage(limited);
  EXPECT_EQ(limited.status, 0);
  std::smatch retry;
  ASSERT_TRUE(std::regex_search(
      limited.page, retry, std::regex("^Status: 429 Too Many Requests\nRetry-After: (\\d+)\n")))
      << limited.page;
  const long minutes = (std::stol(retry[1].str()) + 59) / 60;
  EXPECT_GT(minutes, 50);
  EXPECT_NE(limited.page.find("Please come back in " + std::to_string(minutes) + " minutes."),
            std::string::npos)
      << limited.page;
  EXPECT_EQ(limited.records, taken.records);

  // A key that can be neither read nor made: a folder stands at its path.
  Installation broken(settings);
  broken.WriteRecords(Records(kPeople));
  std::filesystem::create_directories(broken.Root() + "/data/.records.dat.key");
  const CgiResult noKey = broken.RunFixedClock(kNow, CgiRequest::Get("act=new"));
  ExpectModernPage(noKey);
  EXPECT_EQ(noKey.page.rfind("Status: 500 Internal Server Error\n", 0), 0U) << noKey.page;
  EXPECT_NE(noKey.page.find("The directory's forms cannot be used now"), std::string::npos);
  EXPECT_EQ(noKey.page.substr(noKey.page.size() - 8), "</html>\n");
}

// Moderation's page, and the contact form's pages with a mail program that
// takes the message and one that fails, under modern.
TEST(ModernOptions, PendingAndContactPagesAreModernPages) {
  const OptionRun pending = RunWithKey(
      Modern(Site(), "moderation = on\n"), Records(kPeople),
      CgiRequest::Post("Name=" + FormEncode("Zoë Ünal") +
                       "&E-mail=&Homepage=&City=Athens&Comment=&Date=&password=&act=add"));
  ExpectModernPage(pending.result);
  EXPECT_NE(pending.result.page.find("It will appear once the directory's owner has approved it"),
            std::string::npos)
      << pending.result.page;
  EXPECT_EQ(pending.result.records, Records(kPeople));
  const std::string zoe = "Zoë Ünal";
  EXPECT_EQ(pending.pending.substr(0, zoe.size() + 1), zoe + "\x01");

  struct Case {
    std::string program;
    std::string shows;
  };
  for (const Case& c :
       {Case{"cat > /dev/null", "<h2>Your message to Müller Hans has been sent</h2>"},
        Case{"cat > /dev/null; exit 1", "<h2>Your message could not be sent</h2>"}}) {
    SCOPED_TRACE(c.program);
    Installation installation(Modern(Site(), "email-display = contact\nsendmail = @MAIL@\n"));
    installation.WriteRecords(Records(kPeople));
    const std::string program = installation.Root() + "/mail.sh";
    WriteFile(program, "#!/bin/sh\n" + c.program + "\n");
    ::chmod(program.c_str(), 0700);
    std::string text = ReadFile(installation.SettingsPath());
    text.replace(text.find("@MAIL@"), 6, program);
    installation.WriteSettings(text);
    const CgiResult form = installation.RunFixedClock(
        kNow, CgiRequest::Get("keyword=" + FormEncode("Müller Hans") + "&act=contact"));
    ExpectModernPage(form);
    EXPECT_NE(form.page.find("<h2>Send a message to Müller Hans</h2>"), std::string::npos)
        << form.page;
    EXPECT_EQ(form.page.find("hans@example.de"), std::string::npos);
    const CgiResult sent = installation.RunFixedClock(
        kNow, CgiRequest::Post("name=" + FormEncode("Müller Hans") +
                               "&reply=vic%40example.net&message=" + FormEncode("Grüße, 中文") +
                               "&act=contact"));
    ExpectModernPage(sent);
    EXPECT_NE(sent.page.find(c.shows), std::string::npos) << sent.page;
    const CgiResult empty = installation.RunFixedClock(
        kNow, CgiRequest::Post("name=" + FormEncode("Müller Hans") +
                               "&reply=vic%40example.net&message=&act=contact"));
    ExpectModernPage(empty);
    EXPECT_NE(empty.page.find("The reason: the message is empty."), std::string::npos)
        << empty.page;
    EXPECT_NE(empty.page.find("value=\"vic@example.net\""), std::string::npos);
  }
}

}  // namespace
}  // namespace webdir::testing
