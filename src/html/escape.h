// The one HTML escaper and the one query encoder of the pages.
//
// Texts from the request or the record file are printed escaped: & < > "
// become their named references, which is enough for HTML text and for
// double-quoted attribute values. A name in a profile link's query is
// encoded: space as '+'; '%', '&', '+', '#' and bytes below 0x20 or from
// 0x7F up as %XX.
//
// Under both lie byte tables that say what each byte becomes, and one
// writer over them that the result table uses to put a row together in one
// buffer.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace webdir {

std::string EscapeHtml(std::string_view text);
// Appends EscapeHtml(text) to `out` without a temporary string.
void AppendEscapedHtml(std::string& out, std::string_view text);

// The name as it stands in a link's query (see above).
std::string EncodeQueryValue(std::string_view name);

// What a byte becomes where a text is written.
enum ByteKind : unsigned char { kAsIs, kAmp, kLt, kGt, kQuot, kBreak, kPlus, kPercent };
using ByteKinds = std::array<unsigned char, 256>;

// EscapeHtml.
extern const ByteKinds kEscapeKinds;
// A table cell's value: the line break mark as LF, then EscapeHtml.
extern const ByteKinds kCellKinds;
// EncodeQueryValue, then EscapeHtml (for a query inside an attribute).
extern const ByteKinds kLinkKinds;
// EncodeQueryValue alone.
extern const ByteKinds kQueryKinds;

// The most bytes one byte of text can become (a "&quot;").
inline constexpr size_t kMostPerByte = 6;

// Copies `text` to `out`; returns the end.
char* PutBytes(char* out, std::string_view text);
// Writes `text` at `out` as `kinds` says; returns the end. There must be
// room for kMostPerByte bytes per byte of text.
char* WriteBytes(char* out, std::string_view text, const ByteKinds& kinds);
// Whether any byte of `text` is one that kCellKinds changes (and so also
// one that kEscapeKinds changes). Most record lines hold none.
bool NeedsCellWriting(std::string_view text);

}  // namespace webdir
