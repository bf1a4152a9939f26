#include "html/escape.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/text.h"

namespace webdir {

namespace {

// EscapeHtml: & < > " become their references.
constexpr ByteKinds EscapeKinds() {
  ByteKinds kinds{};
  kinds['&'] = kAmp;
  kinds['<'] = kLt;
  kinds['>'] = kGt;
  kinds['"'] = kQuot;
  return kinds;
}

// A cell's value: DecodeLineBreaks, then EscapeHtml (the LF that the line
// break mark becomes needs no reference).
constexpr ByteKinds CellKinds() {
  ByteKinds kinds = EscapeKinds();
  kinds[static_cast<unsigned char>(kLineBreakMark)] = kBreak;
  return kinds;
}

// EncodeQueryValue; with `escape`, then EscapeHtml too (the encoding leaves
// no '&', so only < > " can still need their references).
constexpr ByteKinds QueryKinds(bool escape) {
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

}  // namespace

extern constexpr ByteKinds kEscapeKinds = EscapeKinds();
extern constexpr ByteKinds kCellKinds = CellKinds();
extern constexpr ByteKinds kLinkKinds = QueryKinds(true);
extern constexpr ByteKinds kQueryKinds = QueryKinds(false);

char* PutBytes(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may hold no pointer at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* WriteBytes(char* out, std::string_view text, const ByteKinds& kinds) {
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

bool NeedsCellWriting(std::string_view text) {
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

std::string EncodeQueryValue(std::string_view name) {
  std::string encoded(name.size() * kMostPerByte, '\0');
  encoded.resize(
      static_cast<size_t>(WriteBytes(encoded.data(), name, kQueryKinds) - encoded.data()));
  return encoded;
}

void AppendEscapedHtml(std::string& out, std::string_view text) {
  if (!NeedsCellWriting(text)) {
    out.append(text);  // the common case: nothing to replace
    return;
  }
  const size_t at = out.size();
  out.resize(at + text.size() * kMostPerByte);
  char* end = WriteBytes(out.data() + at, text, kEscapeKinds);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string EscapeHtml(std::string_view text) {
  std::string result;
  AppendEscapedHtml(result, text);
  return result;
}

}  // namespace webdir
