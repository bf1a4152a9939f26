// The configuration of one installation, read from its positional settings
// file. Filled once by LoadSettings at the start of a run, then only read.
//
// The file is positional: a section is known only by how many "[" header
// lines came before it, a value only by its line's position after its header.
// Section and key names are for the human reader and are never compared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/options.h"
#include "core/status.h"
#include "core/types.h"

namespace webdir {

inline constexpr int kMaxFields = 20;
inline constexpr int kMaxOptions = 20;

// Bits of Settings::flags.
enum PasswordFlag : uint32_t {
  PasswordsOn = 0x01,
  SearchPasswordSet = 0x02,
  ChangePasswordSet = 0x04,
  AddPasswordSet = 0x08,
  CaseSensitivePasswords = 0x10,
  PerEntryPasswords = 0x20,
  MasterPasswordSet = 0x40,
};

// The options of one drop-down list. Its kMaxOptions texts are made only
// when one is set, so the lists of fields that have none (most of them) cost
// a pointer each rather than twenty strings: a Settings stays small to make
// and to copy.
class OptionList {
 public:
  OptionList() = default;
  OptionList(const OptionList& other)
      : items_(other.items_ ? std::make_unique<Items>(*other.items_) : nullptr) {}
  OptionList& operator=(const OptionList& other) {
    if (this != &other) items_ = other.items_ ? std::make_unique<Items>(*other.items_) : nullptr;
    return *this;
  }
  OptionList(OptionList&&) noexcept = default;
  OptionList& operator=(OptionList&&) noexcept = default;
  ~OptionList() = default;

  // Option k (below kMaxOptions); "" when it was never set.
  const std::string& operator[](size_t k) const { return items_ ? (*items_)[k] : None(); }
  std::string& operator[](size_t k) {
    if (!items_) items_ = std::make_unique<Items>();
    return (*items_)[k];
  }

 private:
  using Items = std::array<std::string, kMaxOptions>;
  static const std::string& None();
  std::unique_ptr<Items> items_;
};

struct Settings {
  // Section 1: addresses and the record file.
  std::string mainPageUrl;
  std::string scriptUrl;
  std::string recordFilePath;
  // Section 2.
  std::string webmasterEmail;
  // Section 3: passwords.
  uint32_t flags = 0;
  std::string searchPassword;
  std::string changePassword;
  std::string addPassword;
  std::string masterPassword;
  // Section 4: the fields of an entry.
  int32_t fieldCount = 0;
  std::array<uint16_t, kMaxFields> fieldWidths{};
  // Bit i: width i was written with a sign or above 65535, which a width
  // cannot hold (it reads as another number); the settings are refused.
  uint32_t widthsOutOfRange = 0;
  std::array<std::string, kMaxFields> fieldNames{};
  std::array<int16_t, kMaxFields> requiredFields{};
  int32_t compactThreshold = 0;
  // Section 5: time stamps and expiry.
  int32_t dateFormat = 0;
  int32_t expiryDays = 0;
  // Section 7: searching.
  int32_t maxMatches = 0;
  std::array<int16_t, kMaxFields> sortChoices{};
  // Section 8: pages.
  std::string siteName;
  std::string listHeading;
  int32_t formLineWidth = 0;
  std::array<uint16_t, kMaxFields> tableFields{};
  std::array<uint16_t, kMaxFields> tableColspans{};
  std::array<int16_t, kMaxFields> inputSizes{};
  std::array<InputKind, kMaxFields> inputKinds{};
  std::array<OptionList, kMaxFields> selectOptions{};
  std::array<uint16_t, kMaxFields> optionCounts{};
  std::array<int16_t, kMaxFields> textareaRows{};
  std::array<int16_t, kMaxFields> textareaCols{};

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  // Fields that the loops over fields may visit: fieldCount kept within 0..20.
  int FieldsInRange() const {
    return fieldCount < 0 ? 0 : (fieldCount > kMaxFields ? kMaxFields : fieldCount);
  }
  // The [Options] section, and why it is refused ("" when it is not), at
  // the file line `optionsRefusalLine` (from 1).
  Options options;
  std::string optionsRefusal;
  int optionsRefusalLine = 0;
};

// How the parser reads a settings file's bytes, for a tool that must read
// it the same way: CR LF as LF (the text is `fileBytes` itself when it
// holds no CR, otherwise made in `storage`), then lines handed out in
// pieces of at most kSettingsPieceBytes, each through its LF when one falls
// within it (a longer line is read in pieces, each counting as a line).
inline constexpr size_t kSettingsPieceBytes = 5000 - 1;
std::string_view SettingsText(std::string_view fileBytes, std::string& storage);
// The length of the piece that starts at `pos` of `text` (0 at its end).
size_t SettingsPieceLength(std::string_view text, size_t pos);

// Fills `settings` from the bytes of a settings file, each value line by its
// row of the table of places (settings_places.h). Never fails: missing
// lines keep their defaults, malformed numbers read as their leading digits.
void ParseSettings(std::string_view fileBytes, Settings& settings);

// Which settings file a run read: its device and inode tell it from a file
// put in its place, its size and modification time from itself written
// again. Unknown (never equal to a path's) when the file could not be asked.
struct SettingsFileVersion {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const SettingsFileVersion&) const = default;
};

// Reads the settings file at `path` into `settings`, into `read` (when
// given) the version of the file it read, and into `text` (when given) its
// bytes. Fails, leaving `settings` as it was, when the file cannot be
// opened (NotFound when nothing is there) or read to its end (a folder, a
// failing disk); the Status's error() is the errno, never 0.
Status LoadSettings(const std::string& path, Settings& settings,
                    SettingsFileVersion* read = nullptr, std::string* text = nullptr);

// Whether `path` still names the settings file `read` describes, as it was
// then: one stat. False when `read` is unknown or the path names nothing.
bool SettingsFileUnchanged(const std::string& path, const SettingsFileVersion& read);

// The field a list item of the sort choices or the table fields names: the
// last of fields 0..N-2 whose name equals `item` ignoring case, or -1.
int FindFieldName(const Settings& settings, std::string_view item);

// The field name a sort choice offers: fieldNames[choice], reading nothing
// outside the names (a slot that names no field, the end mark -1 first,
// offers field 0).
std::string_view SortChoiceName(const Settings& settings, int choice);

// The settings path for an invocation path: the last path component cut
// before its first '.', then ".ini"; a last component without '.' gets
// ".ini" appended to the whole path.
std::string SettingsPathFor(std::string_view invocationPath);

// Whether these settings describe entries the record file can hold: ok, or
// Refused with the reason as its text (Describe()): fewer than 3 or more
// than 20 fields, a name slot below 3 bytes, another slot (the time stamp
// aside) below 2, or slots below 8 bytes together (the header line's
// counter needs them).
Status CheckDataModel(const Settings& settings);

// Why the program's own forms and links cannot work under these settings,
// or the empty text: every item is cut to the width of the field at its
// position, so each item the forms send at position p (the action words,
// the search form's field and sort lists, the passwords typed where their
// boxes stand) must fit field p's width less one byte. Names the field,
// its width, the item (a password by what it is, never its text) and the
// width needed.
std::string CheckFormsFit(const Settings& settings);

}  // namespace webdir
