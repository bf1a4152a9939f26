// What a form's items become in the record file: the text a field slot
// stores for an item, and a whole new line built from the items by
// position. Both doors store entries through these, so that an entry
// imported by webdir-admin is byte for byte the one the CGI would add.
#pragma once

#include <ctime>
#include <string>

#include "config/settings.h"
#include "core/types.h"
#include "store/record.h"

namespace webdir {

// The text that field slot `width` stores for a form item: without a typed
// "http://" for an item named as a web address, CR and LF as the line
// break mark, no 0x01, cut to the slot (never inside a UTF-8 character).
std::string StoredFieldText(const FormPair& pair, int width);

// A new line from the form items, by position: field i takes pairs[i].value,
// except the time stamp field, which takes the formatted `now`. An item named
// "web site" or "homepage" (any case) loses a leading "http://" (any case).
// A CR or LF left in a value is stored as the line break mark, a 0x01 is
// dropped, and a text too long for its slot is cut, so the line is always
// exactly W bytes.
EntryRecord BuildRecord(const FormPairs& pairs, const Settings& settings,
                        const RecordLayout& layout, const std::tm& now);

}  // namespace webdir
