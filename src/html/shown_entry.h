// What a page shows of an entry's e-mail fields: the one place that
// decides it, for every renderer (rows, forms, cards). With email-display
// plain an e-mail field shows its address; with hidden or contact it shows
// nothing of it: the renderers are given the entry with those slots empty,
// and a row offers "Send a message" (contact) in place of the address.
// A field counts as an e-mail field by its name (config/field_kinds.h).
#pragma once

#include <string_view>

#include "config/settings.h"
#include "store/record.h"

namespace webdir {

// Whether pages keep the addresses of e-mail fields to themselves.
bool HidesAddresses(const Settings& settings);
// Whether field `field` is an e-mail field whose address pages never show.
bool AddressHidden(const Settings& settings, int field);

// `record` as pages show it: every hidden address slot empty. `*blanked`,
// when given, tells whether an address was taken out.
EntryRecord AsShown(const EntryRecord& record, const Settings& settings, const RecordLayout& layout,
                    bool* blanked = nullptr);

// The note under a form whose address boxes were emptied.
inline constexpr std::string_view kBlankKeepsAddress =
    "<p>The e-mail address is not shown: leave its box blank to keep the stored address.</p>\n";

}  // namespace webdir
