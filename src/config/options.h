// The [Options] section: a section after the eight positional ones, headed
// "[Options]", of `key = value` lines. Blank lines and lines that start with
// '#' or ';' are skipped; keys and values are trimmed of blanks. A key the
// program does not know, a value it cannot take, or an "[Options]" header
// among the first eight sections refuses the whole settings file, naming
// the key and its line. Without the section every option has its default,
// and the program behaves as it always did.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace webdir {

// How keyword searches and name lookups compare letters: 'A' to 'Z' alone
// (the default), or by Unicode simple case folding.
enum class FoldCase { Ascii, Unicode };

// What pages show of a field shown as an e-mail link: the address
// (plain), nothing (hidden), or nothing but a way to write to it (contact).
enum class EmailDisplay { Plain, Hidden, Contact };

// The sendmail program used without the option.
inline constexpr std::string_view kDefaultSendmail = "/usr/sbin/sendmail";
// How the pages look: the classic pages as they always were, or HTML5 pages
// that phones and screen readers can use. Both send the same form items.
enum class Theme { Classic, Modern };

// The results a modern page shows at most when page-size is not given.
inline constexpr int kModernPageSize = 50;
// The largest page-size a settings file may give.
inline constexpr int kMostPageSize = 100000;

// What the options set.
struct Options {
  bool present = false;  // the file has an [Options] section
  FoldCase foldCase = FoldCase::Ascii;
  bool vcard = false;       // act=vcard gives an entry as a vCard
  bool moderation = false;  // new entries wait beside the record file for the owner
  std::string notify;       // one plain address told of every write; empty: none
  std::string sendmail = std::string(kDefaultSendmail);  // an absolute path
  EmailDisplay emailDisplay = EmailDisplay::Plain;
  // Whether the rows offer "Send a message" (act=contact).
  bool contact = false;
  // The forms that write carry a signed time token and a trap box; a write
  // without a valid token, or with the trap filled, is refused.
  bool spamGuard = false;
  int spamMinSeconds = 3;  // a token younger than this is refused
  int spamMaxHours = 24;   // and one older than this
  // At most `rateLimitCount` writes per client network in a sliding window
  // of `rateLimitWindow` seconds (an hour or a day); 0 writes: no limit.
  int rateLimitCount = 0;
  int rateLimitWindow = 0;
  Theme theme = Theme::Classic;
  std::string language = "en";  // the modern pages' <html lang>
  std::string stylesheet;       // linked by modern pages in place of their own; "" for none
  int pageSize = -1;            // results per modern page, 0 for all; -1: not given

  // The results one modern page shows; 0 for all of them.
  int ResultsPerPage() const { return pageSize < 0 ? kModernPageSize : pageSize; }
  // A search index beside the record file (auto), used from
  // indexMinEntries live entries on; off: never.
  bool indexAuto = false;
  int64_t indexMinEntries = 100000;
};

// One key the grammar knows, for the tools that list and document them.
struct OptionKey {
  std::string_view key;
  std::string_view values;       // what it takes, as the manual says it
  std::string_view byDefault;    // the value without the key
  std::string_view description;  // in a few words
};

// Every key the program takes, in the order the manual lists them.
std::span<const OptionKey> OptionKeys();

// The title of the section, and whether a header line names it.
inline constexpr std::string_view kOptionsHeader = "[Options]";
bool IsOptionsHeader(std::string_view line);

// The key and value of an option line, trimmed; false for a blank line, a
// comment or a line without '='.
bool SplitOptionLine(std::string_view line, std::string_view& key, std::string_view& value);

// Reads one line of the section (its line end taken off); returns false,
// with `refusal` set (what is wrong, naming the key), for a line the program
// cannot take.
bool ReadOptionLine(std::string_view line, Options& options, std::string& refusal);

}  // namespace webdir
