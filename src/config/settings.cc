#include "config/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/settings_places.h"
#include "text/text.h"

namespace webdir {

const std::string& OptionList::None() {
  static const std::string none;
  return none;
}

std::string_view SortChoiceName(const Settings& settings, int choice) {
  if (choice < 0 || choice >= kMaxFields) choice = 0;
  return settings.fieldNames[static_cast<size_t>(choice)];
}

int FindFieldName(const Settings& settings, std::string_view item) {
  int found = -1;
  for (int j = 0; j <= TimeStampSlot(settings.FieldsInRange()); ++j) {
    if (EqualsNoCase(settings.fieldNames[static_cast<size_t>(j)], item)) found = j;
  }
  return found;
}

std::string_view SettingsText(std::string_view fileBytes, std::string& storage) {
  // Line ends are LF or CR LF; reading in text mode turns CR LF into LF. A
  // file without CR is read as it stands.
  if (fileBytes.find('\r') == std::string_view::npos) return fileBytes;
  storage.clear();
  storage.reserve(fileBytes.size());
  for (size_t i = 0; i < fileBytes.size(); ++i) {
    if (fileBytes[i] == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') continue;
    storage.push_back(fileBytes[i]);
  }
  return storage;
}

size_t SettingsPieceLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const size_t limit = std::min(text.size() - pos, kSettingsPieceBytes);
  const size_t lf = text.substr(pos, limit).find('\n');
  return lf == std::string_view::npos ? limit : lf + 1;
}

void ParseSettings(std::string_view fileBytes, Settings& settings) {
  std::string storage;
  ReadSettingsText(SettingsText(fileBytes, storage), settings);
}

namespace {

SettingsFileVersion VersionOf(const struct stat& info) {
  return {.known = true,
          .device = static_cast<uint64_t>(info.st_dev),
          .inode = static_cast<uint64_t>(info.st_ino),
          .size = static_cast<int64_t>(info.st_size),
          .modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec),
          .modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

Status LoadSettings(const std::string& path, Settings& settings, SettingsFileVersion* read,
                    std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Failed(Status::Step::Open, errno != 0 ? errno : EIO, path);
  // The file's size, asked once, gives its version and spares the read that
  // would find its end: a regular file read short of the room it was given
  // has ended.
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (read != nullptr) *read = regular ? VersionOf(info) : SettingsFileVersion{};
  const size_t expected = regular ? static_cast<size_t>(info.st_size) : 0;
  // Read straight into the text, which grows when the file is larger.
  std::string bytes(4096, '\0');
  if (expected >= bytes.size()) bytes.resize(expected + 1);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Settings read in part are no settings: a run must not go on with
      // the defaults of the lines it missed.
      const int error = errno != 0 ? errno : EIO;
      ::close(fd);
      return Status::Failed(Status::Step::Read, error, path);
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (regular && used >= expected && used < bytes.size()) break;
  }
  ::close(fd);
  bytes.resize(used);
  ParseSettings(bytes, settings);
  if (text != nullptr) *text = std::move(bytes);
  return {};
}

bool SettingsFileUnchanged(const std::string& path, const SettingsFileVersion& read) {
  struct stat info {};
  return read.known && ::stat(path.c_str(), &info) == 0 && VersionOf(info) == read;
}

std::string SettingsPathFor(std::string_view invocationPath) {
  size_t slash = invocationPath.rfind('/');
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = invocationPath.find('.', nameStart);
  std::string path(invocationPath.substr(0, dot));
  path += ".ini";
  return path;
}

Status CheckDataModel(const Settings& s) {
  if (s.fieldCount < 3 || s.fieldCount > kMaxFields) {
    return Status::Refused(
        "The number of fields must be between 3 and 20; the settings file gives " +
        std::to_string(s.fieldCount) + ".");
  }
  for (int i = 0; i < s.fieldCount; ++i) {
    if ((s.widthsOutOfRange >> i & 1U) != 0) {
      return Status::Refused("The width of field " + std::to_string(i + 1) +
                             " must be a whole number from 0 to 65535.");
    }
  }
  if (s.fieldWidths[0] < 3) {
    return Status::Refused("The first field (the name) must be at least 3 bytes wide.");
  }
  int recordWidth = 0;
  for (int i = 0; i < s.fieldCount; ++i) {
    if (i > 0 && i != TimeStampSlot(s.fieldCount) && s.fieldWidths[i] < 2) {
      return Status::Refused("Field " + std::to_string(i + 1) + " must be at least 2 bytes wide.");
    }
    recordWidth += s.fieldWidths[i];
  }
  // The header line holds the deleted-line counter: seven digits and a mark.
  if (recordWidth < 8) {
    return Status::Refused(
        "The fields must be at least 8 bytes wide together; the settings file gives " +
        std::to_string(recordWidth) + ".");
  }
  return {};
}

namespace {

// One item that the program's own forms and links send: where, what, and
// the words that name it in a refusal (put together only for a refusal).
struct FormItem {
  enum class Kind { Action, AllChoice, FieldChoice, SortChoice, Password };
  int position;           // 1-based
  std::string_view text;  // what is sent
  Kind kind;
  std::string_view word;        // the action, the field name, or which password
  std::string_view where = {};  // the form (or box) it is sent from
};

std::string Describe(const FormItem& item) {
  const std::string word(item.word);
  const std::string where(item.where);
  switch (item.kind) {
    case FormItem::Kind::Action:
      return "the action \"" + word + "\" of " + where;
    case FormItem::Kind::AllChoice:
      return "the choice \"all\" of the search form's field list";
    case FormItem::Kind::FieldChoice:
      return "the field name \"" + word + "\" in the search form's field list";
    case FormItem::Kind::SortChoice:
      return "the sort choice \"" + word + "\" of the search form";
    case FormItem::Kind::Password:
      return "the " + word + " password typed in " + where;
  }
  return "";
}

// Visits every item the program's own forms and links send, where it is
// sent, until `visit` returns false.
template <typename Visit>
void ForEachItemTheFormsSend(const Settings& s, Visit visit) {
  using Kind = FormItem::Kind;
  const int n = s.FieldsInRange();
  bool going = true;
  auto item = [&](const FormItem& sent) { going = going && visit(sent); };
  auto action = [&](int position, std::string_view word, std::string_view form) {
    item({position, word, Kind::Action, word, form});
  };
  auto password = [&](int position, std::string_view text, std::string_view which,
                      std::string_view box) {
    if (!text.empty()) item({position, text, Kind::Password, which, box});
  };
  const std::string_view master =
      s.Has(MasterPasswordSet) ? std::string_view(s.masterPassword) : std::string_view();
  const bool searchBox = s.Has(SearchPasswordSet);
  const bool deleteBox = s.Has(ChangePasswordSet) || s.Has(PerEntryPasswords);

  // The search form: keyword, search field, sort field, [password], act.
  item({2, "all", Kind::AllChoice, "all"});
  for (int j = 0; j <= TimeStampSlot(n); ++j) {
    const std::string& name = s.fieldNames[static_cast<size_t>(j)];
    item({2, name, Kind::FieldChoice, name});
  }
  for (int k = 0; k < kMaxFields && (k == 0 || s.sortChoices[static_cast<size_t>(k)] >= 1); ++k) {
    const std::string_view name = SortChoiceName(s, s.sortChoices[static_cast<size_t>(k)]);
    item({3, name, Kind::SortChoice, name});
  }
  // A form whose password box, when shown, stands at `boxAt` before its
  // action: the form's own password and the master password are typed there.
  auto guarded = [&](int boxAt, bool hasBox, std::string_view own, std::string_view ownName,
                     std::string_view box, std::string_view word, std::string_view form) {
    if (hasBox) {
      password(boxAt, own, ownName, box);
      password(boxAt, master, "master", box);
    }
    action(hasBox ? boxAt + 1 : boxAt, word, form);
  };
  // keyword, search field, sort field, [password], act
  guarded(4, searchBox, s.searchPassword, "search", "the search form", "search", "the search form");
  // The profile form and links: name, [password], act.
  guarded(2, searchBox, s.searchPassword, "search", "the profile form", "profile",
          "the profile form and links");
  // The delete forms: name, [password], act.
  guarded(2, deleteBox, s.Has(ChangePasswordSet) ? std::string_view(s.changePassword) : "",
          "change", "the delete form", "delete", "the delete form");
  // The list of all entries: [password], act.
  guarded(1, searchBox, s.searchPassword, "search", "the list-all form", "display",
          "the list-all link");
  // The entry form: the fields, then the password box or the action.
  if (s.Has(PasswordsOn)) {
    password(n, s.Has(AddPasswordSet) ? std::string_view(s.addPassword) : "", "add",
             "the entry form");
    password(n, s.Has(ChangePasswordSet) ? std::string_view(s.changePassword) : "", "change",
             "the entry form");
    password(n, master, "master", "the entry form");
  } else {
    action(n, "add", "the entry form");
    action(n, "newinfo", "the entry form");
  }
}

}  // namespace

std::string CheckFormsFit(const Settings& s) {
  const int n = s.FieldsInRange();
  std::string reason;
  ForEachItemTheFormsSend(s, [&](const FormItem& item) {
    if (item.position < 1 || item.position > n) return true;  // not cut
    const int width = s.fieldWidths[static_cast<size_t>(item.position - 1)];
    if (static_cast<int>(item.text.size()) <= width - 1) return true;
    const std::string& name = s.fieldNames[static_cast<size_t>(item.position - 1)];
    reason = "Field " + std::to_string(item.position) + " (" + name + ") is " +
             std::to_string(width) + " bytes wide, but " + Describe(item) + " is sent in its place";
    if (item.kind != FormItem::Kind::Password) reason += " and would be cut";
    reason += "; it needs a width of at least " + std::to_string(item.text.size() + 1) + ".";
    return false;
  });
  return reason;
}

}  // namespace webdir
