// The directory's forms as ordered lists of items: for each form, the items
// a browser posts, in the order it posts them, each with its name, its role
// and its kind. The program reads a request's items by their position, so
// this order is what every page that prints a form (the program's own
// pages, webdir-admin's main page) and the code that reads a request (the
// dispatch's password item, the search's lists) agree on. A renderer walks
// a form's items in order and chooses how each looks, never where it stands.
//
// Which items a form holds depends on the settings (a password box shows
// only where a password can be asked; the entry form has one item per
// field), so a schema is made for one Settings, whose texts it points into:
// the Settings must outlive it.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace webdir {

enum class FormId {
  Search,       // keyword, search field, sort option, [password], act
  ListAll,      // [password], act (webdir-admin's main page; a link without a password)
  Profile,      // name, [password], act
  Delete,       // name, [password], act
  AddEntry,     // fields 0..N-2, [password], act
  ChangeEntry,  // fields 0..N-2, [password], act
};

// What an item means to the code that reads the request.
enum class ItemRole {
  Keyword,      // the words searched for
  SearchField,  // the field searched in, or "all"
  SortField,    // the field several results are ordered by
  Name,         // the name looked up, or an entry's name (field 0)
  Field,        // an entry's field between its name and its time stamp
  TimeStamp,    // an entry's time stamp (field N-2)
  Password,
  Action,  // the action word, always a form's last item
};

// How an item takes its value.
enum class ItemKind { TextBox, TextArea, Choice, PasswordBox, Hidden };

struct FormItem {
  ItemRole role;
  ItemKind kind;
  std::string_view name;   // the name it is posted under
  std::string_view label;  // the words shown beside it; empty for none
  std::string_view value;  // a hidden item's value (the action word)
  int field = -1;          // the entry's slot it fills (entry forms), else -1
};

// The action word a form posts, which names its row of the dispatch table.
constexpr std::string_view ActionWord(FormId form) {
  switch (form) {
    case FormId::Search:
      return "search";
    case FormId::ListAll:
      return "display";
    case FormId::Profile:
      return "profile";
    case FormId::Delete:
      return "delete";
    case FormId::AddEntry:
      return "add";
    case FormId::ChangeEntry:
      return "newinfo";
  }
  return "";
}

class FormSchema {
 public:
  FormSchema(FormId form, const Settings& settings);

  FormId Form() const { return form_; }
  const FormItem* begin() const { return items_.data(); }
  const FormItem* end() const { return items_.data() + count_; }
  int Size() const { return count_; }

  // The 1-based position of the form's first item of `role`, as the request
  // numbers its items; 0 when the form has none.
  int Position(ItemRole role) const;
  // How many items stand from the item of `role` to the form's action (1
  // for the item right before it). A request whose items were cut short at
  // the front still ends with the action, so its other items are found
  // counting back from its last one. 0 when the form has no such item.
  int StepsBeforeAction(ItemRole role) const;

 private:
  void Add(const FormItem& item) { items_[static_cast<size_t>(count_++)] = item; }

  FormId form_;
  // An entry form's fields (up to kMaxFields - 1), its password and its action.
  std::array<FormItem, kMaxFields + 1> items_{};
  int count_ = 0;
};

// One option of a list item.
struct Choice {
  std::string_view value;  // posted
  std::string_view text;   // shown
  bool preselected = false;
};

// The options of a Choice item: the search form's fields ("all" first,
// preselected), its sort choices (the first preselected), or a field's
// options (the last preselected, what a new entry shows; a page showing an
// entry chooses the entry's own value instead).
std::vector<Choice> ChoicesOf(const FormItem& item, const Settings& settings);

}  // namespace webdir
