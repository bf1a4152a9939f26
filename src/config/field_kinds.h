// What a field's name makes of it: a field named "E-mail" or "email" is a
// mail address, "Homepage" or "web site" a web address, "Time Stamp" the
// entry's time stamp (all ignoring ASCII letter case); any other is plain.
#pragma once

#include <string>
#include <string_view>

namespace webdir {

enum class FieldKind { Plain, Mail, Web, TimeStamp };

FieldKind KindOfFieldName(std::string_view name);

// A web address is stored without a typed "http://" (any case), which the
// result table puts back.
std::string_view WithoutHttpPrefix(std::string_view value);

// Whether a stored web address names its scheme ("http://" or "https://",
// any letter case) and so is linked as it stands.
bool HasWebScheme(std::string_view address);

// The address a stored web address links to: as it stands when it names
// its scheme, else "http://" before it (a bare host). Empty for empty.
std::string WebAddressLink(std::string_view stored);

}  // namespace webdir
