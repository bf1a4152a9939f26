// The byte writer under the escaper and the query encoder: tables that say
// what each byte becomes where a text is written, and one writer over them.
// Inline, so that the result table, which puts each row together in one
// buffer, pays no call per field.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/text.h"

namespace webdir {

// What a byte becomes where a text is written.
enum ByteKind : unsigned char { kAsIs, kAmp, kLt, kGt, kQuot, kBreak, kPlus, kPercent };
using ByteKinds = std::array<unsigned char, 256>;

// The most bytes one byte of text can become (a "&quot;").
inline constexpr size_t kMostPerByte = 6;

namespace byte_kinds {

// EscapeHtml: & < > " become their references.
inline constexpr ByteKinds EscapeKinds() {
  ByteKinds kinds{};
  kinds['&'] = kAmp;
  kinds['<'] = kLt;
  kinds['>'] = kGt;
  kinds['"'] = kQuot;
  return kinds;
}

// A cell's value: DecodeLineBreaks, then EscapeHtml (the LF that the line
// break mark becomes needs no reference).
inline constexpr ByteKinds CellKinds() {
  ByteKinds kinds = EscapeKinds();
  kinds[static_cast<unsigned char>(kLineBreakMark)] = kBreak;
  return kinds;
}

// EncodeQueryValue; with `escape`, then EscapeHtml too (the encoding leaves
// no '&', so only < > " can still need their references).
inline constexpr ByteKinds QueryKinds(bool escape) {
  ByteKinds kinds{};
  if (escape) kinds = EscapeKinds();
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte >= 0x7F || byte == '%' || byte == '&' || byte == '+' || byte == '#') {
      kinds[static_cast<size_t>(byte)] = kPercent;
    }
  }
  kinds[' '] = kPlus;
  return kinds;
}

}  // namespace byte_kinds

// EscapeHtml; a table cell's value (the line break mark as LF, then
// EscapeHtml); EncodeQueryValue then EscapeHtml (a query inside an
// attribute); EncodeQueryValue alone.
inline constexpr ByteKinds kEscapeKinds = byte_kinds::EscapeKinds();
inline constexpr ByteKinds kCellKinds = byte_kinds::CellKinds();
inline constexpr ByteKinds kLinkKinds = byte_kinds::QueryKinds(true);
inline constexpr ByteKinds kQueryKinds = byte_kinds::QueryKinds(false);

// Copies `text` to `out`; returns the end.
inline char* PutBytes(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may hold no pointer at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes `text` at `out` as `kinds` says; returns the end. There must be
// room for kMostPerByte bytes per byte of text.
inline char* WriteBytes(char* out, std::string_view text, const ByteKinds& kinds) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char* s = text.data();
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    const unsigned char kind = kinds[byte];
    if (kind == kAsIs) continue;
    std::memcpy(out, s + run, i - run);
    out += i - run;
    run = i + 1;
    switch (kind) {
      case kAmp:
        out = PutBytes(out, "&amp;");
        break;
      case kLt:
        out = PutBytes(out, "&lt;");
        break;
      case kGt:
        out = PutBytes(out, "&gt;");
        break;
      case kQuot:
        out = PutBytes(out, "&quot;");
        break;
      case kBreak:
        *out++ = '\n';
        break;
      case kPlus:
        *out++ = '+';
        break;
      default:
        *out++ = '%';
        *out++ = kHex[byte >> 4];
        *out++ = kHex[byte & 0x0F];
        break;
    }
  }
  return PutBytes(out, std::string_view(s + run, text.size() - run));
}

// Whether any byte of `text` is one that kCellKinds changes (and so also
// one that kEscapeKinds changes). Most record lines hold none.
inline bool NeedsCellWriting(std::string_view text) {
  const char* s = text.data();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i quot = _mm_set1_epi8('"');
  const __m128i mark = _mm_set1_epi8(kLineBreakMark);
  for (; i + 16 <= text.size(); i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, amp), _mm_cmpeq_epi8(block, lt)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, gt), _mm_cmpeq_epi8(block, quot)),
                     _mm_cmpeq_epi8(block, mark)));
    if (_mm_movemask_epi8(any) != 0) return true;
  }
#endif
  for (; i < text.size(); ++i) {
    if (kCellKinds[static_cast<unsigned char>(s[i])] != kAsIs) return true;
  }
  return false;
}

}  // namespace webdir
