/*
 * Escapes and encodes text by sizing a string for the worst case, letting WriteBytes fill it, and
 * trimming it to the end WriteBytes returns.
 */
#include "html/escape.h"

#include "html/byte_writer.h"

namespace webdir {

std::string EncodeQueryValue(std::string_view name) {
  // "a b&" gets 24 bytes and keeps the 6 of "a+b%26".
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
  // This may move the buffer of `out`, so `text` must not point into it.
  out.resize(at + text.size() * kMostPerByte);
  char* end = WriteBytes(out.data() + at, text, kEscapeKinds);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string EscapeHtml(std::string_view text) {
  std::string result;
  AppendEscapedHtml(result, text);
  return result;
}

std::string QuotedAttribute(std::string_view text) {
  std::string quoted(1, '"');
  AppendEscapedHtml(quoted, text);
  return quoted += '"';
}

}  // namespace webdir
