// The moderation commands: list entries, delete them as the program's
// delete does, set an entry's own password, and compact the file now.
#include <algorithm>
#include <climits>
#include <optional>
#include <ostream>
#include <set>

#include "admin/commands.h"
#include "admin/site.h"
#include "admin/utf8.h"
#include "entry/stored_entry.h"
#include "lookup/collect.h"
#include "ops/access.h"
#include "ops/request.h"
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
  // A width of 0 would give -1, which as a size_t is a limit beyond any name; the max turns it
  // into room for no bytes.
  const auto room = static_cast<size_t>(std::max(layout.width[kNameSlot] - 1, 0));
  return std::string(name.substr(0, CharacterSafeLength(name, room)));
}

// Control characters are replaced before measuring, so the limit applies to what is printed. A
// text of 35 characters becomes its first 27 and "...", which is 30 again.
std::string Cell(std::string_view text) {
  const std::string shown = Printable(text);
  std::string_view cut = CutShown(shown, kColumnMost);
  return cut.size() < shown.size() ? std::string(CutShown(shown, kColumnMost - 3)) + "..." : shown;
}

// Goes over the rows twice: the widest cell of each column must be known before the first row can
// be padded. Widths are counted in shown characters, not bytes, or UTF-8 texts would push later
// columns out of line.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length. The max lets the list of widths grow but not shrink, so a short
    // row does not lose the columns of a longer one.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], ShownLength(row[c]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Pads to the column's width plus a gap of two: a cell of 4 characters in a column of 10
      // gets 8 spaces. The last cell gets none.
      if (c + 1 < row.size()) line.append(widths[c] - ShownLength(row[c]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

// The day a stored stamp stands for, counted back from `today`; the
// smallest number for a stamp of no known form.
int64_t StampDay(std::string_view stamp, const std::tm& today) {
  // An age of 3 days gives -3 and today gives 0, so a larger number is a newer day. INT64_MIN puts
  // stamps that cannot be read behind all others when List sorts newest first.
  const std::optional<int64_t> age = TimeStampAge(stamp, today);
  return age ? -*age : INT64_MIN;
}

// The live entries that bear `name` as the program's delete looks it up.
std::vector<int32_t> NamedEntries(const RecordFile& file, const Settings& settings,
                                  std::string_view name) {
  std::optional<MatchList> found = EntriesNamed(file, settings, RequestMode::Delete, name);
  return found ? std::move(found->matches) : std::vector<int32_t>{};
}

}  // namespace

Status List(const Context& context, const ListOptions& options) {
  std::ostream& out = context.console.out;
  Site site;
  if (Status loaded = LoadSite(options.settings, site); !loaded.ok()) return loaded;
  const Settings& s = site.settings;
  if (Status readable = LinesReadable(site); !readable.ok()) return readable;
  const RecordLayout& layout = site.layout;
  const int n = layout.fieldCount;
  int field = -1;
  if (options.field) {
    field = FieldByName(s, *options.field);
    if (field < 0 || field > TimeStampSlot(n)) {
      return Failure(Status::Kind::Usage,
                     "--field " + *options.field + ": no field of that name can be searched");
    }
  }
  if (options.newest && *options.newest < 0) {
    return Failure(Status::Kind::Usage, "--newest takes a count of 0 or more");
  }
  RecordFile file(s.recordFilePath, layout, context.files);
  Status opened = OpenForReading(file, site);
  if (!opened.ok() && opened.kind() != Status::Kind::NotFound) return opened;
  std::vector<int32_t> lines;
  if (opened.ok()) {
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
  return {};
}

namespace {

// The entries a delete names, found before any is touched: each name must
// name one live entry and each line hold one; what is wrong is told in
// `errors`, as lines for standard error.
struct DeletePlan {
  std::set<int64_t> targets;
  std::string errors;
  std::vector<std::string> shown;  // per target: "line N: NAME (STAMP)"
};

DeletePlan PlanDelete(const RecordFile& file, const Site& site, const DeleteOptions& options) {
  const RecordLayout& layout = site.layout;
  DeletePlan plan;
  for (const std::string& name : options.names) {
    const std::vector<int32_t> found = NamedEntries(file, site.settings, NameAsSent(name, layout));
    if (found.size() == 1) {
      plan.targets.insert(found[0]);
      continue;
    }
    if (found.empty()) {
      plan.errors += file.Path() + ": error: no entry is named \"" + Printable(name) + "\"\n";
    } else {
      plan.errors += file.Path() + ": error: " + std::to_string(found.size()) +
                     " entries are named \"" + Printable(name) + "\" (lines";
      for (int32_t line : found) plan.errors += " " + std::to_string(line);
      plan.errors += "): name the one to delete with --line\n";
    }
  }
  for (int64_t line : options.lines) {
    EntryRecord record;
    // A line that cannot be read is taken for live: its delete reads it
    // again and fails on its own.
    if (line >= 1 && line < file.LineCount()) (void)file.ReadRecord(line, &record);
    if (line >= 1 && line < file.LineCount() && record.IsLive()) {
      plan.targets.insert(line);
    } else {
      plan.errors += file.Path() + ":" + std::to_string(line) + ": error: no entry on this line\n";
    }
  }
  for (int64_t line : plan.targets) {
    EntryRecord record;
    // A line that cannot be read is named by its number alone.
    (void)file.ReadRecord(line, &record);
    plan.shown.push_back("line " + std::to_string(line) + ": " +
                         Printable(record.GetField(layout, kNameSlot)) + " (" +
                         Printable(record.GetField(layout, layout.TimeStampField())) + ")");
  }
  return plan;
}

}  // namespace

Status Delete(const Context& context, const DeleteOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  if (options.names.empty() && options.lines.empty()) {
    return Failure(Status::Kind::Usage, "name the entries to delete: NAME or --line N");
  }
  Site site;
  if (Status loaded = LoadWritableSite(options.settings, site); !loaded.ok()) return loaded;
  const Settings& s = site.settings;
  const Owner owner = OwnerOf(s.recordFilePath);
  std::optional<RecordFile> file;
  file.emplace(s.recordFilePath, site.layout, context.files);
  const RequestTime now(context.clock);
  // The entries are found under the shared lock, and deleted under the
  // exclusive lock when the file is still as it was then; otherwise they
  // are found once more under the exclusive lock.
  Status opened =
      options.yes ? OpenForWriting(*file, site, now, err, false) : OpenForReading(*file, site);
  if (!opened.ok()) return opened;
  DeletePlan plan = PlanDelete(*file, site, options);
  if (options.yes) {
    const std::string version = file->Version();
    file.emplace(s.recordFilePath, site.layout, context.files);  // the shared lock goes first
    if (Status locked = OpenForWriting(*file, site, now, err); !locked.ok()) return locked;
    if (version.empty() || file->Version() != version) plan = PlanDelete(*file, site, options);
  }
  if (!plan.errors.empty()) {
    err << plan.errors << "nothing was deleted\n";
    return Told(Status::Kind::NotFound);
  }
  for (const std::string& shown : plan.shown) {
    out << (options.yes ? "deleting " : "would delete ") << shown << "\n";
  }
  if (!options.yes) {
    out << "nothing was deleted: add --yes to delete " << plan.targets.size()
        << (plan.targets.size() == 1 ? " entry" : " entries") << "\n";
    return {};
  }
  size_t done = 0;
  for (int64_t line : plan.targets) {
    if (WriteResult deleted = file->DeleteLine(line); !deleted.ok()) {
      return Failure(
          Status::Kind::IoError,
          "deleting line " + std::to_string(line) + " failed: " + deleted.status.Describe() +
              (deleted.restored ? "; it is as it was"
                                : "; it may be deleted: " + deleted.restoreFailure.Describe()) +
              " (" + std::to_string(done) + " deleted before it)");
    }
    ++done;
  }
  out << "deleted " << done << (done == 1 ? " entry" : " entries") << "\n";
  // As after the program's delete, the next request would apply the
  // threshold rule; it is applied here and now.
  const bool due = ThresholdReached(*file, s);
  const PurgeReport report = ApplyThresholdRule(*file, s);
  if (!report.compaction.ok() || !report.status.ok()) {
    Complain(err) << "warning: the compaction due failed: "
                  << (!report.compaction.ok() ? report.compaction : report.status).Describe()
                  << "; the next request tries again\n";
  } else if (due) {
    file->ForgetNote();
    KeepOwner(file->Path(), owner, err);
    out << "the deleted lines reached the compaction threshold: the file was compacted\n";
  }
  return {};
}

namespace {

// The one live entry that bears `name`.
Status OneEntryNamed(const RecordFile& file, const Settings& settings, const std::string& name,
                     int32_t& line) {
  const std::vector<int32_t> found = NamedEntries(file, settings, NameAsSent(name, file.Layout()));
  if (found.size() == 1) {
    line = found[0];
    return {};
  }
  return ErrorAt(Status::Kind::NotFound, file.Path(),
                 (found.empty() ? "no entry is" : std::to_string(found.size()) + " entries are") +
                     std::string(" named \"") + Printable(name) + "\"");
}

}  // namespace

Status Passwd(const Context& context, const PasswdOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  Site site;
  if (Status loaded = LoadWritableSite(options.settings, site); !loaded.ok()) return loaded;
  const Settings& s = site.settings;
  const RecordLayout& layout = site.layout;
  std::optional<RecordFile> file;
  file.emplace(s.recordFilePath, layout, context.files);
  const RequestTime now(context.clock);
  // The entry is found under the shared lock, and the password asked for
  // with no lock held; it is written under the exclusive lock, on the line
  // found again when the file changed meanwhile.
  if (Status opened = OpenForWriting(*file, site, now, err, false); !opened.ok()) return opened;
  int32_t line = 0;
  if (Status found = OneEntryNamed(*file, s, options.name, line); !found.ok()) return found;
  const std::string version = file->Version();
  file.reset();
  if (!s.Has(PasswordsOn) || !s.Has(PerEntryPasswords)) {
    out << "note: per-entry passwords are off in " << site.path
        << ": the program does not ask for this password until they are on\n";
  }
  std::optional<std::string> password =
      context.console.readSecret
          ? context.console.readSecret("New password for " + options.name + ": ")
          : std::nullopt;
  if (!password) return Failure(Status::Kind::Refused, "no password given; nothing was changed");
  const std::string refusal = OwnPasswordRefusal(*password, layout);
  if (!refusal.empty()) return Failure(Status::Kind::Refused, refusal + "; nothing was changed");

  file.emplace(s.recordFilePath, layout, context.files);
  if (Status opened = OpenForWriting(*file, site, now, err); !opened.ok()) return opened;
  if (version.empty() || file->Version() != version) {
    if (Status found = OneEntryNamed(*file, s, options.name, line); !found.ok()) return found;
  }
  EntryRecord record;
  const Status read = file->ReadRecord(line, &record);
  std::string text = record.Text();
  if (!read.ok() || text.size() != static_cast<size_t>(layout.recordWidth)) {
    return Failure(Status::Kind::IoError, "reading line " + std::to_string(line) + " of " +
                                              file->Path() + " failed; nothing was changed");
  }
  SetOwnPassword(text, layout, *password);
  if (WriteResult written = file->ReplaceLine(line, text); !written.ok()) {
    return Failure(
        Status::Kind::IoError,
        "writing the password failed: " + written.status.Describe() +
            (written.restored ? "; nothing was changed"
                              : "; the line may be changed: " + written.restoreFailure.Describe()));
  }
  out << "the password of \"" << Printable(options.name) << "\" (line " << line << ") is set\n";
  return {};
}

Status Compact(const Context& context, const CompactOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  Site site;
  if (Status loaded = LoadWritableSite(options.settings, site); !loaded.ok()) return loaded;
  const Settings& s = site.settings;
  const Owner owner = OwnerOf(s.recordFilePath);
  RecordFile file(s.recordFilePath, site.layout, context.files);
  const RequestTime now(context.clock);
  // The compaction reads the file as it rewrites it: all of it runs under
  // the exclusive lock.
  if (Status opened = OpenForWriting(file, site, now, err); !opened.ok()) return opened;
  const int64_t before = file.LineCount();
  {
    RecordFile::Batch batch(file);
    if (Status status = batch.Compact(); !status.ok()) {
      return Failure(Status::Kind::IoError, "compacting " + file.Path() + " failed: " +
                                                status.Describe() + "; the file is as it was");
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
  return {};
}

Status BuildIndex(const Context& context, const IndexOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  Site site;
  if (Status loaded = LoadWritableSite(options.settings, site); !loaded.ok()) return loaded;
  const Settings& s = site.settings;
  if (!s.options.indexAuto) {
    return Failure(Status::Kind::Refused, site.path +
                                              ": the settings do not ask for a search index "
                                              "(index = auto in the [Options] section)");
  }
  const Owner owner = OwnerOf(s.recordFilePath);
  std::string indexPath;
  int64_t entries = 0;
  {
    RecordFile file(s.recordFilePath, site.layout, context.files);
    const RequestTime now(context.clock);
    // Built under the exclusive lock: no run writes the file meanwhile.
    if (Status opened = OpenForWriting(file, site, now, err); !opened.ok()) return opened;
    if (Status built = file.BuildIndex(); !built.ok()) {
      return Failure(Status::Kind::IoError,
                     "building the search index failed: " + built.Describe() +
                         "; the record file is scanned until an index is built");
    }
    entries = file.LiveEntries();
    indexPath = file.IndexPath();
  }
  KeepOwner(indexPath, owner, err);
  out << "built the search index " << indexPath << " for " << entries << " entries";
  if (entries < s.options.indexMinEntries) {
    out << " (used from " << s.options.indexMinEntries << " entries on)";
  }
  out << "\n";
  return {};
}

}  // namespace webdir::admin
