// What every page fragment is printed with: the output stream, the settings
// and the record layout. Texts from the request or the record file are
// printed through EscapeHtml; texts from the settings as they stand.
#pragma once

#include <ostream>
#include <string_view>

#include "config/settings.h"
#include "store/record.h"

namespace webdir {

struct Page {
  std::ostream& out;
  const Settings& settings;
  const RecordLayout& layout;

  Page& operator<<(std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return *this;
  }
  Page& operator<<(long long number) {
    out << number;
    return *this;
  }
  Page& operator<<(int number) {
    out << number;
    return *this;
  }
  // Prints a text from the request or the record file.
  Page& Escaped(std::string_view text);
};

}  // namespace webdir
