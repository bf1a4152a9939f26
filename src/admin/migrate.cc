// migrate: rewrites the record file written under one settings file for
// another: new widths, new fields (empty), fields moved or renamed, fields
// dropped when asked for, and the texts of a legacy Latin-1 file made UTF-8
// (each text that is not valid UTF-8, read as windows-1252). The file is
// replaced whole, as a compaction replaces it, so that it is at every
// moment the old file or the new one; then the new settings take the old
// ones' place. The exclusive lock is held from the first read of the file
// to that last rename (the new file is locked before it is renamed into
// place), so no run works on the new file under the old settings.
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "admin/commands.h"
#include "admin/settings_swap.h"
#include "admin/site.h"
#include "admin/utf8.h"
#include "text/text.h"

namespace webdir::admin {
namespace {

// Where each new field's text comes from: an old field, or none.
struct FieldPlan {
  std::vector<int> source;    // per new field: the old field, or -1
  std::vector<bool> used;     // per old field
  std::vector<bool> dropped;  // per old field: its texts go
};

bool SameName(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

// The role a field has among N fields: the name, the time stamp, the
// entry's own password, or none (-1).
int RoleOf(int field, int fieldCount) {
  // The slots of the stamp and the password are worked out from the field count, so the same role
  // can sit at different numbers in the old and the new layout. Comparing roles instead of numbers
  // pairs them correctly.
  if (field == kNameSlot) return 0;
  if (field == TimeStampSlot(fieldCount)) return 1;
  if (field == PasswordSlot(fieldCount)) return 2;
  return -1;
}

// The inverse of RoleOf for roles 0, 1 and 2. Any other value, -1 included, falls through to the
// password slot, so the caller must test for -1 first.
int FieldWithRole(int role, int fieldCount) {
  return role == 0 ? kNameSlot : role == 1 ? TimeStampSlot(fieldCount) : PasswordSlot(fieldCount);
}

// Each new field takes the old field of its role, or of its name among
// the old names as NEW knows them (renamed, or dropped); what an old field
// that goes nowhere would lose is told on `err`.
Status PlanFields(const MigrateOptions& options, const Site& oldSite, const Site& newSite,
                  std::ostream& err, FieldPlan& plan) {
  const Settings& was = oldSite.settings;
  const Settings& will = newSite.settings;
  const int oldN = oldSite.layout.fieldCount;
  const int newN = newSite.layout.fieldCount;
  std::vector<std::string> oldNames(static_cast<size_t>(oldN));
  for (int i = 0; i < oldN; ++i)
    oldNames[static_cast<size_t>(i)] = was.fieldNames[static_cast<size_t>(i)];
  plan.dropped.assign(static_cast<size_t>(oldN), false);
  for (const std::string& rename : options.rename) {
    const size_t equals = rename.find('=');
    const int field = equals == std::string::npos ? -1 : FieldByName(was, rename.substr(0, equals));
    if (field < 0) {
      return Failure(Status::Kind::Usage,
                     "--rename " + rename + ": give OLD=NEW, OLD a field of " + oldSite.path);
    }
    oldNames[static_cast<size_t>(field)] = rename.substr(equals + 1);
  }
  for (const std::string& name : options.drop) {
    const int field = FieldByName(was, name);
    if (field < 0) {
      return Failure(Status::Kind::Usage, "--drop " + name + ": no such field in " + oldSite.path);
    }
    if (RoleOf(field, oldN) >= 0) {
      return Failure(Status::Kind::Usage,
                     "--drop " + name +
                         ": the name, the time stamp and the entry's password always carry over");
    }
    plan.dropped[static_cast<size_t>(field)] = true;
  }

  plan.source.assign(static_cast<size_t>(newN), -1);
  plan.used.assign(static_cast<size_t>(oldN), false);
  for (int j = 0; j < newN; ++j) {
    int source = -1;
    if (const int role = RoleOf(j, newN); role >= 0) {
      source = FieldWithRole(role, oldN);
    } else {
      for (int i = 0; i < oldN; ++i) {
        if (RoleOf(i, oldN) < 0 && !plan.dropped[static_cast<size_t>(i)] &&
            !plan.used[static_cast<size_t>(i)] &&
            SameName(oldNames[static_cast<size_t>(i)], will.fieldNames[static_cast<size_t>(j)])) {
          source = i;
          break;
        }
      }
    }
    plan.source[static_cast<size_t>(j)] = source;
    if (source >= 0) plan.used[static_cast<size_t>(source)] = true;
  }
  bool lost = false;
  for (int i = 0; i < oldN; ++i) {
    if (plan.used[static_cast<size_t>(i)] || plan.dropped[static_cast<size_t>(i)]) continue;
    err << WhereIn(oldSite, 4, 2) << ": error: the field \""
        << was.fieldNames[static_cast<size_t>(i)] << "\" has no place in " << newSite.path
        << ": add it there, give its new name with "
        << "--rename, or drop its texts with --drop\n";
    lost = true;
  }
  return lost ? Told(Status::Kind::Refused) : Status();
}

void PrintFieldPlan(const FieldPlan& plan, const Site& oldSite, const Site& newSite,
                    std::ostream& out) {
  const Settings& was = oldSite.settings;
  const Settings& will = newSite.settings;
  out << "fields of " << newSite.path << ":\n";
  for (int j = 0; j < newSite.layout.fieldCount; ++j) {
    const int source = plan.source[static_cast<size_t>(j)];
    out << "  " << (j + 1) << " " << will.fieldNames[static_cast<size_t>(j)] << " ("
        << newSite.layout.width[j] << " bytes): ";
    if (source < 0) {
      out << "new, empty\n";
    } else {
      out << "from field " << (source + 1) << " " << was.fieldNames[static_cast<size_t>(source)]
          << " (" << oldSite.layout.width[source] << " bytes)\n";
    }
  }
  for (int i = 0; i < oldSite.layout.fieldCount; ++i) {
    if (plan.dropped[static_cast<size_t>(i)]) {
      out << "  dropped: field " << (i + 1) << " " << was.fieldNames[static_cast<size_t>(i)]
          << "\n";
    }
  }
}

// The record file as migrate reads it: every line, once.
struct OldLines {
  std::vector<std::pair<int64_t, std::string>> live;
  std::string stamp;  // the header line's time stamp
  int64_t deleted = 0;
};

Status ReadOldLines(const RecordFile& file, const RecordLayout& layout, OldLines& old) {
  int64_t seen = 0;
  const Status read = file.VisitLinesByOffset(0, [&](int64_t i, std::string_view line) {
    ++seen;
    if (i == 0) {
      old.stamp = std::string(FieldOf(line, layout, TimeStampSlot(layout.fieldCount)));
      return true;
    }
    if (!LineIsLive(line)) {
      ++old.deleted;
      return true;
    }
    old.live.emplace_back(i, std::string(line));
    return true;
  });
  if (!read.ok() || seen != file.LineCount()) {
    return Failure(Status::Kind::IoError, "reading " + file.Path() + " failed after " +
                                              std::to_string(seen) + " lines; nothing was changed");
  }
  return {};
}

// The lines of the new file: the header line (keeping the day the file was
// made) and each live line with its texts where the plan puts them; with
// --from-latin1 each text that is not valid UTF-8 is read as windows-1252,
// and a text that is valid UTF-8 stays byte for byte. Each text that is
// cut, each name that several entries bear now, and the lines of the texts
// read as windows-1252 are told on `out`; `cuts` counts the texts cut and
// `converted` those read as windows-1252.
std::vector<std::string> NewLines(const OldLines& old, const FieldPlan& plan, const Site& oldSite,
                                  const Site& newSite, const MigrateOptions& options,
                                  const RequestTime& now, std::ostream& out, int64_t& cuts,
                                  int64_t& converted) {
  const Settings& will = newSite.settings;
  const RecordLayout& oldLayout = oldSite.layout;
  const RecordLayout& newLayout = newSite.layout;
  const std::string& path = oldSite.settings.recordFilePath;
  std::vector<std::string> lines;
  lines.reserve(old.live.size() + 1);
  std::string header = BuildHeaderLine(will, newLayout, now.Get());
  if (!old.stamp.empty())
    SetSlot(header, newLayout, TimeStampSlot(newLayout.fieldCount), old.stamp);
  lines.push_back(std::move(header));
  cuts = 0;
  converted = 0;
  std::map<std::string, std::vector<int64_t>> byName;
  std::vector<int64_t> convertedLines;
  for (const auto& [number, line] : old.live) {
    std::string fresh;
    fresh.reserve(static_cast<size_t>(newLayout.recordWidth));
    for (int j = 0; j < newLayout.fieldCount; ++j) {
      const int source = plan.source[static_cast<size_t>(j)];
      std::string text = source < 0 ? "" : std::string(FieldOf(line, oldLayout, source));
      if (options.fromLatin1 && !IsValidUtf8(text)) {
        text = Windows1252ToUtf8(text);
        ++converted;
        if (convertedLines.empty() || convertedLines.back() != number) {
          convertedLines.push_back(number);
        }
      }
      const size_t kept = CharacterSafeLength(text, static_cast<size_t>(newLayout.width[j] - 1));
      if (kept < text.size()) {
        ++cuts;
        out << path << ":" << number << ": note: the " << will.fieldNames[static_cast<size_t>(j)]
            << " is cut from " << text.size() << " to " << kept << " bytes: \""
            << Printable(text.substr(0, kept)) << "\"\n";
      }
      AppendSlot(fresh, text, newLayout.width[j]);
      if (j == kNameSlot) {
        byName[NameKey(text.substr(0, kept))].push_back(number);
      }
    }
    lines.push_back(std::move(fresh));
  }
  if (!convertedLines.empty()) {
    out << path << ": note: texts that were not valid UTF-8, read as windows-1252, on lines";
    for (int64_t number : convertedLines) out << " " << number;
    out << "\n";
  }
  for (const auto& [name, numbers] : byName) {
    if (numbers.size() < 2) continue;
    out << path << ": warning: the entries on lines";
    for (int64_t number : numbers) out << " " << number;
    out << " bear the same name \"" << Printable(name) << "\" now\n";
  }
  return lines;
}

// Rewrites the file with `lines` and puts the new settings in the place of
// the old ones (written beside them first, so that putting them in place
// is only a rename), unless the owner does that or there is one settings
// file for both.
Status Rewrite(RecordFile& file, const std::vector<std::string>& lines, const Site& oldSite,
               const Site& newSite, const MigrateOptions& options, const Context& context,
               const std::string& summary) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  const std::string& path = oldSite.settings.recordFilePath;
  const Owner owner = OwnerOf(path);
  const bool oneSettingsFile = SameFile(oldSite.path, newSite.path);
  std::optional<SettingsSwap> swap;
  if (options.install && !oneSettingsFile) {
    swap.emplace(context.files);
    if (!swap->Prepare(oldSite, newSite.bytes, err)) return Told(Status::Kind::IoError);
  }
  if (Status status = file.ReplaceAll(newSite.layout, lines); !status.ok()) {
    return Failure(Status::Kind::IoError, "rewriting " + path + " failed: " + status.Describe() +
                                              "; the file is as it was");
  }
  file.ForgetNote();
  KeepOwner(path, owner, err);
  out << "rewrote " << path << ": " << summary << "\n";
  if (!swap) {
    if (!oneSettingsFile) {
      out << "now put " << newSite.path << " in the place of " << oldSite.path
          << ": until then the program reads the file with the old widths and finds it damaged\n";
    }
    return {};
  }
  // `file` still holds the lock of the new file: the runs waiting for it
  // find the new settings in place when they get it.
  if (Status status = swap->Install(); !status.ok()) {
    return Failure(Status::Kind::IoError,
                   newSite.path + " could not take the place of " + oldSite.path + " (" +
                       status.Describe() +
                       "): put it there now: until then the program reads the rewritten file "
                       "with the old widths and finds it damaged");
  }
  out << "put the settings of " << newSite.path << " in the place of " << swap->Path()
      << "; the old ones are kept as " << swap->PreviousPath() << "\n";
  return {};
}

}  // namespace

Status Migrate(const Context& context, const MigrateOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  Site oldSite;
  if (Status loaded = LoadSite(options.oldSettings, oldSite); !loaded.ok()) return loaded;
  Site newSite;
  if (Status loaded = LoadSite(options.newSettings, newSite); !loaded.ok()) return loaded;
  const Settings& was = oldSite.settings;
  const Settings& will = newSite.settings;
  if (Status readable = LinesReadable(oldSite); !readable.ok()) return readable;
  if (Status usable = SettingsUsable(newSite); !usable.ok()) return usable;
  if (was.recordFilePath != will.recordFilePath) {
    return ErrorAt(Status::Kind::Refused, WhereIn(newSite, 1, 2),
                   "the two settings files name different record files (" + was.recordFilePath +
                       " and " + will.recordFilePath +
                       "): migrate rewrites one record file in place");
  }
  FieldPlan plan;
  if (Status planned = PlanFields(options, oldSite, newSite, err, plan); !planned.ok()) {
    return planned;
  }
  PrintFieldPlan(plan, oldSite, newSite, out);

  const std::string& path = was.recordFilePath;
  if (!Exists(path)) {
    out << "there is no record file " << path
        << ": nothing to migrate; the settings are left as they are\n";
    return {};
  }
  const RecordLayout& oldLayout = oldSite.layout;
  RecordFile file(path, oldLayout, context.files);
  const RequestTime now(context.clock);
  if (options.dryRun) {
    if (Status opened = OpenForReading(file, oldSite); !opened.ok()) return opened;
  } else {
    // The exclusive lock is held from here to the last rename.
    if (Status opened = OpenForWriting(file, oldSite, now, err); !opened.ok()) return opened;
    EntryRecord header;
    if (Status read = file.ReadRecord(0, &header); !read.ok()) {
      return Failure(read.kind(),
                     "reading " + path + " failed: " + read.Describe() + "; nothing was changed");
    }
    if (header.Text().size() != static_cast<size_t>(oldLayout.recordWidth)) {
      return ErrorAt(Status::Kind::Corruption, path,
                     "the record file's lines are not those of " + oldSite.path);
    }
  }
  OldLines old;
  if (Status read = ReadOldLines(file, oldLayout, old); !read.ok()) return read;
  int64_t cuts = 0;
  int64_t converted = 0;
  const std::vector<std::string> lines =
      NewLines(old, plan, oldSite, newSite, options, now, out, cuts, converted);
  std::string summary = std::to_string(old.live.size()) + " entries in lines of " +
                        std::to_string(newSite.layout.LineSize()) + " bytes, " +
                        std::to_string(cuts) + " texts cut, " + std::to_string(old.deleted) +
                        " deleted lines dropped";
  if (options.fromLatin1) {
    summary += ", " + std::to_string(converted) + " texts converted from windows-1252";
  }
  if (options.dryRun) {
    out << "would write " << summary << " (dry run: nothing written)\n";
    return {};
  }
  return Rewrite(file, lines, oldSite, newSite, options, context, summary);
}

}  // namespace webdir::admin
