// Search and display: one result as its entry form, several as the sorted
// result table, none as the not-found page.
#include "html/entry_form.h"
#include "html/form_schema.h"
#include "html/forms.h"
#include "html/messages.h"
#include "html/row.h"
#include "lookup/order.h"
#include "ops/operations.h"
#include "store/line_reader.h"

namespace webdir {
namespace {

struct SearchFields {
  int searchField = -1;  // all fields
  int sortField = 0;
};

// The fields named by the search form's lists. A request may leave out
// items at the front (a link that sends only a keyword), so the lists are
// found counting back from the action, its last item; neither is read from
// the keyword's place.
SearchFields ResolveSearchFields(const Request& request, const FormSchema& form) {
  const Settings& settings = request.settings;
  SearchFields fields;
  const int keywordSlot = form.Position(ItemRole::Keyword) - 1;
  const int sortSlot = request.lastItem - form.StepsBeforeAction(ItemRole::SortField);
  const int fieldSlot = request.lastItem - form.StepsBeforeAction(ItemRole::SearchField);
  auto sent = [&](int slot) {
    return std::string_view(request.pairs[static_cast<size_t>(slot)].value);
  };
  for (int j = 0; j <= TimeStampSlot(settings.FieldsInRange()); ++j) {
    const std::string& name = settings.fieldNames[static_cast<size_t>(j)];
    if (sortSlot > keywordSlot && name == sent(sortSlot)) fields.sortField = j;
    if (fieldSlot > keywordSlot && name == sent(fieldSlot)) fields.searchField = j;
  }
  return fields;
}

bool HasLiveEntries(const RecordFile& file) {
  MatchList all;
  CollectAllLive(file, all);
  return all.Count() > 0;
}

// The page of results a modern request asks for, when the results fill
// more than one; none otherwise (every result on one page).
std::optional<ResultsWindow> WindowOf(const Request& request, int total) {
  const int perPage = request.settings.options.ResultsPerPage();
  if (!request.page.Modern() || perPage == 0 || total <= perPage) return std::nullopt;
  ResultsWindow window;
  window.total = total;
  window.pages = (total + perPage - 1) / perPage;
  window.number = request.resultsPage;
  window.first = static_cast<int>(
      std::min<long long>(total, static_cast<long long>(window.number - 1) * perPage));
  window.shown = std::min(perPage, total - window.first);
  window.pageItem = kResultsPageItem;
  for (int k = 0; k <= request.lastItem; ++k) {
    const FormPair& pair = request.pairs[static_cast<size_t>(k)];
    window.items.emplace_back(pair.name, pair.value);
  }
  window.post = request.settings.Has(SearchPasswordSet);
  return window;
}

void ShowMatchList(const Request& request, const MatchList& list, LineReader& reader) {
  Page& page = request.page;
  const std::optional<ResultsWindow> window = WindowOf(request, list.Count());
  if (window && window->shown == 0) {
    ShowPastTheResults(page, *window);
    return;
  }
  ShowResultsStart(page, list.listAll);
  RowPrinter rows(request.settings, request.Layout(), RequestMode::Search);
  const std::vector<int32_t>& matches = list.matches;
  const size_t first = window ? static_cast<size_t>(window->first) : 0;
  const size_t end = window ? first + static_cast<size_t>(window->shown) : matches.size();
  constexpr size_t kAhead = 8;
  for (size_t i = first; i < end; ++i) {
    if (i + kAhead < end) reader.Prefetch(matches[i + kAhead]);
    rows.Print(page, reader.Line(matches[i]));
  }
  if (window) {
    ShowResultsEnd(page, *window);
  } else {
    ShowResultsEnd(page, list.Count());
  }
}

Outcome ShowResults(const Request& request, MatchList& list, int sortField) {
  if (list.listAll) {
    list.matches.clear();
    CollectAllLive(request.file, list);
  }
  Page& page = request.page;
  if (list.Count() == 1) {
    ShowOneResultHeading(page);
    // The delete box holds the entry's own name, not the words searched for.
    EntryRecord record;
    // A line that cannot be read shows as an empty form.
    (void)request.file.ReadRecord(list.matches[0], &record);
    ShowEntryForm(page, record, RequestMode::Search, record.GetField(request.Layout(), kNameSlot));
  } else if (list.Count() == 0) {
    // A directory without entries says so (a search in it as well as the
    // list of all).
    if (list.listAll || (page.Modern() && !HasLiveEntries(request.file))) {
      ShowDirectoryEmpty(page);
    } else {
      ShowNotFound(page);
    }
  } else {
    // One reader for the sort and the table: each line is read (or mapped)
    // once.
    LineReader reader(request.file, list.matches);
    SortMatches(reader, request.Layout(), sortField, list.matches);
    ShowMatchList(request, list, reader);
  }
  return std::nullopt;
}

}  // namespace

Outcome SearchEntries(const Request& request, AccessDecision& /*decision*/) {
  const FormSchema form(FormId::Search, request.settings);
  const SearchFields fields = ResolveSearchFields(request, form);
  std::optional<MatchList> found =
      LookUp(request, RequestMode::Search, request.ItemValue(form.Position(ItemRole::Keyword)),
             fields.searchField);
  if (!found) return ShowNameRequired(request, RequestMode::Search);
  return ShowResults(request, *found, fields.sortField);
}

Outcome DisplayEntries(const Request& request, AccessDecision& /*decision*/) {
  MatchList all;
  all.listAll = true;
  return ShowResults(request, all, 0);
}

}  // namespace webdir
