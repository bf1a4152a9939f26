// mainpage: a main page for the site, with the forms the program has no
// page of its own for: the search form, the list of all entries (a link, or
// with a search password a form that sends it) and the add form (under
// spam-guard, a link to the program's empty entry form in its place). The
// program reads a form's items by position, so each form here walks the
// program's own schema of it (html/form_schema.h) and sends exactly its
// items in their order; only how an item looks is this page's own. Under
// theme = modern the page is drawn with the modern pages' own pieces
// (html/modern.h), so it looks like the program's pages.
#include <ostream>

#include "admin/commands.h"
#include "admin/site.h"
#include "html/escape.h"
#include "html/form_schema.h"
#include "html/modern.h"
#include "html/page.h"
#include "ops/operations.h"

namespace webdir::admin {
namespace {

// Texts from the settings are escaped (a '<' in the site name is text, a
// quote in a field name stays inside its attribute); the browser reads an
// escaped value back as written, so each item sends what the program's own
// forms send.
std::string Text(std::string_view text) { return EscapeHtml(text); }

// The start of an item's paragraph: its label, for the control `id`.
void LabelLine(std::string& page, std::string_view id, std::string_view label) {
  page.append("<p><label for=\"").append(id).append("\">").append(Text(label)).append("</label>\n");
}

void PasswordLine(std::string& page, const FormItem& item, std::string_view id) {
  page += "<p><label for=\"" + std::string(id) + "\">" + Text(item.label) +
          "</label>\n<input type=\"password\" name=" + QuotedAttribute(item.name) + " id=\"" +
          std::string(id) + "\" size=\"10\"></p>\n";
}

void HiddenAction(std::string& page, const FormItem& item) {
  page += "<input type=\"hidden\" name=" + QuotedAttribute(item.name) +
          " value=" + QuotedAttribute(item.value) + ">\n";
}

void SearchForm(std::string& page, const Settings& s) {
  page += "<h2>Search</h2>\n<form action=" + QuotedAttribute(s.scriptUrl) +
          " method=\"POST\" id=\"search\">\n";
  for (const FormItem& item : FormSchema(FormId::Search, s)) {
    const std::string id = "search-" + std::string(item.role == ItemRole::Keyword       ? "keyword"
                                                   : item.role == ItemRole::SearchField ? "field"
                                                   : item.role == ItemRole::SortField   ? "sort"
                                                                                      : "password");
    switch (item.kind) {
      case ItemKind::Choice:
        LabelLine(page, id, item.label);
        page += "<select name=" + QuotedAttribute(item.name) + " id=\"" + id + "\">\n";
        for (const Choice& choice : ChoicesOf(item, s)) {
          page += std::string("<option ") + (choice.preselected ? "selected " : "") +
                  "value=" + QuotedAttribute(choice.value) + ">" + Text(choice.text) +
                  "</option>\n";
        }
        page += "</select></p>\n";
        break;
      case ItemKind::PasswordBox:
        PasswordLine(page, item, id);
        break;
      case ItemKind::Hidden:
        HiddenAction(page, item);
        page += "<p><input type=\"submit\" value=\"Search\"></p>\n</form>\n";
        break;
      default:
        LabelLine(page, id, item.label);
        page +=
            "<input type=\"text\" name=" + QuotedAttribute(item.name) + " id=\"" + id + "\"></p>\n";
        break;
    }
  }
}

void ListAll(std::string& page, const Settings& s) {
  const FormSchema form(FormId::ListAll, s);
  if (form.Size() == 1) {
    // The action alone: a link sends it.
    const FormItem& action = *form.begin();
    page += "<p><a href=" +
            QuotedAttribute(s.scriptUrl + "?" + std::string(action.name) + "=" +
                            std::string(action.value)) +
            " id=\"list-all\">List all entries</a></p>\n";
    return;
  }
  page += "<form action=" + QuotedAttribute(s.scriptUrl) + " method=\"POST\" id=\"list-all\">\n";
  for (const FormItem& item : form) {
    if (item.kind == ItemKind::PasswordBox) {
      PasswordLine(page, item, "list-password");
    } else if (item.kind == ItemKind::Hidden) {
      HiddenAction(page, item);
      page += "<p><input type=\"submit\" value=\"List all entries\"></p>\n</form>\n";
    }
  }
}

// One field of a new entry, labelled, with the required mark.
void FieldLine(std::string& page, const Settings& s, const FormItem& item) {
  const auto slot = static_cast<size_t>(item.field);
  const std::string id = "add-" + std::to_string(item.field + 1);
  const bool required = s.requiredFields[slot] != 0;
  page += "<p><label for=\"" + id + "\">";
  if (required) page += "<span class=\"required\">*</span>";
  page += Text(item.label) + "</label>\n";
  const std::string common =
      "name=" + QuotedAttribute(item.name) + " id=\"" + id + "\"" + (required ? " required" : "");
  switch (item.kind) {
    case ItemKind::TextArea:
      page += "<textarea " + common + " rows=\"" + std::to_string(s.textareaRows[slot]) +
              "\" cols=\"" + std::to_string(s.textareaCols[slot]) + "\"></textarea>";
      break;
    case ItemKind::Choice:
      page += "<select name=" + QuotedAttribute(item.name) + " id=\"" + id + "\">\n";
      for (const Choice& option : ChoicesOf(item, s)) {
        // A new entry shows the last option, as the program's add form does.
        page += std::string("<option ") + (option.preselected ? "selected " : "") +
                "value=" + QuotedAttribute(option.value) + ">" + Text(option.text) + "</option>\n";
      }
      page += "</select>";
      break;
    default:
      page += "<input type=\"text\" " + common + " size=\"" + std::to_string(s.inputSizes[slot]) +
              "\">";
      break;
  }
  page += "</p>\n";
}

void AddForm(std::string& page, const Settings& s) {
  const FormSchema form(FormId::AddEntry, s);
  bool anyRequired = false;
  for (const FormItem& item : form) {
    if (item.role == ItemRole::Name || item.role == ItemRole::Field)
      anyRequired |= s.requiredFields[static_cast<size_t>(item.field)] != 0;
  }
  page += "<h2>Add an entry</h2>\n";
  if (anyRequired) page += "<p>Fields marked <span class=\"required\">*</span> are required.</p>\n";
  page += "<form action=" + QuotedAttribute(s.scriptUrl) + " method=\"POST\" id=\"add\">\n";
  for (const FormItem& item : form) {
    switch (item.role) {
      case ItemRole::TimeStamp:
        // The program sets the time stamp itself.
        page += "<input type=\"hidden\" name=" + QuotedAttribute(item.name) + " value=\"\">\n";
        break;
      case ItemRole::Password:
        PasswordLine(page, item, "add-password");
        break;
      case ItemRole::Action:
        HiddenAction(page, item);
        page += "<p><input type=\"submit\" value=\"Add an Entry\"></p>\n</form>\n";
        break;
      default:
        FieldLine(page, s, item);
        break;
    }
  }
}

// Under spam-guard an add needs a token that a static page cannot hold: a
// link to the program's own empty entry form, which holds one.
void NewEntryLink(std::string& page, const Settings& s) {
  page += "<h2>Add an entry</h2>\n<p><a href=" +
          QuotedAttribute(s.scriptUrl + "?act=" + std::string(kNewFormActionWord)) +
          " id=\"add\">Add an entry</a></p>\n";
}

// The modern page: a form per section, each item drawn as the program's
// modern forms draw it; the add form's time stamp is left to the program,
// as on the classic page.
std::string ModernMainPage(const Settings& s) {
  StringSink head;
  modern::PageOpening(head, s);
  std::string page = head.Text();
  // The comment goes into the head, before the body the opening began.
  page.insert(page.find("</head>"),
              "<!--\n"
              "  Made by webdir-admin mainpage.\n"
              "  The program reads a form's items by their position, not by their names:\n"
              "  keep the inputs of each form in the order they stand here when you change\n"
              "  the page, and make the page anew when you change the fields.\n"
              "-->\n");
  auto form = [&](FormId id, std::string_view formId, std::string_view heading,
                  std::string_view button) {
    page += "<section>\n<h2>" + std::string(heading) + "</h2>\n";
    const FormSchema schema(id, s);
    bool anyRequired = false;
    for (const FormItem& item : schema) {
      if (item.role == ItemRole::Name || item.role == ItemRole::Field)
        anyRequired |= s.requiredFields[static_cast<size_t>(item.field)] != 0;
    }
    if (id == FormId::AddEntry && anyRequired) {
      page += "<p>Fields marked (required) must be filled in.</p>\n";
    }
    page += modern::FormStart(s.scriptUrl, formId);
    int index = 0;
    for (const FormItem& item : schema) {
      ++index;
      if (item.role == ItemRole::TimeStamp) {
        page += "<input type=\"hidden\" name=" + QuotedAttribute(item.name) + " value=\"\">\n";
        continue;
      }
      const bool required = (item.role == ItemRole::Name || item.role == ItemRole::Field) &&
                            item.field >= 0 &&
                            s.requiredFields[static_cast<size_t>(item.field)] != 0;
      page += modern::Item(item, s, formId, index, "", required);
      if (item.role == ItemRole::Action) page += modern::SubmitButton(button);
    }
    page += "</form>\n</section>\n";
  };
  form(FormId::Search, "search", "Search the directory", "Search");
  const FormSchema all(FormId::ListAll, s);
  if (all.Size() == 1) {
    const FormItem& action = *all.begin();
    page += "<section>\n<h2>Everyone</h2>\n<p><a href=" +
            QuotedAttribute(s.scriptUrl + "?" + std::string(action.name) + "=" +
                            std::string(action.value)) +
            " id=\"list-all\">List all entries</a></p>\n</section>\n";
  } else {
    form(FormId::ListAll, "list-all", "Everyone", "List all entries");
  }
  if (s.options.spamGuard) {
    page += "<section>\n";
    NewEntryLink(page, s);
    page += "</section>\n";
  } else {
    form(FormId::AddEntry, "add", "Add yourself", "Add the entry");
  }
  return page + "</main>\n</body>\n</html>\n";
}

}  // namespace

Status MainPage(const Context& context, const MainPageOptions& options) {
  Site site;
  if (Status loaded = LoadUsableSite(options.settings, site); !loaded.ok()) return loaded;
  const Settings& s = site.settings;
  if (Page::IsModern(s)) {
    context.console.out << ModernMainPage(s);
    context.console.out.flush();
    return context.console.out ? Status() : Told(Status::Kind::IoError);
  }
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
  if (s.options.spamGuard) {
    NewEntryLink(page, s);
  } else {
    AddForm(page, s);
  }
  page += "</body>\n</html>\n";
  context.console.out << page;
  context.console.out.flush();
  return context.console.out ? Status() : Told(Status::Kind::IoError);
}

}  // namespace webdir::admin
