#include "html/form_schema.h"

#include <algorithm>

namespace webdir {
namespace {

constexpr std::string_view kActionName = "act";

ItemKind KindOfField(InputKind input) {
  switch (input) {
    case InputKind::Textarea:
      return ItemKind::TextArea;
    case InputKind::Select:
      return ItemKind::Choice;
    case InputKind::Text:
      break;
  }
  return ItemKind::TextBox;
}

// Whether the form shows a password box under these settings: where the
// password its action may ask for can be typed.
bool HasPasswordBox(FormId form, const Settings& s) {
  switch (form) {
    case FormId::Search:
    case FormId::ListAll:
    case FormId::Profile:
      return s.Has(SearchPasswordSet);
    case FormId::Delete:
      // Per-entry passwords are checked even without a change password.
      return s.Has(ChangePasswordSet) || s.Has(PerEntryPasswords);
    case FormId::AddEntry:
    case FormId::ChangeEntry:
      return s.Has(PasswordsOn);
  }
  return false;
}

}  // namespace

FormSchema::FormSchema(FormId form, const Settings& s) : form_(form) {
  const int n = s.FieldsInRange();
  switch (form) {
    case FormId::Search:
      Add({ItemRole::Keyword, ItemKind::TextBox, "keyword", "Search for", "", -1});
      Add({ItemRole::SearchField, ItemKind::Choice, "search field", "in", "", -1});
      Add({ItemRole::SortField, ItemKind::Choice, "sort option", "sorted by", "", -1});
      break;
    case FormId::ListAll:
      break;
    case FormId::Profile:
    case FormId::Delete:
      Add({ItemRole::Name, ItemKind::TextBox, "name", "", "", -1});
      break;
    case FormId::AddEntry:
    case FormId::ChangeEntry: {
      // Item k fills slot k: the fields up to the time stamp, which the form
      // shows as a text box whatever its input kind.
      const int stamp = TimeStampSlot(n);
      for (int k = 0; k <= stamp; ++k) {
        const auto slot = static_cast<size_t>(k);
        const std::string_view name = s.fieldNames[slot];
        if (k == stamp) {
          Add({ItemRole::TimeStamp, ItemKind::TextBox, name, name, "", k});
        } else {
          Add({k == kNameSlot ? ItemRole::Name : ItemRole::Field, KindOfField(s.inputKinds[slot]),
               name, name, "", k});
        }
      }
      break;
    }
  }
  if (HasPasswordBox(form, s)) {
    const bool entryForm = form == FormId::AddEntry || form == FormId::ChangeEntry;
    Add({ItemRole::Password, ItemKind::PasswordBox, "password", "Password", "",
         entryForm ? PasswordSlot(n) : -1});
  }
  Add({ItemRole::Action, ItemKind::Hidden, kActionName, "", ActionWord(form), -1});
}

int FormSchema::Position(ItemRole role) const {
  for (int k = 0; k < count_; ++k) {
    if (items_[static_cast<size_t>(k)].role == role) return k + 1;
  }
  return 0;
}

int FormSchema::StepsBeforeAction(ItemRole role) const {
  const int at = Position(role);
  return at == 0 ? 0 : Position(ItemRole::Action) - at;
}

std::vector<Choice> ChoicesOf(const FormItem& item, const Settings& s) {
  std::vector<Choice> choices;
  switch (item.role) {
    case ItemRole::SearchField:
      choices.push_back({"all", "all fields", true});
      for (int j = 0; j <= TimeStampSlot(s.FieldsInRange()); ++j) {
        const std::string_view name = s.fieldNames[static_cast<size_t>(j)];
        choices.push_back({name, name, false});
      }
      break;
    case ItemRole::SortField:
      // The first choice (the name field when it names none), then each
      // further one up to the first that is no field or the name field.
      for (int k = 0; k < kMaxFields && (k == 0 || s.sortChoices[static_cast<size_t>(k)] >= 1);
           ++k) {
        const std::string_view name = SortChoiceName(s, s.sortChoices[static_cast<size_t>(k)]);
        choices.push_back({name, name, k == 0});
      }
      break;
    default:
      if (item.field >= 0 && item.field < kMaxFields) {
        const auto slot = static_cast<size_t>(item.field);
        const int count = std::min<int>(s.optionCounts[slot], kMaxOptions);
        for (int m = 0; m < count; ++m) {
          const std::string_view option = s.selectOptions[slot][static_cast<size_t>(m)];
          choices.push_back({option, option, m == count - 1});
        }
      }
      break;
  }
  return choices;
}

}  // namespace webdir
