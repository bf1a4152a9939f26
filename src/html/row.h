// One entry as rows of the result table: a name cell spanning rows, with a
// way to open the entry's profile, then one cell per further table field, as
// tableFields and tableColspans lay them out. Mail, web and time-stamp
// fields get cells of their own kind. The caller prints the table around it.
//
// The profile opens by a GET link (keyword, act) - except in the results of
// a search when a search password is set: then the name cell holds a small
// POST form carrying the password, so that it never stands in a URL.
#pragma once

#include <string>
#include <string_view>

#include "core/types.h"
#include "html/page.h"
#include "store/record.h"

namespace webdir {

void ShowAsRow(Page& page, const EntryRecord& record, RequestMode mode);

// The name as it stands in a link's query: space as '+'; '%', '&', '+', '#'
// and bytes below 0x20 or from 0x7F up as %XX.
std::string EncodeQueryValue(std::string_view name);

}  // namespace webdir
