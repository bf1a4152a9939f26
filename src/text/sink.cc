/*
 * Prints numbers through a stack buffer, whose 24 bytes hold any 64-bit value with its sign.
 */
#include "text/sink.h"

#include <charconv>

namespace webdir {

TextSink& TextSink::operator<<(long long number) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  Write(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
  return *this;
}

}  // namespace webdir
