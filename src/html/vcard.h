// An entry as a vCard 3.0 (RFC 2426), for the CGI's act=vcard and for
// webdir-admin's export: the one writer of cards, so both give the same
// bytes for the same entry.
//
// A card is BEGIN, VERSION, FN (the name), N (the name's last word as the
// family name, the words before it as the given names), one EMAIL for each
// non-empty e-mail field, one URL for each non-empty homepage field (linked
// as the result table links it: "http://" before a bare host), NOTE (every
// other non-empty field as a "Field: value" line, in field order; none when
// there is none), REV (the date of the time stamp, when its form can be
// read back) and END. Never the password. Values are escaped (backslash,
// comma, semicolon, line break as \n), and each line ends in CR LF and is
// folded to at most 75 octets (a CR LF and a space before the rest, never
// inside a UTF-8 character).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "store/record.h"

namespace webdir {

// The content type of a card.
inline constexpr std::string_view kVcardContentType = "text/vcard; charset=UTF-8";

// The longest line of a card, in octets, its CR LF not counted.
inline constexpr size_t kVcardLineOctets = 75;

// Appends the card of `record` to `out`; `today` reads a two-digit year.
void AppendVcard(std::string& out, const EntryRecord& record, const Settings& settings,
                 const RecordLayout& layout, const std::tm& today);

// A text as a vCard value: '\', ',' and ';' get a backslash before them, a
// line break (LF, or the stored line break mark) becomes "\n".
std::string EscapeVcardText(std::string_view text);

// Appends one content line, folded, with its CR LF.
void AppendFoldedLine(std::string& out, std::string_view line);

}  // namespace webdir
