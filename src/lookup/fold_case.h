// Unicode simple case folding of byte strings, for keyword searches and
// name lookups under fold-case = unicode.
//
// Each well-formed UTF-8 sequence stands for one code point and is replaced
// by that code point's simple case folding: one code point to one, never to
// several, so 'ß' stays 'ß' (it does not become "ss") and 'ẞ' folds to 'ß';
// a folded code point may take more or fewer bytes than the original
// ('K', the Kelvin sign of 3 bytes, folds to 'k'). A byte that does not begin
// a well-formed sequence (a stray continuation byte, a cut sequence, an
// overlong or surrogate form) is kept as it is, so such bytes compare as
// bytes. ASCII folds as 'A'..'Z' to 'a'..'z' and nothing else.
#pragma once

#include <string>
#include <string_view>

namespace webdir {

// Appends `text`, folded, to `out`.
void AppendCaseFolded(std::string_view text, std::string& out);

// `text` folded.
std::string CaseFolded(std::string_view text);

// Whether every byte of `text` is below 0x80 (so that its folding differs
// from it only in 'A'..'Z').
bool IsAscii(std::string_view text);

// The simple case folding of one code point (the code point itself when it
// has none).
char32_t CaseFoldedCodePoint(char32_t codePoint);

// Whether a byte of folded text can stand for a code point of the original
// other than the byte itself in either ASCII letter case: every byte of 0x80
// and above, and the two ASCII letters that a code point beyond ASCII folds
// to ('k' from the Kelvin sign, 's' from the long s). A run of other bytes
// of folded text stands in the original as the same bytes, 'a'..'z' in
// either case: the scan can look for such a run in the unfolded lines.
bool FoldedByteHasOtherSources(unsigned char folded);

}  // namespace webdir
