// The forms' schemas: the items each form posts, in the order that saved
// main pages and the request's readers rely on, under every arrangement of
// password boxes; and every form the program prints posts exactly its
// schema's items in that order.
#include "html/form_schema.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "html/entry_form.h"
#include "html/forms.h"

namespace webdir {
namespace {

using Names = std::vector<std::string>;

// Name, E-mail, Group (a list), Notes (a text area), the time stamp Date,
// Password.
Settings SiteWith(uint32_t flags) {
  Settings s;
  s.scriptUrl = "/cgi-bin/dir.cgi";
  s.flags = flags;
  s.searchPassword = s.Has(SearchPasswordSet) ? "seek" : "";
  s.changePassword = s.Has(ChangePasswordSet) ? "alter" : "";
  s.fieldCount = 6;
  const char* names[] = {"Name", "E-mail", "Group", "Notes", "Date", "Password"};
  for (size_t i = 0; i < 6; ++i) {
    s.fieldNames[i] = names[i];
    s.fieldWidths[i] = 30;
    s.inputKinds[i] = InputKind::Text;
    s.inputSizes[i] = 10;
  }
  s.inputKinds[2] = InputKind::Select;
  s.optionCounts[2] = 2;
  s.selectOptions[2][0] = "Optics";
  s.selectOptions[2][1] = "Office";
  s.inputKinds[3] = InputKind::Textarea;
  s.textareaRows[3] = 2;
  s.textareaCols[3] = 20;
  s.formLineWidth = 70;
  s.sortChoices = {0, 2, -1};
  return s;
}

Names SchemaNames(FormId form, const Settings& s) {
  Names names;
  for (const FormItem& item : FormSchema(form, s)) names.emplace_back(item.name);
  return names;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The names each form of `page` posts, form by form: the name attributes
// of its input, select and textarea tags but the submit buttons. Read apart
// from the program's renderers, as a browser reads the page.
std::vector<Names> PostedNames(const std::string& page) {
  const std::string lower = Lower(page);
  std::vector<Names> forms;
  for (size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
    const size_t end = lower.find('>', at);
    const std::string tag = lower.substr(at + 1, end - at - 1);
    const std::string kind = tag.substr(0, tag.find_first_of(" \n"));
    if (kind == "form") forms.emplace_back();
    if (kind != "input" && kind != "select" && kind != "textarea") continue;
    if (tag.find("type=\"submit\"") != std::string::npos) continue;
    const size_t name = tag.find("name=\"");
    if (forms.empty() || name == std::string::npos) {
      ADD_FAILURE() << "a control outside a form or without a name: " << tag;
      continue;
    }
    const size_t from = at + 1 + name + 6;
    forms.back().push_back(page.substr(from, page.find('"', from) - from));
  }
  return forms;
}

template <typename Show>
std::string Print(const Settings& s, Show show) {
  const RecordLayout layout = RecordLayout::From(s);
  std::ostringstream out;
  Page page{out, s, layout};
  show(page);
  return out.str();
}

const Names kSearch = {"keyword", "search field", "sort option", "act"};
const Names kGuardedSearch = {"keyword", "search field", "sort option", "password", "act"};
const Names kName = {"name", "act"};
const Names kGuardedName = {"name", "password", "act"};
const Names kEntry = {"Name", "E-mail", "Group", "Notes", "Date", "act"};
const Names kGuardedEntry = {"Name", "E-mail", "Group", "Notes", "Date", "password", "act"};

struct Arrangement {
  const char* what;
  uint32_t flags;
  Names search, listAll, profile, remove, entry;
};

const Arrangement kArrangements[] = {
    {"no passwords", 0, kSearch, {"act"}, kName, kName, kEntry},
    {"passwords on, none set", PasswordsOn, kSearch, {"act"}, kName, kName, kGuardedEntry},
    {"a search password",
     PasswordsOn | SearchPasswordSet,
     kGuardedSearch,
     {"password", "act"},
     kGuardedName,
     kName,
     kGuardedEntry},
    {"a change password",
     PasswordsOn | ChangePasswordSet,
     kSearch,
     {"act"},
     kName,
     kGuardedName,
     kGuardedEntry},
    // An entry's own password guards its delete without a change password.
    {"per-entry passwords",
     PasswordsOn | PerEntryPasswords,
     kSearch,
     {"act"},
     kName,
     kGuardedName,
     kGuardedEntry},
    {"every password",
     PasswordsOn | SearchPasswordSet | ChangePasswordSet | AddPasswordSet,
     kGuardedSearch,
     {"password", "act"},
     kGuardedName,
     kGuardedName,
     kGuardedEntry},
};

// The order installed main pages post their items in: a form never gains,
// loses or moves an item but where its password box shows.
TEST(FormSchema, EachFormPostsItsItemsInTheirOrder) {
  for (const Arrangement& a : kArrangements) {
    SCOPED_TRACE(a.what);
    const Settings s = SiteWith(a.flags);
    EXPECT_EQ(SchemaNames(FormId::Search, s), a.search);
    EXPECT_EQ(SchemaNames(FormId::ListAll, s), a.listAll);
    EXPECT_EQ(SchemaNames(FormId::Profile, s), a.profile);
    EXPECT_EQ(SchemaNames(FormId::Delete, s), a.remove);
    EXPECT_EQ(SchemaNames(FormId::AddEntry, s), a.entry);
    EXPECT_EQ(SchemaNames(FormId::ChangeEntry, s), a.entry);
  }
}

TEST(FormSchema, TheProgramsFormsPostTheirSchemasItems) {
  for (const Arrangement& a : kArrangements) {
    SCOPED_TRACE(a.what);
    const Settings s = SiteWith(a.flags);
    const Names search = SchemaNames(FormId::Search, s);
    const Names remove = SchemaNames(FormId::Delete, s);
    const Names entry = SchemaNames(FormId::AddEntry, s);
    EXPECT_EQ(PostedNames(Print(s, [](Page& p) { ShowSearchForm(p); })),
              std::vector<Names>{search});
    EXPECT_EQ(PostedNames(Print(s, [](Page& p) { ShowNameForms(p); })),
              (std::vector<Names>{SchemaNames(FormId::Profile, s), remove}));
    EXPECT_EQ(PostedNames(Print(s, [](Page& p) { ShowDeleteConfirm(p, "Ann"); })),
              (std::vector<Names>{remove, search}));
    for (const RequestMode mode : {RequestMode::Add, RequestMode::Change, RequestMode::Search}) {
      EXPECT_EQ(
          PostedNames(Print(s, [&](Page& p) { ShowEntryForm(p, EntryRecord(), mode, "Ann"); })),
          (std::vector<Names>{entry, remove, search}));
    }
  }
}

// The readers find the items by role: the password where the form's box
// stands (none without one), the search lists counted back from the action.
TEST(FormSchema, RolesGiveThePositionsTheRequestIsReadAt) {
  const Settings open = SiteWith(PasswordsOn);
  const Settings guarded = SiteWith(PasswordsOn | SearchPasswordSet | ChangePasswordSet);
  struct Case {
    FormId form;
    int open, guarded;  // the password's position
  };
  const Case cases[] = {{FormId::Search, 0, 4},   {FormId::ListAll, 0, 1},
                        {FormId::Profile, 0, 2},  {FormId::Delete, 0, 2},
                        {FormId::AddEntry, 6, 6}, {FormId::ChangeEntry, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ActionWord(c.form));
    EXPECT_EQ(FormSchema(c.form, open).Position(ItemRole::Password), c.open);
    EXPECT_EQ(FormSchema(c.form, guarded).Position(ItemRole::Password), c.guarded);
    // The action is every form's last item, and names the form's action.
    const FormSchema form(c.form, guarded);
    EXPECT_EQ(form.Position(ItemRole::Action), form.Size());
    EXPECT_EQ((form.end() - 1)->value, ActionWord(c.form));
  }
  EXPECT_EQ(FormSchema(FormId::Search, open).StepsBeforeAction(ItemRole::SortField), 1);
  EXPECT_EQ(FormSchema(FormId::Search, guarded).StepsBeforeAction(ItemRole::SortField), 2);
  EXPECT_EQ(FormSchema(FormId::Search, guarded).StepsBeforeAction(ItemRole::SearchField), 3);
  EXPECT_EQ(FormSchema(FormId::Profile, guarded).StepsBeforeAction(ItemRole::SortField), 0);
}

}  // namespace
}  // namespace webdir
