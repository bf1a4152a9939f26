/*
 * Implements the byte-string helpers, which keep no state between calls. The in-place decoders
 * walk one buffer with a read and a write index; the write index never passes the read index, so
 * no unread byte is overwritten, and the buffer is cut to the written length at the end.
 */
#include "text/text.h"

#include <climits>

namespace webdir {

// With "ab&cd" and a budget of 2, the token is "ab", the '&' stays in the buffer and the budget
// falls to 0. With a budget of 3 the '&' is consumed as well. A negative budget counts as 0 and
// takes nothing.
std::string CutToken(std::string& buffer, char delimiter, int* budget) {
  size_t end = buffer.find(delimiter);
  bool delimited = end != std::string::npos;
  if (!delimited) end = buffer.size();
  if (budget != nullptr) {
    size_t allowed = *budget < 0 ? 0 : static_cast<size_t>(*budget);
    if (end > allowed) {
      // The budget runs out inside the token: take what it allows, stop there.
      end = allowed;
      delimited = false;
    }
  }
  size_t consumed = end + (delimited ? 1 : 0);
  std::string token = buffer.substr(0, end);
  buffer.erase(0, consumed);
  if (budget != nullptr) *budget -= static_cast<int>(consumed);
  return token;
}

char DecodeHexPair(char high, char low) {
  auto value = [](char b) -> int {
    auto s = static_cast<signed char>(b);
    // Clearing bit 0x20 folds lower case to upper: 'a' (97) becomes 65, less 55 is 10. So "4a"
    // gives 16 * 4 + 10 = 74, 'J'.
    return s >= 'A' ? (s & 0xDF) - 55 : s - 48;
  };
  return static_cast<char>((16 * value(high) + value(low)) & 0xFF);
}

void DecodePercent(std::string& buffer) {
  const size_t size = buffer.size();
  size_t write = 0;
  size_t read = 0;
  while (read < size) {
    if (buffer[read] == '%' && size - read >= 3) {
      // A decoded byte is not looked at again, so "%2541" becomes "%41" and not "A".
      buffer[write++] = DecodeHexPair(buffer[read + 1], buffer[read + 2]);
      read += 3;
    } else {
      buffer[write++] = buffer[read++];
    }
  }
  buffer.resize(write);
}

void PlusToSpace(std::string& buffer) {
  for (char& c : buffer) {
    if (c == '+') c = ' ';
  }
}

void SpaceToPlus(std::string& buffer) {
  for (char& c : buffer) {
    if (c == ' ') c = '+';
  }
}

// `text` must not view `out`, which is cleared before `text` is read.
void SqueezeCharInto(std::string_view text, char c, std::string& out) {
  out.clear();
  size_t start = 0;
  while (start < text.size() && text[start] == c) ++start;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == c && i > start && text[i - 1] == c) continue;
    out.push_back(text[i]);
  }
  // This drops a blank whatever `c` is, and at most one.
  if (!out.empty() && out.back() == ' ') out.pop_back();
}

std::string SqueezeChar(std::string_view text, char c) {
  std::string result;
  result.reserve(text.size());
  SqueezeCharInto(text, c, result);
  return result;
}

void EncodeLineBreaks(std::string& buffer) {
  const size_t size = buffer.size();
  size_t write = 0;
  size_t read = 0;
  while (read < size) {
    if (buffer[read] == '\r') {
      buffer[write++] = kLineBreakMark;
      // After a CR in last place this steps past the end, which the loop test `read < size` allows
      // for.
      read += 2;  // the byte after the CR goes with it
    } else {
      buffer[write++] = buffer[read++];
    }
  }
  buffer.resize(write);
}

std::string DecodeLineBreaks(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == kLineBreakMark) c = '\n';
  }
  return result;
}

int ParseInt(std::string_view text) {
  size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Holding the value at INT_MAX + 1 keeps long digit runs from overflowing, and still lets a
    // minus sign reach INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// For the bytes 61 C3 A9 and a limit of 2, the cut falls before A9. The lead byte C3 at 1 needs 2
// bytes, and 1 + 2 > 2, so the result is 1.
size_t CharacterSafeLength(std::string_view text, size_t limit) {
  if (limit >= text.size()) return text.size();
  auto continuation = [&](size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    return byte >= 0x80 && byte <= 0xBF;
  };
  if (!continuation(limit)) return limit;
  // The lead byte is at most three bytes before the cut.
  size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && continuation(lead - 1)) --lead;
  // Only continuation bytes stand before the cut, so there is no sequence to keep whole.
  if (lead == 0) return limit;
  --lead;
  const auto byte = static_cast<unsigned char>(text[lead]);
  const size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                        : byte >= 0xE0 && byte <= 0xEF ? 3
                        : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                       : 0;
  return length > 0 && lead + length > limit ? lead : limit;
}

std::string_view UpToNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace webdir
