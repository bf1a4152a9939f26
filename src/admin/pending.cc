// The commands of moderation: the entries that wait for approval beside
// the record file (store/pending_entries.h) listed, approved (each added as
// the program's add adds an entry, numbered among the names live now) or
// rejected. Both act at once, under the record file's exclusive lock.
#include <optional>
#include <ostream>
#include <set>

#include "admin/commands.h"
#include "admin/site.h"
#include "ops/new_entry.h"
#include "store/pending_entries.h"
#include "store/record_format.h"

namespace webdir::admin {
namespace {

// `number` counts from 1, as --line takes it, while the callers hold indexes from 0 and so pass k
// + 1.
std::string Shown(const std::string& line, const RecordLayout& layout, size_t number) {
  return "line " + std::to_string(number) + ": " + Printable(FieldOf(line, layout, kNameSlot)) +
         " (" + Printable(FieldOf(line, layout, layout.TimeStampField())) + ")";
}

// The pending lines (counted from 0) that `options` names; what is wrong
// goes to `errors`, as lines for standard error.
std::set<size_t> PickPending(const std::vector<std::string>& lines, const RecordLayout& layout,
                             const PendingChoice& options, const std::string& where,
                             std::string& errors) {
  // A set, so an entry named twice, or by both name and line, is picked once, and the callers walk
  // the picks in file order.
  std::set<size_t> picked;
  if (options.all) {
    // With no pending lines this gives an empty pick and no error, unlike a name or line that
    // matches nothing.
    for (size_t k = 0; k < lines.size(); ++k) picked.insert(k);
    return picked;
  }
  for (const std::string& name : options.names) {
    std::vector<size_t> found;
    for (size_t k = 0; k < lines.size(); ++k) {
      // The whole list is searched even after a hit, because a name borne by two entries must be
      // reported as ambiguous, not settled by the first one.
      if (FieldOf(lines[k], layout, kNameSlot) == name) found.push_back(k);
    }
    if (found.size() == 1) {
      picked.insert(found[0]);
    } else if (found.empty()) {
      errors += where + ": error: no pending entry is named \"" + Printable(name) + "\"\n";
    } else {
      errors += where + ": error: " + std::to_string(found.size()) +
                " pending entries are named \"" + Printable(name) + "\": name one with --line\n";
    }
  }
  for (int64_t line : options.lines) {
    if (line >= 1 && static_cast<size_t>(line) <= lines.size()) {
      picked.insert(static_cast<size_t>(line - 1));
    } else {
      errors += where + ":" + std::to_string(line) + ": error: no pending entry on this line\n";
    }
  }
  return picked;
}

// The site, its record file under the exclusive lock and the pending
// lines, for approve and reject.
struct Moderation {
  // The struct lives in the caller until it returns, and so does the open record file with its
  // lock. `picked` holds indexes into `lines`, so `lines` must not be reordered or shortened once
  // the picks are made.
  Site site;
  std::optional<RecordFile> file;
  std::optional<PendingEntries> pending;
  std::vector<std::string> lines;
  std::set<size_t> picked;
};

Status StartModeration(const Context& context, const PendingChoice& options, Moderation& m) {
  // Names and lines together count as one way, so NAME with --line N is accepted. Nothing given
  // makes 0 and --all with a name makes 2; both are refused before any file is opened.
  const int ways = (options.all ? 1 : 0) + (options.names.empty() && options.lines.empty() ? 0 : 1);
  if (ways != 1) {
    return Failure(Status::Kind::Usage, "name the pending entries: NAME, --line N or --all");
  }
  if (Status loaded = LoadWritableSite(options.settings, m.site); !loaded.ok()) return loaded;
  const Settings& s = m.site.settings;
  m.file.emplace(s.recordFilePath, m.site.layout, context.files);
  const RequestTime now(context.clock);
  // The lock comes before the pending lines are read, since KeepUnpicked later rewrites the whole
  // pending file from that copy: a line that another run added in between would be lost.
  if (Status opened = OpenForWriting(*m.file, m.site, now, context.console.err); !opened.ok()) {
    return opened;
  }
  m.pending.emplace(s.recordFilePath, m.site.layout, context.files);
  if (Status read = m.pending->Read(&m.lines); !read.ok()) {
    return Failure(Status::Kind::IoError, "reading " + m.pending->Path() + " failed: " +
                                              read.Describe() + "; nothing was changed");
  }
  std::string errors;
  m.picked = PickPending(m.lines, m.site.layout, options, m.pending->Path(), errors);
  // One bad name or line stops the whole command, even when the other choices were found.
  if (!errors.empty()) {
    context.console.err << errors << "nothing was changed\n";
    return Told(Status::Kind::NotFound);
  }
  return {};
}

// Writes the lines not picked back as the pending file.
Status KeepUnpicked(const Moderation& m, std::string_view done) {
  std::vector<std::string> kept;
  for (size_t k = 0; k < m.lines.size(); ++k) {
    if (m.picked.count(k) == 0) kept.push_back(m.lines[k]);
  }
  // `done` ends the message because the callers stand at different points here: approve has
  // already added its entries, reject has changed nothing.
  if (Status written = m.pending->ReplaceAll(kept); !written.ok()) {
    return Failure(Status::Kind::IoError, "rewriting " + m.pending->Path() + " failed: " +
                                              written.Describe() + "; " + std::string(done));
  }
  return {};
}

}  // namespace

Status Pending(const Context& context, const PendingOptions& options) {
  std::ostream& out = context.console.out;
  Site site;
  if (Status loaded = LoadSite(options.settings, site); !loaded.ok()) return loaded;
  RecordFile file(site.settings.recordFilePath, site.layout, context.files);
  Status opened = OpenForReading(file, site);
  // A record file that does not exist yet is no failure here, as entries may already be waiting
  // beside it.
  if (!opened.ok() && opened.kind() != Status::Kind::NotFound) return opened;
  const PendingEntries pending(site.settings.recordFilePath, site.layout, context.files);
  std::vector<std::string> lines;
  if (Status read = pending.Read(&lines); !read.ok()) {
    return Failure(Status::Kind::IoError,
                   "reading " + pending.Path() + " failed: " + read.Describe());
  }
  for (size_t k = 0; k < lines.size(); ++k) out << Shown(lines[k], site.layout, k + 1) << "\n";
  out << lines.size() << (lines.size() == 1 ? " pending entry" : " pending entries") << "\n";
  return {};
}

// Works in three steps: every pick is prepared in memory, all are added to the record file, and
// only then are they taken off the pending file. A failure before the last step thus leaves the
// entries pending instead of losing them.
Status Approve(const Context& context, const PendingChoice& options) {
  std::ostream& out = context.console.out;
  Moderation m;
  if (Status started = StartModeration(context, options, m); !started.ok()) return started;
  const Settings& s = m.site.settings;
  const RecordLayout& layout = m.site.layout;
  NameIndex names(layout);
  if (!names.ReadFrom(*m.file)) {
    return Failure(Status::Kind::IoError,
                   "reading the names of " + m.file->Path() + " failed; nothing was changed");
  }
  auto next = static_cast<int32_t>(std::max<int64_t>(m.file->LineCount(), 1));
  const RequestTime now(context.clock);
  std::vector<std::string> added;
  std::vector<std::string> report;
  for (size_t k : m.picked) {
    const std::string& line = m.lines[k];
    FormPairs pairs;
    for (int i = 0; i < layout.fieldCount; ++i) {
      pairs[static_cast<size_t>(i)] = {"", std::string(FieldOf(line, layout, i))};
    }
    // The entry as the program's add takes it, its password as it was kept.
    const NewEntry entry{.pairs = pairs,
                         .source = EntrySource::Form,
                         .password = pairs[static_cast<size_t>(layout.PasswordField())].value,
                         .deletedCopies = nullptr,
                         .timeStamp = std::nullopt};
    const PreparedAdd prepared = PrepareAdd(s, layout, entry, names, now.Get());
    // Returning from inside the loop leaves both files as they were, even if earlier picks were
    // ready, because AddLines runs only after the loop.
    if (prepared.verdict != AddVerdict::Ready) {
      return Failure(Status::Kind::Refused, Shown(line, layout, k + 1) +
                                                ": a required field is empty; nothing was "
                                                "changed (reject it)");
    }
    // The new name joins the index at once, so a second pick with the same name is checked against
    // the first although neither is written yet. `next` must advance in step with `added`, whose
    // order is the order of writing.
    names.AddLine(next++, prepared.record.Text());
    added.push_back(prepared.record.Text());
    // Kept back until the write has succeeded, so that no entry is reported as approved when
    // adding failed.
    report.push_back("approved " + Shown(line, layout, k + 1) +
                     (prepared.name == prepared.storedName
                          ? ""
                          : ": the name is taken, stored as \"" + Printable(prepared.name) + "\""));
  }
  if (WriteResult written = m.file->AddLines(added); !written.ok()) {
    return Failure(Status::Kind::IoError, "adding the entries to " + m.file->Path() + " failed: " +
                                              written.status.Describe() + "; nothing was changed");
  }
  for (const std::string& line : report) out << line << "\n";
  if (Status kept = KeepUnpicked(m,
                                 "the approved entries are added but still pending: reject "
                                 "them");
      !kept.ok()) {
    return kept;
  }
  out << "approved " << added.size() << (added.size() == 1 ? " entry" : " entries") << "\n";
  return {};
}

// The record file is opened for its lock alone; the only change is the pending file written back
// without the picks.
Status Reject(const Context& context, const PendingChoice& options) {
  std::ostream& out = context.console.out;
  Moderation m;
  if (Status started = StartModeration(context, options, m); !started.ok()) return started;
  if (Status kept = KeepUnpicked(m, "nothing was rejected"); !kept.ok()) return kept;
  // Printed after the rewrite, yet with the numbers the entries had before it, which are the ones
  // the user chose by.
  for (size_t k : m.picked) out << "rejected " << Shown(m.lines[k], m.site.layout, k + 1) << "\n";
  out << "rejected " << m.picked.size() << (m.picked.size() == 1 ? " entry" : " entries") << "\n";
  return {};
}

}  // namespace webdir::admin
