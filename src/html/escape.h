// The one HTML escaper and the one query encoder of the pages.
//
// Texts from the request or the record file are printed escaped: & < > "
// become their named references, which is enough for HTML text and for
// double-quoted attribute values. A name in a profile link's query is
// encoded: space as '+'; '%', '&', '+', '#' and bytes below 0x20 or from
// 0x7F up as %XX.
//
// Under both lies the byte writer of html/byte_writer.h, which the result
// table uses to put a row together in one buffer.
#pragma once

#include <string>
#include <string_view>

namespace webdir {

std::string EscapeHtml(std::string_view text);
// Appends EscapeHtml(text) to `out` without a temporary string.
void AppendEscapedHtml(std::string& out, std::string_view text);
// `text` escaped between double quotes: an attribute's value as written
// after its '='.
std::string QuotedAttribute(std::string_view text);

// The name as it stands in a link's query (see above).
std::string EncodeQueryValue(std::string_view name);

}  // namespace webdir
