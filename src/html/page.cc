/*
 * Prints a text HTML-escaped, building it in the page's reused buffer.
 */
#include "html/page.h"

#include "html/escape.h"

namespace webdir {

Page& Page::Escaped(std::string_view text) {
  escaped_.clear();
  AppendEscapedHtml(escaped_, text);
  return *this << std::string_view(escaped_);
}

}  // namespace webdir
