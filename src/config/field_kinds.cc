/*
 * Sorts fields into kinds by their names and handles the scheme at the front of web addresses,
 * ignoring case throughout.
 */
#include "config/field_kinds.h"

#include "text/text.h"

namespace webdir {

FieldKind KindOfFieldName(std::string_view name) {
  if (EqualsNoCase(name, "email") || EqualsNoCase(name, "e-mail")) return FieldKind::Mail;
  if (EqualsNoCase(name, "web site") || EqualsNoCase(name, "homepage")) return FieldKind::Web;
  if (EqualsNoCase(name, "time stamp")) return FieldKind::TimeStamp;
  return FieldKind::Plain;
}

std::string_view WithoutHttpPrefix(std::string_view value) {
  constexpr std::string_view kPrefix = "http://";
  if (value.size() >= kPrefix.size() && EqualsNoCase(value.substr(0, kPrefix.size()), kPrefix)) {
    value.remove_prefix(kPrefix.size());
  }
  return value;
}

bool HasWebScheme(std::string_view address) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (address.size() >= scheme.size() && EqualsNoCase(address.substr(0, scheme.size()), scheme)) {
      return true;
    }
  }
  return false;
}

std::string WebAddressLink(std::string_view stored) {
  if (stored.empty() || HasWebScheme(stored)) return std::string(stored);
  return "http://" + std::string(stored);
}

}  // namespace webdir
