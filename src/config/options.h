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

// What the options set.
struct Options {
  bool present = false;  // the file has an [Options] section
  FoldCase foldCase = FoldCase::Ascii;
  bool vcard = false;  // act=vcard gives an entry as a vCard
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
