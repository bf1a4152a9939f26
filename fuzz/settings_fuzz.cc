// The settings loader over fuzzed file bytes, then every page fragment that
// the settings shape: the refusal of unusable settings, or the search form,
// the name forms, the entry form in both modes and a result-table row.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "config/settings.h"
#include "entry/stored_entry.h"
#include "fuzz/fuzz_support.h"
#include "html/entry_form.h"
#include "html/forms.h"
#include "html/row.h"
#include "store/record.h"

// One run takes the bytes through parsing, the data-model check, record building and page output.
// Fail marks a broken promise of the settings code; refused settings are an ordinary end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webdir;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Settings settings;
  ParseSettings(bytes, settings);

  std::ostringstream out;
  const RecordLayout layout = RecordLayout::From(settings);
  Page page{out, settings, layout};
  if (Status refused = CheckDataModel(settings); !refused.ok()) {
    ShowSettingsRefused(page, refused.Describe());
    return 0;
  }
  // CheckDataModel has accepted the settings, so the count must be in range; the loop below
  // indexes `pairs` and the field names with it.
  if (layout.fieldCount < 3 || layout.fieldCount > kMaxFields) {
    fuzz::Fail("usable settings with a field count out of range");
  }

  FormPairs pairs{};
  // The last value holds a control byte. With seven fields the values run 0 to 4, then 0 and 1
  // again.
  const char* values[] = {"Ann Lee", "ann@example.org", "http://a.example", "Paris", "a\x02z"};
  for (int i = 0; i < layout.fieldCount; ++i) {
    pairs[static_cast<size_t>(i)].name = settings.fieldNames[static_cast<size_t>(i)];
    pairs[static_cast<size_t>(i)].value = values[i % 5];
  }
  // A fixed time makes the same input give the same record and pages on each run.
  const std::tm now = fuzz::FixedNow();
  EntryRecord record = BuildRecord(pairs, settings, layout, now);
  if (record.Text().size() != static_cast<size_t>(layout.recordWidth)) {
    fuzz::Fail("built record of the wrong width");
  }
  std::string header = BuildHeaderLine(settings, layout, now);
  if (header.size() != static_cast<size_t>(layout.recordWidth)) {
    fuzz::Fail("header line of the wrong width");
  }

  ShowSearchForm(page);
  ShowNameForms(page);
  ShowEntryForm(page, record, RequestMode::Add, record.GetField(layout, 0));
  // An empty record with an empty key takes the change form through its blank case.
  ShowEntryForm(page, EntryRecord(), RequestMode::Change, "");
  ShowAsRow(page, record, RequestMode::Search);
  ShowAsRow(page, record, RequestMode::Add);
  ShowRequired(page, settings.fieldNames[0], RequestMode::Change, pairs, now);
  return 0;
}
