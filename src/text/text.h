// Byte-string helpers shared by every layer: cutting tokens, decoding form
// values, squeezing blanks, the line break mark and atoi-style
// number reading. Texts are 8-bit bytes with no character set; nothing here
// fails or reports. In-place routines never make their buffer longer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webdir {

// Stands for one line break inside a stored field.
inline constexpr char kLineBreakMark = '\x02';

// Cuts the token before the first `delimiter` (or the whole text) off the
// front of `buffer` and returns it; the delimiter is consumed too. With a
// budget, the token holds at most *budget bytes and *budget drops by the
// number of bytes consumed from the buffer.
std::string CutToken(std::string& buffer, char delimiter, int* budget = nullptr);

// The byte that the two bytes of a %XX escape stand for; any byte pair gives
// some byte, nothing is validated.
char DecodeHexPair(char high, char low);

// Decodes %XX escapes in place in one pass; a '%' with fewer than two bytes
// after it is left as it stands.
void DecodePercent(std::string& buffer);

void PlusToSpace(std::string& buffer);
void SpaceToPlus(std::string& buffer);

// Drops every `c` at the start, shrinks every run of `c` to one, then drops
// one trailing blank.
std::string SqueezeChar(std::string_view text, char c);
// The same into `out` (cleared first), whose memory is reused.
void SqueezeCharInto(std::string_view text, char c, std::string& out);

// In place: a CR and the byte after it become one line break mark.
void EncodeLineBreaks(std::string& buffer);

// A copy with every line break mark turned into LF.
std::string DecodeLineBreaks(std::string_view text);

// Reads a number like atoi: leading white space, an optional sign, then the
// leading digits; 0 when there are none. Saturates at the int range.
int ParseInt(std::string_view text);

// 'a'..'z' become 'A'..'Z'; no other byte changes.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// 'A'..'Z' become 'a'..'z'; no other byte changes.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Whole texts equal when 'A'..'Z' and 'a'..'z' are taken as one.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The length to keep when `text` is cut to at most `limit` bytes without
// splitting a UTF-8 character: when the cut would fall inside a sequence (a
// lead byte 0xC2..0xF4 whose continuation bytes 0x80..0xBF do not all fit),
// it moves back to the start of that sequence. Other bytes are cut where
// they stand.
size_t CharacterSafeLength(std::string_view text, size_t limit);

// The text up to its first NUL byte (the whole text when it has none).
std::string_view UpToNul(std::string_view text);

}  // namespace webdir
