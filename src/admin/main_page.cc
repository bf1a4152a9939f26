// mainpage: a main page for the site, with the forms the program has no
// page of its own for. The program reads a form's items by position, so
// each form here sends its items in the order the program's own forms send
// them: the search form keyword, search field, sort option, the password
// when a search password is set, then the action; the add form one item per
// field up to the time stamp, the password when passwords are on, then the
// action; the list of all entries a link, or with a search password a form
// that sends the password, then the action.
#include <ostream>

#include "admin/commands.h"
#include "admin/site.h"

namespace webdir::admin {
namespace {

// Texts from the settings stand in the page as they are written, as in the
// program's own pages (so a name sends what the program's forms send).
std::string Attribute(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string Text(std::string_view text) { return std::string(text); }

void PasswordLine(std::string& page, std::string_view id) {
  page += "<p><label for=\"" + std::string(id) +
          "\">Password</label>\n<input type=\"password\" name=\"password\" id=\"" +
          std::string(id) + "\" size=\"10\"></p>\n";
}

void SearchForm(std::string& page, const Settings& s) {
  const int n = s.FieldsInRange();
  page += "<h2>Search</h2>\n<form action=" + Attribute(s.scriptUrl) +
          " method=\"POST\" id=\"search\">\n"
          "<p><label for=\"search-keyword\">Search for</label>\n"
          "<input type=\"text\" name=\"keyword\" id=\"search-keyword\"></p>\n"
          "<p><label for=\"search-field\">in</label>\n"
          "<select name=\"search field\" id=\"search-field\">\n"
          "<option selected value=\"all\">all fields</option>\n";
  for (int j = 0; j <= TimeStampSlot(n); ++j) {
    const std::string& name = s.fieldNames[static_cast<size_t>(j)];
    page += "<option value=" + Attribute(name) + ">" + Text(name) + "</option>\n";
  }
  page +=
      "</select></p>\n<p><label for=\"search-sort\">sorted by</label>\n"
      "<select name=\"sort option\" id=\"search-sort\">\n";
  // The choices as the program's search form offers them: the first (the
  // name field when it names none), then each further one up to the first
  // that is no field or the name field.
  auto choice = [&](int k) { return SortChoiceName(s, s.sortChoices[static_cast<size_t>(k)]); };
  page += "<option selected value=" + Attribute(choice(0)) + ">" + Text(choice(0)) + "</option>\n";
  for (int k = 1; k < kMaxFields && s.sortChoices[static_cast<size_t>(k)] >= 1; ++k) {
    page += "<option value=" + Attribute(choice(k)) + ">" + Text(choice(k)) + "</option>\n";
  }
  page += "</select></p>\n";
  if (s.Has(SearchPasswordSet)) PasswordLine(page, "search-password");
  page +=
      "<input type=\"hidden\" name=\"act\" value=\"search\">\n"
      "<p><input type=\"submit\" value=\"Search\"></p>\n</form>\n";
}

void ListAll(std::string& page, const Settings& s) {
  if (!s.Has(SearchPasswordSet)) {
    page += "<p><a href=" + Attribute(s.scriptUrl + "?act=display") +
            " id=\"list-all\">List all entries</a></p>\n";
    return;
  }
  page += "<form action=" + Attribute(s.scriptUrl) + " method=\"POST\" id=\"list-all\">\n";
  PasswordLine(page, "list-password");
  page +=
      "<input type=\"hidden\" name=\"act\" value=\"display\">\n"
      "<p><input type=\"submit\" value=\"List all entries\"></p>\n</form>\n";
}

void AddForm(std::string& page, const Settings& s) {
  const int n = s.FieldsInRange();
  const int stamp = TimeStampSlot(n);
  bool anyRequired = false;
  for (int k = 0; k < stamp; ++k) anyRequired |= s.requiredFields[static_cast<size_t>(k)] != 0;
  page += "<h2>Add an entry</h2>\n";
  if (anyRequired) page += "<p>Fields marked <span class=\"required\">*</span> are required.</p>\n";
  page += "<form action=" + Attribute(s.scriptUrl) + " method=\"POST\" id=\"add\">\n";
  for (int k = 0; k < stamp; ++k) {
    const auto slot = static_cast<size_t>(k);
    const std::string& name = s.fieldNames[slot];
    const std::string id = "add-" + std::to_string(k + 1);
    const bool required = s.requiredFields[slot] != 0;
    page += "<p><label for=\"" + id + "\">";
    if (required) page += "<span class=\"required\">*</span>";
    page += Text(name) + "</label>\n";
    const std::string common =
        "name=" + Attribute(name) + " id=\"" + id + "\"" + (required ? " required" : "");
    switch (s.inputKinds[slot]) {
      case InputKind::Text:
        page += "<input type=\"text\" " + common + " size=\"" + std::to_string(s.inputSizes[slot]) +
                "\">";
        break;
      case InputKind::Textarea:
        page += "<textarea " + common + " rows=\"" + std::to_string(s.textareaRows[slot]) +
                "\" cols=\"" + std::to_string(s.textareaCols[slot]) + "\"></textarea>";
        break;
      case InputKind::Select: {
        page += "<select name=" + Attribute(name) + " id=\"" + id + "\">\n";
        const int count = std::min<int>(s.optionCounts[slot], kMaxOptions);
        for (int m = 0; m < count; ++m) {
          const std::string& option = s.selectOptions[slot][static_cast<size_t>(m)];
          // A new entry shows the last option, as the program's add form does.
          page += std::string("<option ") + (m == count - 1 ? "selected " : "") +
                  "value=" + Attribute(option) + ">" + Text(option) + "</option>\n";
        }
        page += "</select>";
        break;
      }
    }
    page += "</p>\n";
  }
  if (stamp >= 0) {
    // The program sets the time stamp itself.
    page += "<input type=\"hidden\" name=" + Attribute(s.fieldNames[static_cast<size_t>(stamp)]) +
            " value=\"\">\n";
  }
  if (s.Has(PasswordsOn)) PasswordLine(page, "add-password");
  page +=
      "<input type=\"hidden\" name=\"act\" value=\"add\">\n"
      "<p><input type=\"submit\" value=\"Add an Entry\"></p>\n</form>\n";
}

}  // namespace

int MainPage(const Context& context, const MainPageOptions& options) {
  std::optional<Site> site = LoadUsableSite(options.settings, context.console.err);
  if (!site) return kFailed;
  const Settings& s = site->settings;
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      Text(s.siteName) +
      "</title>\n"
      "<style>.required { color: #ff00ff; } label { display: inline-block; min-width: 8em; }"
      "</style>\n"
      "<!--\n"
      "  Made by webdir-admin mainpage.\n"
      "  The program reads a form's items by their position, not by their names:\n"
      "  keep the inputs of each form in the order they stand here when you change\n"
      "  the page, and make the page anew when you change the fields.\n"
      "-->\n</head>\n<body>\n<h1>" +
      Text(s.siteName) + "</h1>\n";
  SearchForm(page, s);
  ListAll(page, s);
  AddForm(page, s);
  page += "</body>\n</html>\n";
  context.console.out << page;
  context.console.out.flush();
  return context.console.out ? kDone : kFailed;
}

}  // namespace webdir::admin
