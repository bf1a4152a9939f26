/*
 * Turns the lines of the [Options] section into fields of an Options, and supplies the list of
 * keys that tools can print. A table pairs the description of a key with the function that reads
 * its value. ReadOptionLine trims a line, splits it at '=', finds the key's row and hands the
 * value to that row's reader. A reader writes to Options only once the whole value has passed, so
 * a refused line leaves the options as they were. Lines are taken one at a time, so when a key is
 * repeated the last accepted value stands.
 */
#include "config/options.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "text/mail_message.h"
#include "text/text.h"

namespace webdir {
namespace {

// Gives a view into the same bytes, so it lives only as long as the caller's text. A text of
// nothing but blanks becomes empty. A line feed is not a blank here, which is why lines must come
// with their line end taken off.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A key's reader: false when the value is not one it takes.
using ReadValue = bool (*)(std::string_view value, Options& options);

// One of a few words, each naming a value of `chosen`.
template <typename Choice>
bool ReadChoice(std::string_view value,
                std::initializer_list<std::pair<std::string_view, Choice>> words, Choice& chosen) {
  // The comparison is exact: "Classic" does not match "classic". Without a match, `chosen` keeps
  // the value it had.
  for (const auto& [word, choice] : words) {
    if (value != word) continue;
    chosen = choice;
    return true;
  }
  return false;
}

bool ReadFoldCase(std::string_view value, Options& options) {
  return ReadChoice(value, {{"ascii", FoldCase::Ascii}, {"unicode", FoldCase::Unicode}},
                    options.foldCase);
}

bool ReadOnOff(std::string_view value, bool& on) {
  if (value != "on" && value != "off") return false;
  // Only "on" and "off" get this far, so anything that is not "on" is "off".
  on = value == "on";
  return true;
}

bool ReadVcard(std::string_view value, Options& options) { return ReadOnOff(value, options.vcard); }

bool ReadModeration(std::string_view value, Options& options) {
  return ReadOnOff(value, options.moderation);
}

bool ReadNotify(std::string_view value, Options& options) {
  if (!IsPlainAddress(value)) return false;
  options.notify = std::string(value);
  return true;
}

bool ReadSendmail(std::string_view value, Options& options) {
  // The test for empty must come first, since value[0] may not be read from an empty view. Only
  // the leading '/' is checked, not whether a program is there.
  if (value.empty() || value[0] != '/') return false;
  options.sendmail = std::string(value);
  return true;
}

bool ReadEmailDisplay(std::string_view value, Options& options) {
  if (!ReadChoice(value,
                  {{"plain", EmailDisplay::Plain},
                   {"hidden", EmailDisplay::Hidden},
                   {"contact", EmailDisplay::Contact}},
                  options.emailDisplay)) {
    return false;
  }
  // `contact` is derived from the choice and set on every accepted line, so that "contact"
  // followed by a later "hidden" turns it off again.
  options.contact = options.emailDisplay == EmailDisplay::Contact;
  return true;
}

bool ReadSpamGuard(std::string_view value, Options& options) {
  return ReadOnOff(value, options.spamGuard);
}

// A whole number of decimal digits from `low` to `high`.
bool ReadNumber(std::string_view value, int low, int high, int& number) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. Leading zeros count towards the nine.
  if (value.empty() || value.size() > 9) return false;
  int read = 0;
  for (char c : value) {
    // Signs and inner blanks are refused here too, so no negative number can be written in a
    // settings file.
    if (c < '0' || c > '9') return false;
    // For "120", `read` goes 1, 12, 120.
    read = read * 10 + (c - '0');
  }
  if (read < low || read > high) return false;
  number = read;
  return true;
}

bool ReadSpamMinSeconds(std::string_view value, Options& options) {
  return ReadNumber(value, 0, 86400, options.spamMinSeconds);
}

// The upper bound is 365 days of 24 hours.
bool ReadSpamMaxHours(std::string_view value, Options& options) {
  return ReadNumber(value, 1, 8760, options.spamMaxHours);
}

// The counters of the rate table hold up to 65535 writes a slot.
constexpr int kMostRateLimit = 10000;

bool ReadRateLimit(std::string_view value, Options& options) {
  // Both fields are cleared, so "off" also undoes a limit set by an earlier line.
  if (value == "off") {
    options.rateLimitCount = 0;
    options.rateLimitWindow = 0;
    return true;
  }
  // "20/hour" gives a count of 20 and a window of 3600 seconds. The halves are not trimmed, so "20
  // / hour" is refused.
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view per = value.substr(slash + 1);
  int window = 0;
  if (per == "hour") {
    window = 3600;
  } else if (per == "day") {
    window = 86400;
  } else {
    return false;
  }
  // The count is read into a local so that count and window change together or not at all. Its
  // lowest value is 1: "0/day" is refused, and no limit is written "off".
  int count = 0;
  if (!ReadNumber(value.substr(0, slash), 1, kMostRateLimit, count)) return false;
  options.rateLimitCount = count;
  options.rateLimitWindow = window;
  return true;
}

bool ReadTheme(std::string_view value, Options& options) {
  return ReadChoice(value, {{"classic", Theme::Classic}, {"modern", Theme::Modern}}, options.theme);
}

// A language tag as <html lang> takes it: letters, digits and '-', at most
// 35 bytes, starting with a letter.
bool ReadLanguage(std::string_view value, Options& options) {
  if (value.empty() || value.size() > 35) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // A tag may not end in '-' either: "en-US" passes, "en-" does not.
  if (!letter(value.front()) || value.back() == '-') return false;
  for (char c : value) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  options.language = std::string(value);
  return true;
}

// An http(s) URL or a path on the site, written into an attribute as it
// stands: no quote, '<', '>', blank or control byte.
bool ReadStylesheet(std::string_view value, Options& options) {
  const bool web = value.starts_with("http://") || value.starts_with("https://");
  if (!web && !value.starts_with('/')) return false;
  if (value.starts_with("//")) return false;  // another host, without its scheme
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test; the
    // cast lets non-ASCII bytes through.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>') return false;
  }
  options.stylesheet = std::string(value);
  return true;
}

