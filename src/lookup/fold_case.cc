#include "lookup/fold_case.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

#include "text/text.h"

namespace webdir {

char32_t CaseFoldedCodePoint(char32_t codePoint) {
  const auto point = static_cast<utf8proc_int32_t>(codePoint);
  // The library's case folding is the full one; where that maps one code
  // point to one it is also the simple one.
  utf8proc_int32_t full[4];
  int boundary = 0;
  if (utf8proc_decompose_char(point, full, 4, UTF8PROC_CASEFOLD, &boundary) == 1) {
    return static_cast<char32_t>(full[0]);
  }
  // A full folding of several code points: the simple folding, where there
  // is one, is the small letter ('ẞ' to 'ß', 'ᾈ' to 'ᾀ'); the capital I with
  // a dot above has none (its small letter is a Turkic mapping).
  if (point == 0x130) return codePoint;
  return static_cast<char32_t>(utf8proc_tolower(point));
}

bool IsAscii(std::string_view text) {
  size_t p = 0;
  // Eight bytes at a time: none has its top bit set.
  for (; p + 8 <= text.size(); p += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + p, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; p < text.size(); ++p) {
    if (static_cast<unsigned char>(text[p]) >= 0x80) return false;
  }
  return true;
}

void AppendCaseFolded(std::string_view text, std::string& out) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t p = 0;
  while (p < size) {
    if (bytes[p] < 0x80) {
      // A run of ASCII bytes at once.
      utf8proc_ssize_t end = p + 1;
      while (end < size && bytes[end] < 0x80) ++end;
      const size_t from = out.size();
      out.append(text.data() + p, static_cast<size_t>(end - p));
      for (size_t k = from; k < out.size(); ++k) out[k] = LowerAscii(out[k]);
      p = end;
      continue;
    }
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + p, size - p, &point);
    if (length <= 0) {
      out += static_cast<char>(bytes[p++]);
      continue;
    }
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t written = utf8proc_encode_char(
        static_cast<utf8proc_int32_t>(CaseFoldedCodePoint(static_cast<char32_t>(point))), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(written));
    p += length;
  }
}

std::string CaseFolded(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  AppendCaseFolded(text, folded);
  return folded;
}

bool FoldedByteHasOtherSources(unsigned char folded) {
  return folded >= 0x80 || folded == 'k' || folded == 's';
}

}  // namespace webdir
