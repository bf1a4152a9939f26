#include "config/options.h"

#include <array>

#include "text/text.h"

namespace webdir {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A key's reader: false when the value is not one it takes.
using ReadValue = bool (*)(std::string_view value, Options& options);

bool ReadFoldCase(std::string_view value, Options& options) {
  if (value == "ascii") {
    options.foldCase = FoldCase::Ascii;
  } else if (value == "unicode") {
    options.foldCase = FoldCase::Unicode;
  } else {
    return false;
  }
  return true;
}

bool ReadOnOff(std::string_view value, bool& on) {
  if (value != "on" && value != "off") return false;
  on = value == "on";
  return true;
}

bool ReadVcard(std::string_view value, Options& options) { return ReadOnOff(value, options.vcard); }

bool ReadIndex(std::string_view value, Options& options) {
  if (value != "auto" && value != "off") return false;
  options.indexAuto = value == "auto";
  return true;
}

bool ReadIndexMinEntries(std::string_view value, Options& options) {
  // A count of one or more, of up to nine digits.
  if (value.empty() || value.size() > 9) return false;
  int64_t count = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  if (count < 1) return false;
  options.indexMinEntries = count;
  return true;
}

struct KeyRow {
  OptionKey key;
  ReadValue read;
};

constexpr std::array kKeys = {
    KeyRow{{"fold-case", "ascii|unicode", "ascii",
            "how keyword searches and name lookups compare letters"},
           ReadFoldCase},
    KeyRow{{"vcard", "on|off", "off", "whether act=vcard gives an entry as a vCard"}, ReadVcard},
    KeyRow{{"index", "auto|off", "off",
            "whether large directories keep a search index beside the record file"},
           ReadIndex},
    KeyRow{{"index-min-entries", "a count of 1 or more", "100000",
            "the live entries from which the search index is used"},
           ReadIndexMinEntries},
};

const std::array<OptionKey, kKeys.size()> kOptionKeys = [] {
  std::array<OptionKey, kKeys.size()> keys{};
  for (size_t k = 0; k < kKeys.size(); ++k) keys[k] = kKeys[k].key;
  return keys;
}();

}  // namespace

std::span<const OptionKey> OptionKeys() { return kOptionKeys; }

bool IsOptionsHeader(std::string_view line) { return EqualsNoCase(Trimmed(line), kOptionsHeader); }

bool SplitOptionLine(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view text = Trimmed(line);
  const size_t equals = text.find('=');
  if (text.empty() || text[0] == '#' || text[0] == ';' || equals == std::string_view::npos) {
    return false;
  }
  key = Trimmed(text.substr(0, equals));
  value = Trimmed(text.substr(equals + 1));
  return true;
}

bool ReadOptionLine(std::string_view line, Options& options, std::string& refusal) {
  const std::string_view text = Trimmed(line);
  if (text.empty() || text[0] == '#' || text[0] == ';') return true;
  std::string_view key;
  std::string_view value;
  if (!SplitOptionLine(text, key, value)) {
    refusal = "\"" + std::string(text) + "\" is no option: an option is written key = value";
    return false;
  }
  for (const KeyRow& row : kKeys) {
    if (row.key.key != key) continue;
    if (row.read(value, options)) return true;
    refusal = "the option " + std::string(key) + " takes " + std::string(row.key.values) +
              ", not \"" + std::string(value) + "\"";
    return false;
  }
  refusal = "\"" + std::string(key) + "\" is not an option this program knows";
  return false;
}

}  // namespace webdir
