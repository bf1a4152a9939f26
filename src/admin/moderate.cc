// The moderation commands: list entries, delete them as the program's
// delete does, set an entry's own password, and compact the file now.
#include <algorithm>
#include <climits>
#include <ostream>
#include <set>

#include "admin/commands.h"
#include "admin/site.h"
#include "admin/utf8.h"
#include "entry/stored_entry.h"
#include "lookup/collect.h"
#include "ops/access.h"
#include "store/purge.h"
#include "store/time_stamp.h"
#include "text/text.h"

namespace webdir::admin {
namespace {

// A list column is cut to this many characters.
constexpr size_t kColumnMost = 30;
// List shows this many fields after the name besides the time stamp.
constexpr int kListedFields = 3;

// The name as the program's forms send it: cut to the name field's width
// less one byte, never inside a character.
std::string NameAsSent(std::string_view name, const RecordLayout& layout) {
  const auto room = static_cast<size_t>(std::max(layout.width[kNameSlot] - 1, 0));
  return std::string(name.substr(0, CharacterSafeLength(name, room)));
}

std::string Cell(std::string_view text) {
  const std::string shown = Printable(text);
  std::string_view cut = CutShown(shown, kColumnMost);
  return cut.size() < shown.size() ? std::string(CutShown(shown, kColumnMost - 3)) + "..." : shown;
}

void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], ShownLength(row[c]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line.append(widths[c] - ShownLength(row[c]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

// The day a stored stamp stands for, counted back from `today`; the
// smallest number for a stamp of no known form.
int64_t StampDay(std::string_view stamp, const std::tm& today) {
  const std::optional<int64_t> age = TimeStampAge(stamp, today);
  return age ? -*age : INT64_MIN;
}

}  // namespace

int List(const Context& context, const ListOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  std::optional<Site> site = LoadSite(options.settings, err);
  if (!site) return kFailed;
  const Settings& s = site->settings;
  if (!LinesReadable(*site, err)) return kFailed;
  const RecordLayout& layout = site->layout;
  const int n = layout.fieldCount;
  int field = -1;
  if (options.field) {
    field = FieldByName(s, *options.field);
    if (field < 0 || field > TimeStampSlot(n)) {
      Complain(err) << "--field " << *options.field << ": no field of that name can be searched\n";
      return kUsage;
    }
  }
  if (options.newest && *options.newest < 0) {
    Complain(err) << "--newest takes a count of 0 or more\n";
    return kUsage;
  }
  RecordFile file(s.recordFilePath, layout, context.files);
  const Opened opened = OpenForReading(file, *site, err);
  if (opened == Opened::Failed) return kFailed;
  std::vector<int32_t> lines;
  if (opened == Opened::Yes) {
    MatchList list;
    if (options.match && !options.match->empty()) {
      // A search as the search form makes it, without its limit on matches.
      Settings unlimited = s;
      unlimited.maxMatches = INT_MAX;
      CollectMatches(file, unlimited, RequestMode::Search, *options.match, field, list);
    } else {
      CollectAllLive(file, list);
    }
    lines = std::move(list.matches);
  }
  struct Listed {
    int32_t line;
    std::string text;
    int64_t day = 0;  // with --newest: its time stamp's day, worked out once
  };
  std::vector<Listed> entries;
  entries.reserve(lines.size());
  for (int32_t line : lines) {
    EntryRecord record;
    // A line that cannot be read is listed with empty fields.
    (void)file.ReadRecord(line, &record);
    entries.push_back({line, record.Text()});
  }
  if (options.newest) {
    const std::tm today = RequestTime(context.clock).Get();
    for (Listed& e : entries) e.day = StampDay(FieldOf(e.text, layout, TimeStampSlot(n)), today);
    std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) {
      return a.day != b.day ? a.day > b.day : a.line > b.line;
    });
    if (entries.size() > static_cast<size_t>(*options.newest)) {
      entries.resize(static_cast<size_t>(*options.newest));
    }
  }

  std::vector<int> shown = {kNameSlot, TimeStampSlot(n)};
  for (int i = 1; i < TimeStampSlot(n) && static_cast<int>(shown.size()) < 2 + kListedFields; ++i) {
    shown.push_back(i);
  }
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head = {"line"};
  for (int i : shown) head.push_back(Cell(s.fieldNames[static_cast<size_t>(i)]));
  rows.push_back(std::move(head));
  for (const Listed& e : entries) {
    std::vector<std::string> row = {std::to_string(e.line)};
    for (int i : shown) row.push_back(Cell(FieldOf(e.text, layout, i)));
    rows.push_back(std::move(row));
  }
  PrintTable(out, rows);
  out << entries.size() << (entries.size() == 1 ? " entry" : " entries") << "\n";
  return kDone;
}

int Delete(const Context& context, const DeleteOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  if (options.names.empty() && options.lines.empty()) {
    Complain(err) << "name the entries to delete: NAME or --line N\n";
    return kUsage;
  }
  std::optional<Site> site = LoadWritableSite(options.settings, err);
  if (!site) return kFailed;
  const Settings& s = site->settings;
  const RecordLayout& layout = site->layout;
  const Owner owner = OwnerOf(s.recordFilePath);
  RecordFile file(s.recordFilePath, layout, context.files);
  const RequestTime now(context.clock);
  if (options.yes) {
    if (!OpenForWriting(file, *site, now, err)) return kFailed;
  } else if (OpenForReading(file, *site, err) != Opened::Yes) {
    return kFailed;
  }

  // Every entry to delete, found before any is touched.
  std::set<int64_t> targets;
  bool missing = false;
  for (const std::string& name : options.names) {
    const std::vector<int32_t> found = EntriesNamed(file, s, NameAsSent(name, layout));
    if (found.size() == 1) {
      targets.insert(found[0]);
      continue;
    }
    missing = true;
    if (found.empty()) {
      err << file.Path() << ": error: no entry is named \"" << Printable(name) << "\"\n";
    } else {
      err << file.Path() << ": error: " << found.size() << " entries are named \""
          << Printable(name) << "\" (lines";
      for (int32_t line : found) err << " " << line;
      err << "): name the one to delete with --line\n";
    }
  }
  for (int64_t line : options.lines) {
    EntryRecord record;
    // A line that cannot be read is taken for live: its delete reads it
    // again and fails on its own.
    if (line >= 1 && line < file.LineCount()) (void)file.ReadRecord(line, &record);
    if (line >= 1 && line < file.LineCount() && record.IsLive()) {
      targets.insert(line);
    } else {
      err << file.Path() << ":" << line << ": error: no entry on this line\n";
      missing = true;
    }
  }
  if (missing) {
    err << "nothing was deleted\n";
    return kFailed;
  }
  for (int64_t line : targets) {
    EntryRecord record;
    // A line that cannot be read is named by its number alone.
    (void)file.ReadRecord(line, &record);
    out << (options.yes ? "deleting" : "would delete") << " line " << line << ": "
        << Printable(record.GetField(layout, kNameSlot)) << " ("
        << Printable(record.GetField(layout, layout.TimeStampField())) << ")\n";
  }
  if (!options.yes) {
    out << "nothing was deleted: add --yes to delete " << targets.size()
        << (targets.size() == 1 ? " entry" : " entries") << "\n";
    return kDone;
  }
  size_t done = 0;
  for (int64_t line : targets) {
    if (WriteResult deleted = file.DeleteLine(line); !deleted.ok()) {
      Complain(err) << "deleting line " << line << " failed: " << deleted.status.Describe()
                    << (deleted.restored
                            ? "; it is as it was"
                            : "; it may be deleted: " + deleted.restoreFailure.Describe())
                    << " (" << done << " deleted before it)\n";
      return kFailed;
    }
    ++done;
  }
  out << "deleted " << done << (done == 1 ? " entry" : " entries") << "\n";
  // As after the program's delete, the next request would apply the
  // threshold rule; it is applied here and now.
  const bool due = ThresholdReached(file, s);
  const PurgeReport report = ApplyThresholdRule(file, s);
  if (!report.compaction.ok() || !report.status.ok()) {
    Complain(err) << "warning: the compaction due failed: "
                  << (!report.compaction.ok() ? report.compaction : report.status).Describe()
                  << "; the next request tries again\n";
  } else if (due) {
    file.ForgetNote();
    KeepOwner(file.Path(), owner, err);
    out << "the deleted lines reached the compaction threshold: the file was compacted\n";
  }
  return kDone;
}

int Passwd(const Context& context, const PasswdOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  std::optional<Site> site = LoadWritableSite(options.settings, err);
  if (!site) return kFailed;
  const Settings& s = site->settings;
  const RecordLayout& layout = site->layout;
  RecordFile file(s.recordFilePath, layout, context.files);
  const RequestTime now(context.clock);
  if (!OpenForWriting(file, *site, now, err)) return kFailed;
  const std::vector<int32_t> found = EntriesNamed(file, s, NameAsSent(options.name, layout));
  if (found.size() != 1) {
    err << file.Path() << ": error: "
        << (found.empty() ? "no entry is" : std::to_string(found.size()) + " entries are")
        << " named \"" << Printable(options.name) << "\"\n";
    return kFailed;
  }
  if (!s.Has(PasswordsOn) || !s.Has(PerEntryPasswords)) {
    out << "note: per-entry passwords are off in " << site->path
        << ": the program does not ask for this password until they are on\n";
  }
  std::optional<std::string> password =
      context.console.readSecret
          ? context.console.readSecret("New password for " + options.name + ": ")
          : std::nullopt;
  if (!password) {
    Complain(err) << "no password given; nothing was changed\n";
    return kFailed;
  }
  const int slot = layout.PasswordField();
  const auto room = static_cast<size_t>(std::max(layout.width[slot] - 1, 0));
  std::string refusal;
  if (password->empty()) {
    refusal = "the password is empty (the entry would open only with the master password)";
  } else if (password->find_first_of(" \t") != std::string::npos) {
    refusal = "the password holds a space, which the form squeezes";
  } else if (!IsOwnPassword(*password)) {
    refusal = "\"" + *password + "\" is an action word, which the program takes for no password";
  } else if (password->find_first_of(std::string("\r\n\x01\x02", 4)) != std::string::npos) {
    refusal = "the password holds a control character";
  } else if (password->size() > room) {
    refusal = "the password is longer than the " + std::to_string(room) +
              " bytes that the password field keeps";
  }
  if (!refusal.empty()) {
    Complain(err) << refusal << "; nothing was changed\n";
    return kFailed;
  }
  EntryRecord record;
  const Status read = file.ReadRecord(found[0], &record);
  std::string line = record.Text();
  if (!read.ok() || line.size() != static_cast<size_t>(layout.recordWidth)) {
    Complain(err) << "reading line " << found[0] << " of " << file.Path()
                  << " failed; nothing was changed\n";
    return kFailed;
  }
  SetSlot(line, layout, slot, StoredFieldText({"", *password}, layout.width[slot]));
  if (WriteResult written = file.ReplaceLine(found[0], line); !written.ok()) {
    Complain(err) << "writing the password failed: " << written.status.Describe()
                  << (written.restored
                          ? "; nothing was changed"
                          : "; the line may be changed: " + written.restoreFailure.Describe())
                  << "\n";
    return kFailed;
  }
  out << "the password of \"" << Printable(options.name) << "\" (line " << found[0] << ") is set\n";
  return kDone;
}

int Compact(const Context& context, const CompactOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  std::optional<Site> site = LoadWritableSite(options.settings, err);
  if (!site) return kFailed;
  const Settings& s = site->settings;
  const Owner owner = OwnerOf(s.recordFilePath);
  RecordFile file(s.recordFilePath, site->layout, context.files);
  const RequestTime now(context.clock);
  if (!OpenForWriting(file, *site, now, err)) return kFailed;
  const int64_t before = file.LineCount();
  {
    RecordFile::Batch batch(file);
    if (Status status = batch.Compact(); !status.ok()) {
      Complain(err) << "compacting " << file.Path() << " failed: " << status.Describe()
                    << "; the file is as it was\n";
      return kFailed;
    }
    // A rewritten file is synced before it takes the old one's place; only a
    // counter set back to 0 in place (nothing was deleted) waits for this.
    if (Status synced = batch.Commit(); !synced.ok()) {
      Complain(err) << "warning: " << synced.Describe()
                    << ": the counter set back to 0 may not be on the disk yet\n";
    }
  }
  file.ForgetNote();
  KeepOwner(file.Path(), owner, err);
  out << "compacted " << file.Path() << ": " << (before - file.LineCount())
      << " deleted lines removed, " << (file.LineCount() - 1) << " entries kept\n";
  return kDone;
}

}  // namespace webdir::admin