// 0 is taken and means all results. The -1 that marks a page size not given cannot be written, as
// ReadNumber takes no sign.
bool ReadPageSize(std::string_view value, Options& options) {
  return ReadNumber(value, 0, kMostPageSize, options.pageSize);
}

bool ReadIndex(std::string_view value, Options& options) {
  return ReadChoice(value, {{"auto", true}, {"off", false}}, options.indexAuto);
}

bool ReadIndexMinEntries(std::string_view value, Options& options) {
  // A count of one or more, of up to nine digits.
  int count = 0;
  if (!ReadNumber(value, 1, 999999999, count)) return false;
  options.indexMinEntries = count;
  return true;
}

// Keeps what is told of a key beside the function that reads it, so a new key needs one row here
// besides its field and reader.
struct KeyRow {
  OptionKey key;
  ReadValue read;
};

// The value and default texts are only words for people: readers enforce the ranges, and the
// defaults in force are the initializers in Options. A change to either must be made here too. The
// order of rows is the order OptionKeys gives.
constexpr std::array kKeys = {
    KeyRow{{"theme", "classic|modern", "classic", "how the pages look"}, ReadTheme},
    KeyRow{{"stylesheet", "an http(s) URL or a site path", "",
            "the stylesheet modern pages link instead of their own"},
           ReadStylesheet},
    KeyRow{{"language", "a language tag", "en", "the language modern pages declare"}, ReadLanguage},
    KeyRow{{"page-size", "0..100000", "50",
            "how many results a modern page shows (0: all; classic pages show all)"},
           ReadPageSize},
    KeyRow{{"fold-case", "ascii|unicode", "ascii",
            "how keyword searches and name lookups compare letters"},
           ReadFoldCase},
    KeyRow{{"vcard", "on|off", "off", "whether act=vcard gives an entry as a vCard"}, ReadVcard},
    KeyRow{{"email-display", "plain|hidden|contact", "plain",
            "what pages show of an e-mail field: the address, nothing, or a contact form"},
           ReadEmailDisplay},
    KeyRow{{"spam-guard", "on|off", "off",
            "whether the forms that write carry a signed time token and a trap box"},
           ReadSpamGuard},
    KeyRow{{"spam-min-seconds", "0 to 86400", "3",
            "how many seconds a form's token must be old before it is taken"},
           ReadSpamMinSeconds},
    KeyRow{{"spam-max-hours", "1 to 8760", "24", "how many hours a form's token is taken for"},
           ReadSpamMaxHours},
    KeyRow{{"rate-limit", "N/hour|N/day|off", "off",
            "how many writes one client network may make in an hour or a day"},
           ReadRateLimit},
    KeyRow{{"moderation", "on|off", "off",
            "whether a new entry waits for the owner's approval before it is shown"},
           ReadModeration},
    KeyRow{
        {"notify", "ADDRESS", "none", "the address told by mail of every add, change and delete"},
        ReadNotify},
    KeyRow{{"sendmail", "PATH", kDefaultSendmail, "the mail program, an absolute path"},
           ReadSendmail},
    KeyRow{{"index", "auto|off", "off",
            "whether large directories keep a search index beside the record file"},
           ReadIndex},
    KeyRow{{"index-min-entries", "a count of 1 or more", "100000",
            "the live entries from which the search index is used"},
           ReadIndexMinEntries},
};

// A span needs its OptionKey items side by side, which they are not inside KeyRow, so the keys are
// copied out once into an array that lasts as long as the program.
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
  // The first '=' splits the line, so a value may hold more: "stylesheet = /a.css?v=2" gives the
  // value "/a.css?v=2". A line starting with '=' splits into an empty key, which ReadOptionLine
  // then refuses as unknown.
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
  // Blank lines and comments are accepted before the split, because SplitOptionLine answers false
  // for them as well; after this, its false can only mean a missing '='.
  if (text.empty() || text[0] == '#' || text[0] == ';') return true;
  std::string_view key;
  std::string_view value;
  if (!SplitOptionLine(text, key, value)) {
    refusal = "\"" + std::string(text) + "\" is no option: an option is written key = value";
    return false;
  }
  for (const KeyRow& row : kKeys) {
    // Keys are compared exactly, letter case included, unlike the section header.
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
