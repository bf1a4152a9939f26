// UTF-8 as the pages declare it: whether stored bytes are valid UTF-8, and
// the conversion of a legacy Latin-1 (windows-1252) text to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace webdir::admin {

// Whether `text` is well-formed UTF-8: no stray continuation byte, no
// sequence cut short, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Whether `text` holds a byte from 0x80 up.
bool HasNonAscii(std::string_view text);

// `text` read as windows-1252 (Latin-1 with printable characters in
// 0x80..0x9F; the five bytes it leaves undefined read as the C1 controls of
// Latin-1), written as UTF-8. ASCII stays as it is.
std::string Windows1252ToUtf8(std::string_view text);

// `text` read as ISO-8859-1 (each byte the code point of its value),
// written as UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// How many characters a terminal shows for `text`, counting each UTF-8
// sequence (or any other byte) as one.
size_t ShownLength(std::string_view text);

// `text` cut to at most `characters` shown characters, never inside a UTF-8
// sequence.
std::string_view CutShown(std::string_view text, size_t characters);

}  // namespace webdir::admin
