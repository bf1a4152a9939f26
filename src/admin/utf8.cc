/*
 * Validates, converts and measures byte strings as UTF-8. Validation, counting and cutting all
 * step through the text by the length one shared sequence decoder returns. A length of 0 ends
 * validation with a failure, while counting and cutting take that byte as one character, so the
 * two agree on boundaries. The converters share one encoder and differ only within 0x80..0x9F.
 */
#include "admin/utf8.h"

#include <cstdint>

namespace webdir::admin {
namespace {

// The length of the well-formed sequence at `at`, or 0.
size_t SequenceAt(std::string_view text, size_t at) {
  // Unsigned, since a plain char may be signed and 0xC3 would then compare below 0x80.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t low = 0x80;  // the range of the first continuation byte
  uint32_t high = 0xBF;
  // 0xC0 and 0xC1 are left out: they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // Must precede the reads of later bytes: a lone 0xE2 at the end leaves 1 < 3 and gives 0.
  if (text.size() - at < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

// Writes three bytes at most, so `code` must not exceed 0xFFFF; 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The characters of windows-1252 at 0x80..0x9F; 0 where it has none.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    uint32_t code = byte;
    // A 0 in the table keeps the byte's own value: 0x81 stays U+0081 and is written C2 81.
    if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0) {
      code = kHighControls[byte - 0x80];
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

size_t ShownLength(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    const size_t length = SequenceAt(text, at);
    // Stepping at least one byte ends the loop on malformed text; a cut-short E2 82 counts as two.
    at += length == 0 ? 1 : length;
  }
  return count;
}

std::string_view CutShown(std::string_view text, size_t characters) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < characters; ++count) {
    const size_t length = SequenceAt(text, at);
    at += length == 0 ? 1 : length;
  }
  // The result views the caller's bytes, so it must not outlive them.
  return text.substr(0, at);
}

}  // namespace webdir::admin
