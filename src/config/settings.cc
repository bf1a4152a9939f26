#include "config/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "text/text.h"

namespace webdir {
namespace {

// A settings line is read into a buffer of this size, line break included;
// a longer line is read in pieces, each piece counting as a line.
constexpr size_t kLineBufferSize = 5000;

// Hands out the file's lines the way a fixed-size line buffer reads them.
class LineSource {
 public:
  explicit LineSource(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }

  // The next piece of at most kLineBufferSize-1 bytes, through its LF when
  // one falls within it. Empty at the end of the file.
  std::string_view NextPiece() {
    if (AtEnd()) return {};
    size_t limit = std::min(bytes_.size() - pos_, kLineBufferSize - 1);
    std::string_view rest = bytes_.substr(pos_, limit);
    size_t lf = rest.find('\n');
    size_t length = lf == std::string_view::npos ? limit : lf + 1;
    std::string_view piece = rest.substr(0, length);
    pos_ += length;
    return piece;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// The value of the next line: everything after its first '=', without the
// line break; "" for a line without '=' and at the end of the file.
std::string ReadSettingValue(LineSource& source) {
  std::string line(UpToNul(source.NextPiece()));
  std::string text = CutToken(line, '\n');
  CutToken(text, '=');
  return text;
}

bool StartsWithOne(std::string_view value) { return !value.empty() && value[0] == '1'; }

// Items of a comma list, at most kMaxFields, ending at the first empty item.
template <typename Visit>
void ForEachListItem(std::string value, int most, Visit visit) {
  for (int k = 0; k < most; ++k) {
    std::string item = CutToken(value, ',');
    if (item.empty()) return;
    visit(k, item);
  }
}

template <typename Slot>
void ReadNumberList(const std::string& value, std::array<Slot, kMaxFields>& slots) {
  ForEachListItem(value, kMaxFields, [&](int k, const std::string& item) {
    slots[k] = static_cast<Slot>(ParseInt(item));
  });
}

// Index of the last of fields 0..N-2 whose name equals `item` ignoring case,
// or -1.
int FindFieldName(const Settings& settings, std::string_view item) {
  int found = -1;
  for (int j = 0; j <= TimeStampSlot(settings.FieldsInRange()); ++j) {
    if (EqualsNoCase(settings.fieldNames[j], item)) found = j;
  }
  return found;
}

void ReadPerFieldInput(std::string value, Settings& s, int i) {
  s.inputSizes[i] = static_cast<int16_t>(ParseInt(CutToken(value, ',')));
  if (!value.empty() && value[0] == '"') {
    s.inputKinds[i] = InputKind::Textarea;
    value.erase(0, 1);
    s.textareaRows[i] = static_cast<int16_t>(ParseInt(CutToken(value, ',')));
    s.textareaCols[i] = static_cast<int16_t>(ParseInt(CutToken(value, '"')));
  } else if (!value.empty() && value[0] == '(') {
    s.inputKinds[i] = InputKind::Select;
    value.erase(0, 1);
    std::string options = CutToken(value, ')');
    uint16_t count = 0;
    ForEachListItem(options, kMaxOptions, [&](int k, const std::string& item) {
      s.selectOptions[i][k] = item;
      count = static_cast<uint16_t>(k + 1);
    });
    s.optionCounts[i] = count;
  } else {
    s.inputKinds[i] = InputKind::Text;
  }
}

void ReadSection(int section, LineSource& in, Settings& s) {
  switch (section) {
    case 1:
      s.mainPageUrl = ReadSettingValue(in);
      s.scriptUrl = ReadSettingValue(in);
      s.recordFilePath = ReadSettingValue(in);
      break;
    case 2:
      s.webmasterEmail = ReadSettingValue(in);
      break;
    case 3: {
      s.flags = 0;
      if (!StartsWithOne(ReadSettingValue(in))) break;
      s.flags = PasswordsOn;
      s.searchPassword = ReadSettingValue(in);
      if (!s.searchPassword.empty()) s.flags |= SearchPasswordSet;
      s.changePassword = ReadSettingValue(in);
      if (!s.changePassword.empty()) s.flags |= ChangePasswordSet;
      s.addPassword = ReadSettingValue(in);
      if (!s.addPassword.empty()) s.flags |= AddPasswordSet;
      if (StartsWithOne(ReadSettingValue(in))) s.flags |= CaseSensitivePasswords;
      if (StartsWithOne(ReadSettingValue(in))) s.flags |= PerEntryPasswords;
      s.masterPassword = ReadSettingValue(in);
      if (!s.masterPassword.empty()) s.flags |= MasterPasswordSet;
      break;
    }
    case 4: {
      s.fieldCount = ParseInt(ReadSettingValue(in));
      ReadNumberList(ReadSettingValue(in), s.fieldWidths);
      ForEachListItem(ReadSettingValue(in), kMaxFields, [&](int k, const std::string& item) {
        bool required = item[0] == '*';
        s.requiredFields[k] = required ? 1 : 0;
        s.fieldNames[k] = required ? item.substr(1) : item;
      });
      s.compactThreshold = ParseInt(ReadSettingValue(in));
      break;
    }
    case 5:
      s.dateFormat = ParseInt(ReadSettingValue(in));
      s.expiryDays = ParseInt(ReadSettingValue(in));
      break;
    case 7: {
      s.maxMatches = ParseInt(ReadSettingValue(in));
      int taken = 0;
      ForEachListItem(ReadSettingValue(in), kMaxFields, [&](int k, const std::string& item) {
        int field = FindFieldName(s, item);
        if (field >= 0) s.sortChoices[k] = static_cast<int16_t>(field);
        taken = k + 1;
      });
      if (taken < kMaxFields) s.sortChoices[taken] = -1;
      break;
    }
    case 8: {
      s.siteName = ReadSettingValue(in);
      s.listHeading = ReadSettingValue(in);
      s.formLineWidth = ParseInt(ReadSettingValue(in));
      ForEachListItem(ReadSettingValue(in), kMaxFields, [&](int k, const std::string& item) {
        int field = FindFieldName(s, item);
        if (field >= 0) s.tableFields[k] = static_cast<uint16_t>(field + 1);
      });
      ReadNumberList(ReadSettingValue(in), s.tableColspans);
      for (int i = 0; i < s.FieldsInRange(); ++i) ReadPerFieldInput(ReadSettingValue(in), s, i);
      break;
    }
    default:
      break;  // the 6th section and those after the 8th are not read
  }
}

}  // namespace

void ParseSettings(std::string_view fileBytes, Settings& settings) {
  // Line ends are LF or CR LF; reading in text mode turns CR LF into LF.
  std::string text;
  text.reserve(fileBytes.size());
  for (size_t i = 0; i < fileBytes.size(); ++i) {
    if (fileBytes[i] == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') continue;
    text.push_back(fileBytes[i]);
  }
  LineSource source(text);
  int section = 0;
  while (!source.AtEnd()) {
    std::string_view piece = source.NextPiece();
    if (piece.empty() || piece[0] != '[') continue;
    ++section;
    ReadSection(section, source, settings);
  }
}

int LoadSettings(const std::string& path, Settings& settings) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // a read error ends the file where it stands
    bytes.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  ParseSettings(bytes, settings);
  return 0;
}

std::string SettingsPathFor(std::string_view invocationPath) {
  size_t slash = invocationPath.rfind('/');
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = invocationPath.find('.', nameStart);
  std::string path(invocationPath.substr(0, dot));
  path += ".ini";
  return path;
}

std::string CheckDataModel(const Settings& s) {
  if (s.fieldCount < 3 || s.fieldCount > kMaxFields) {
    return "The number of fields must be between 3 and 20; the settings file gives " +
           std::to_string(s.fieldCount) + ".";
  }
  if (s.fieldWidths[0] < 3) {
    return "The first field (the name) must be at least 3 bytes wide.";
  }
  int recordWidth = 0;
  for (int i = 0; i < s.fieldCount; ++i) {
    if (i > 0 && i != TimeStampSlot(s.fieldCount) && s.fieldWidths[i] < 2) {
      return "Field " + std::to_string(i + 1) + " must be at least 2 bytes wide.";
    }
    recordWidth += s.fieldWidths[i];
  }
  // The header line holds the deleted-line counter: seven digits and a mark.
  if (recordWidth < 8) {
    return "The fields must be at least 8 bytes wide together; the settings file gives " +
           std::to_string(recordWidth) + ".";
  }
  return "";
}

namespace {

struct FormItem {
  int position;           // 1-based
  std::string_view text;  // what is sent
  std::string what;       // how the message names it
  bool secret = false;    // a password: named, never shown
};

// Every item the program's own forms and links send, where it is sent.
std::vector<FormItem> ItemsTheFormsSend(const Settings& s) {
  std::vector<FormItem> items;
  const int n = s.FieldsInRange();
  auto action = [&](int position, std::string_view word, std::string_view form) {
    items.push_back(
        {position, word, "the action \"" + std::string(word) + "\" of " + std::string(form)});
  };
  auto password = [&](int position, std::string_view text, std::string_view which,
                      std::string_view box) {
    if (!text.empty()) {
      items.push_back({position, text,
                       "the " + std::string(which) + " password typed in " + std::string(box),
                       true});
    }
  };
  const std::string_view master =
      s.Has(MasterPasswordSet) ? std::string_view(s.masterPassword) : std::string_view();
  const bool searchBox = s.Has(SearchPasswordSet);
  const bool deleteBox = s.Has(ChangePasswordSet) || s.Has(PerEntryPasswords);

  // The search form: keyword, search field, sort field, [password], act.
  items.push_back({2, "all", "the choice \"all\" of the search form's field list"});
  for (int j = 0; j <= TimeStampSlot(n); ++j) {
    const std::string& name = s.fieldNames[static_cast<size_t>(j)];
    items.push_back({2, name, "the field name \"" + name + "\" in the search form's field list"});
  }
  for (int k = 0; k < kMaxFields && (k == 0 || s.sortChoices[static_cast<size_t>(k)] >= 1); ++k) {
    int choice = s.sortChoices[static_cast<size_t>(k)];
    if (choice < 0 || choice >= kMaxFields) choice = 0;
    const std::string& name = s.fieldNames[static_cast<size_t>(choice)];
    items.push_back({3, name, "the sort choice \"" + name + "\" of the search form"});
  }
  if (searchBox) {
    password(4, s.searchPassword, "search", "the search form");
    password(4, master, "master", "the search form");
  }
  action(searchBox ? 5 : 4, "search", "the search form");
  // The profile form and links: name, [password], act.
  if (searchBox) {
    password(2, s.searchPassword, "search", "the profile form");
    password(2, master, "master", "the profile form");
  }
  action(searchBox ? 3 : 2, "profile", "the profile form and links");
  // The delete forms: name, [password], act.
  if (deleteBox) {
    password(2, s.Has(ChangePasswordSet) ? s.changePassword : "", "change", "the delete form");
    password(2, master, "master", "the delete form");
  }
  action(deleteBox ? 3 : 2, "delete", "the delete form");
  // The list of all entries: [password], act.
  if (searchBox) {
    password(1, s.searchPassword, "search", "the list-all form");
    password(1, master, "master", "the list-all form");
  }
  action(searchBox ? 2 : 1, "display", "the list-all link");
  // The entry form: the fields, then the password box or the action.
  if (s.Has(PasswordsOn)) {
    password(n, s.Has(AddPasswordSet) ? s.addPassword : "", "add", "the entry form");
    password(n, s.Has(ChangePasswordSet) ? s.changePassword : "", "change", "the entry form");
    password(n, master, "master", "the entry form");
  } else {
    action(n, "add", "the entry form");
    action(n, "newinfo", "the entry form");
  }
  return items;
}

}  // namespace

std::string CheckFormsFit(const Settings& s) {
  const int n = s.FieldsInRange();
  for (const FormItem& item : ItemsTheFormsSend(s)) {
    if (item.position < 1 || item.position > n) continue;  // not cut
    const int width = s.fieldWidths[static_cast<size_t>(item.position - 1)];
    if (static_cast<int>(item.text.size()) <= width - 1) continue;
    const std::string& name = s.fieldNames[static_cast<size_t>(item.position - 1)];
    std::string reason = "Field " + std::to_string(item.position) + " (" + name + ") is " +
                         std::to_string(width) + " bytes wide, but " + item.what +
                         " is sent in its place";
    if (!item.secret) reason += " and would be cut";
    return reason + "; it needs a width of at least " + std::to_string(item.text.size() + 1) + ".";
  }
  return "";
}

}  // namespace webdir
