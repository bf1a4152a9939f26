// What a field's name makes of it: a field named "E-mail" or "email" is a
// mail address, "Homepage" or "web site" a web address, "Time Stamp" the
// entry's time stamp (all ignoring ASCII letter case); any other is plain.
#pragma once

#include <string_view>

namespace webdir {

enum class FieldKind { Plain, Mail, Web, TimeStamp };

FieldKind KindOfFieldName(std::string_view name);

// A web address is stored without a typed "http://" (any case), which the
// result table puts back.
std::string_view WithoutHttpPrefix(std::string_view value);

}  // namespace webdir
