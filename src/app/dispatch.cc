#include "app/dispatch.h"

#include "ops/operations.h"

namespace webdir {
namespace {

Outcome RunSearch(Request& request) {
  SearchFields fields = ResolveSearchFields(request.settings, request.pairs, request.lastItem);
  return Search(request, fields.searchField, fields.sortField);
}

Outcome RunDisplay(Request& request) {
  request.list.listAll = true;
  return Search(request, -1, 0);
}

struct Action {
  std::string_view name;
  Outcome (*run)(Request&);
  bool writes;
};

constexpr Action kActions[] = {
    {"search", RunSearch, false}, {"display", RunDisplay, false}, {"profile", ShowProfile, false},
    {"add", AddEntry, true},      {"newinfo", ChangeEntry, true}, {"delete", DeleteEntry, true},
};

const Action* FindAction(std::string_view name) {
  for (const Action& action : kActions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

}  // namespace

bool ActionWrites(std::string_view action) {
  const Action* found = FindAction(action);
  return found != nullptr && found->writes;
}

SearchFields ResolveSearchFields(const Settings& settings, const FormPairs& pairs, int lastItem) {
  SearchFields fields;
  int s = settings.Has(SearchPasswordSet) ? lastItem - 2 : lastItem - 1;
  for (int j = 0; j <= settings.FieldsInRange() - 2; ++j) {
    const std::string& name = settings.fieldNames[static_cast<size_t>(j)];
    if (s > 0 && name == pairs[static_cast<size_t>(s)].value) fields.sortField = j;
    if (s > 1 && name == pairs[static_cast<size_t>(s - 1)].value) fields.searchField = j;
  }
  return fields;
}

Outcome Dispatch(Request& request, std::string_view action) {
  const Action* found = FindAction(action);
  return found != nullptr ? found->run(request) : std::nullopt;
}

}  // namespace webdir
