// export and import: the entries as CSV (RFC 4180, a header row of the
// field names), JSON or vCards (the CGI's cards), and entries from such a CSV file added as the
// program's add adds them: each value cut as the program cuts it, a name
// that is taken numbered, all of them or none.
#include <array>
#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "admin/commands.h"
#include "admin/csv.h"
#include "admin/site.h"
#include "admin/utf8.h"
#include "entry/stored_entry.h"
#include "html/vcard.h"
#include "lookup/collect.h"
#include "lookup/order.h"
#include "store/memory_files.h"
#include "text/text.h"

namespace webdir::admin {
namespace {

// The name of a deleted line: the delete mark stands over its first byte,
// so what is left of it is the rest of the slot.
std::string_view DeletedName(std::string_view line, const RecordLayout& layout) {
  if (line.empty()) return {};
  std::string_view slot = line.substr(1, static_cast<size_t>(std::max(layout.width[0] - 1, 0)));
  return slot.substr(0, slot.find(kFieldEndMark));
}

struct Column {
  int field;
  std::string name;
};

// The columns an export writes: the fields up to the time stamp, then the
// password when asked for.
std::vector<Column> ExportColumns(const Settings& s, bool withPasswords) {
  std::vector<Column> columns;
  const int n = s.FieldsInRange();
  for (int i = 0; i < n; ++i) {
    if (i == PasswordSlot(n) && !withPasswords) continue;
    columns.push_back({i, s.fieldNames[static_cast<size_t>(i)]});
  }
  return columns;
}

// The live entries as vCards, one after the other in file order.
int ExportVcards(const Context& context, const ExportOptions& options) {
  std::ostream& err = context.console.err;
  if (options.withPasswords || options.deleted) {
    Complain(err) << "a vCard holds neither a password nor a deleted entry: --format vcard "
                     "takes neither --with-passwords nor --deleted\n";
    return kUsage;
  }
  std::optional<Site> site = LoadSite(options.settings, err);
  if (!site) return kFailed;
  if (!LinesReadable(*site, err)) return kFailed;
  RecordFile file(site->settings.recordFilePath, site->layout, context.files);
  const Opened opened = OpenForReading(file, *site, err);
  if (opened == Opened::Failed) return kFailed;
  if (opened == Opened::Missing) {
    Complain(err) << "there is no record file " << file.Path() << " yet: no entries\n";
    return kDone;
  }
  const RequestTime now(context.clock);
  std::string cards;
  int64_t seen = 0;
  const Status read = file.VisitLinesByOffset(1, [&](int64_t /*i*/, std::string_view line) {
    ++seen;
    if (LineIsLive(line)) {
      AppendVcard(cards, EntryRecord(std::string(line)), site->settings, site->layout, now.Get());
    }
    return true;
  });
  if (!read.ok() || seen != file.LineCount() - 1) {
    Complain(err) << "reading " << file.Path() << " failed after " << seen
                  << " lines; nothing was exported\n";
    return kFailed;
  }
  context.console.out << cards;
  context.console.out.flush();
  return context.console.out ? kDone : kFailed;
}

}  // namespace

int Export(const Context& context, const ExportOptions& options) {
  if (options.format == ExportFormat::Vcard) return ExportVcards(context, options);
  std::ostream& err = context.console.err;
  std::optional<Site> site = LoadSite(options.settings, err);
  if (!site) return kFailed;
  if (!LinesReadable(*site, err)) return kFailed;
  const RecordLayout& layout = site->layout;
  RecordFile file(site->settings.recordFilePath, layout, context.files);
  const Opened opened = OpenForReading(file, *site, err);
  if (opened == Opened::Failed) return kFailed;
  if (opened == Opened::Missing) {
    Complain(err) << "there is no record file " << file.Path() << " yet: no entries\n";
  }
  const std::vector<Column> columns = ExportColumns(site->settings, options.withPasswords);

  // The rows, each cell with its line break marks as line feeds.
  struct Row {
    std::vector<std::string> cells;
    bool deleted = false;
  };
  std::vector<Row> rows;
  int64_t seen = 0;
  if (opened == Opened::Yes) {
    const Status read = file.VisitLinesByOffset(1, [&](int64_t /*i*/, std::string_view line) {
      ++seen;
      const bool live = LineIsLive(line);
      if (!live && !options.deleted) return true;
      Row row;
      row.deleted = !live;
      for (const Column& column : columns) {
        std::string_view text = column.field == kNameSlot && !live
                                    ? DeletedName(line, layout)
                                    : FieldOf(line, layout, column.field);
        row.cells.push_back(DecodeLineBreaks(text));
      }
      rows.push_back(std::move(row));
      return true;
    });
    if (!read.ok() || seen != file.LineCount() - 1) {
      Complain(err) << "reading " << file.Path() << " failed after " << seen
                    << " lines; nothing was exported\n";
      return kFailed;
    }
  }

  std::string out;
  if (options.format == ExportFormat::Csv) {
    std::vector<std::string> header;
    header.reserve(columns.size() + 1);
    for (const Column& column : columns) header.push_back(column.name);
    if (options.deleted) header.emplace_back("deleted");
    AppendCsvRecord(out, header);
    for (Row& row : rows) {
      if (options.deleted) row.cells.emplace_back(row.deleted ? "yes" : "");
      AppendCsvRecord(out, row.cells);
    }
  } else {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    size_t invalid = 0;
    for (const Row& row : rows) {
      nlohmann::ordered_json entry = nlohmann::ordered_json::object();
      for (size_t k = 0; k < columns.size(); ++k) {
        if (!IsValidUtf8(row.cells[k])) ++invalid;
        entry[columns[k].name] = row.cells[k];
      }
      if (options.deleted) entry["deleted"] = row.deleted;
      entries.push_back(std::move(entry));
    }
    if (invalid > 0) {
      Complain(err) << "warning: " << invalid
                    << " texts are not valid UTF-8; JSON shows their bad bytes as U+FFFD (CSV "
                       "keeps them)\n";
    }
    out = entries.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out += "\n";
  }
  context.console.out << out;
  context.console.out.flush();
  return context.console.out ? kDone : kFailed;
}

namespace {

// A cell's line breaks (CR LF, or LF or CR alone) as the program's form
// sends a text area's: each is one line break in the stored text.
std::string OneBreakEach(std::string_view cell) {
  std::string text;
  text.reserve(cell.size());
  for (size_t k = 0; k < cell.size(); ++k) {
    if (cell[k] == '\r' && k + 1 < cell.size() && cell[k + 1] == '\n') continue;
    text.push_back(cell[k]);
  }
  return text;
}

struct Problem {
  int line;
  std::string text;
};

}  // namespace

int Import(const Context& context, const ImportOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  std::optional<Site> site = LoadUsableSite(options.settings, err);
  if (!site) return kFailed;
  const Settings& s = site->settings;
  const RecordLayout& layout = site->layout;
  const int n = layout.fieldCount;

  std::ifstream in(options.csvPath, std::ios::binary);
  if (!in) {
    Complain(err) << "cannot read " << options.csvPath << "\n";
    return kFailed;
  }
  std::ostringstream csvBytes;
  csvBytes << in.rdbuf();
  std::vector<CsvRecord> records;
  CsvFault fault;
  if (!ReadCsv(csvBytes.str(), records, fault)) {
    err << options.csvPath << ":" << fault.line << ": error: " << fault.text
        << "; nothing was imported\n";
    return kFailed;
  }
  if (records.empty()) {
    err << options.csvPath << ": error: no header row; nothing was imported\n";
    return kFailed;
  }

  // The header row: which field each column fills.
  std::vector<Problem> problems;
  const CsvRecord& header = records[0];
  std::vector<int> fieldOf;
  std::vector<int> columnOf(static_cast<size_t>(n), -1);
  for (size_t c = 0; c < header.cells.size(); ++c) {
    const int field = FieldByName(s, header.cells[c]);
    fieldOf.push_back(field);
    if (field < 0) {
      std::string known;
      for (int i = 0; i < n; ++i)
        known += (i > 0 ? ", " : "") + s.fieldNames[static_cast<size_t>(i)];
      problems.push_back({header.line, "unknown column \"" + Printable(header.cells[c]) +
                                           "\": the fields are " + known});
    } else if (columnOf[static_cast<size_t>(field)] >= 0) {
      problems.push_back({header.line, "two columns for the field \"" +
                                           s.fieldNames[static_cast<size_t>(field)] + "\""});
    } else {
      columnOf[static_cast<size_t>(field)] = static_cast<int>(c);
    }
  }
  const int stamp = TimeStampSlot(n);
  for (int i = 0; i < n; ++i) {
    const bool needed =
        i == kNameSlot || (s.requiredFields[static_cast<size_t>(i)] != 0 && i != stamp);
    if (needed && columnOf[static_cast<size_t>(i)] < 0) {
      problems.push_back({header.line, "no column for the required field \"" +
                                           s.fieldNames[static_cast<size_t>(i)] + "\""});
    }
  }
  if (!problems.empty()) {
    for (const Problem& problem : problems) {
      err << options.csvPath << ":" << problem.line << ": error: " << problem.text << "\n";
    }
    err << "nothing was imported\n";
    return kFailed;
  }

  // Each record as the items of an add, checked before the record file is
  // touched: a file with a problem leaves nothing behind.
  struct Entry {
    int line;
    FormPairs pairs;
  };
  std::vector<Entry> entries;
  std::vector<std::string> notes;
  const std::string where = options.csvPath + ":";
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    const std::string at = where + std::to_string(record.line) + ": ";
    if (record.cells.size() != header.cells.size()) {
      problems.push_back({record.line, std::to_string(record.cells.size()) +
                                           " cells, but the header row has " +
                                           std::to_string(header.cells.size())});
      continue;
    }
    Entry entry{record.line, {}};
    FormPairs& pairs = entry.pairs;
    std::array<std::string, kMaxFields> whole{};  // each stored text as it would be uncut
    for (int i = 0; i < n; ++i) {
      pairs[static_cast<size_t>(i)].name = s.fieldNames[static_cast<size_t>(i)];
    }
    bool complete = true;
    for (size_t c = 0; c < record.cells.size(); ++c) {
      const int field = fieldOf[c];
      // A NUL would end the text in a page and make the entry one that the
      // web can neither open nor delete.
      if (record.cells[c].find('\0') != std::string::npos) {
        problems.push_back(
            {record.line, "the " + s.fieldNames[static_cast<size_t>(field)] + " holds a NUL byte"});
        complete = false;
      }
      // Held to the field's width as the program's intake holds a form
      // item, before the stored text is made of it.
      const std::string text = OneBreakEach(record.cells[c]);
      const auto room = static_cast<size_t>(std::max(layout.width[field] - 1, 0));
      pairs[static_cast<size_t>(field)].value = text.substr(0, CharacterSafeLength(text, room));
      whole[static_cast<size_t>(field)] =
          StoredFieldText({s.fieldNames[static_cast<size_t>(field)], text}, INT_MAX);
    }
    for (int i = 0; i < n; ++i) {
      const auto slot = static_cast<size_t>(i);
      if (columnOf[slot] < 0) continue;
      const FormPair& pair = pairs[slot];
      const std::string stored = StoredFieldText(pair, layout.width[i]);
      if ((i == kNameSlot || (s.requiredFields[slot] != 0 && i != stamp)) && stored.empty()) {
        problems.push_back(
            {record.line, "the required field \"" + s.fieldNames[slot] + "\" is empty"});
        complete = false;
        continue;
      }
      if (!IsValidUtf8(pair.value)) {
        notes.push_back(at + "warning: the " + s.fieldNames[slot] + " is not valid UTF-8");
      }
      if (stored.size() < whole[slot].size()) {
        notes.push_back(at + "note: the " + s.fieldNames[slot] + " is cut from " +
                        std::to_string(whole[slot].size()) + " to " +
                        std::to_string(stored.size()) + " bytes: \"" + Printable(stored) + "\"");
      }
    }
    if (complete) entries.push_back(std::move(entry));
  }
  if (!problems.empty()) {
    for (const std::string& note : notes) out << note << "\n";
    for (const Problem& problem : problems) {
      err << where << problem.line << ": error: " << problem.text << "\n";
    }
    err << problems.size() << " problems; nothing was imported\n";
    return kFailed;
  }

  // The record file: opened for the add (or, for a dry run, as it stands),
  // and copied to memory, where the entries are added first so that each
  // one's name is looked up and numbered among the entries before it.
  const std::string& path = s.recordFilePath;
  const bool existed = Exists(path);
  RecordFile file(path, layout, context.files);
  const RequestTime now(context.clock);
  if (options.dryRun) {
    if (existed && OpenForReading(file, *site, err) != Opened::Yes) return kFailed;
  } else if (!OpenForWriting(file, *site, now, err)) {
    return kFailed;
  }
  std::string copy;
  if (file.LineCount() > 0) {
    int64_t seen = 0;
    const Status read = file.VisitLinesByOffset(0, [&](int64_t /*i*/, std::string_view line) {
      std::string text(line);
      text.resize(static_cast<size_t>(layout.recordWidth), ' ');
      copy += text;
      copy.append(kLineEnd, kLineEndSize);
      ++seen;
      return true;
    });
    if (!read.ok() || seen != file.LineCount()) {
      Complain(err) << "reading " << path << " failed; nothing was imported\n";
      return kFailed;
    }
  } else {
    copy = BuildHeaderLine(s, layout, now.Get()) + kLineEnd;
  }
  MemoryFileSystem memory;
  memory.Put(path, std::move(copy));
  RecordFile plan(path, layout, memory);
  (void)plan.OpenAsItIs(true);  // cannot fail in memory

  std::vector<std::string> lines;
  for (Entry& entry : entries) {
    FormPairs& pairs = entry.pairs;
    const std::string storedName = StoredFieldText(pairs[0], layout.width[kNameSlot]);
    NameFamily family;
    (void)FindNameFamily(plan, s, storedName, family);  // an empty name was refused before
    const std::string name = NameForNewEntry(plan, s, storedName, family);
    if (name != storedName) {
      notes.push_back(where + std::to_string(entry.line) + ": note: the name \"" +
                      Printable(storedName) + "\" is taken: stored as \"" + Printable(name) + "\"");
    }
    pairs[0] = {"", name};
    std::string line = BuildRecord(pairs, s, layout, now.Get()).Text();
    if (columnOf[static_cast<size_t>(stamp)] >= 0) {
      SetSlot(line, layout, stamp,
              StoredFieldText({"", pairs[static_cast<size_t>(stamp)].value}, layout.width[stamp]));
    }
    (void)plan.AddLine(line);     // cannot fail in memory
    (void)plan.OpenAsItIs(true);  // counts the line just added
    lines.push_back(std::move(line));
  }

  for (const std::string& note : notes) out << note << "\n";
  if (options.dryRun) {
    out << "would add " << lines.size() << " entries to " << path
        << " (dry run: nothing written)\n";
    return kDone;
  }
  if (WriteResult written = file.AddLines(lines); !written.ok()) {
    Complain(err) << "writing " << path << " failed: " << written.status.Describe() << "; "
                  << (written.restored
                          ? "nothing was imported"
                          : "the lines may be partly there: " + written.restoreFailure.Describe())
                  << "\n";
    return kFailed;
  }
  // The expiry pass of the next request must look at the new entries.
  file.ForgetNote();
  out << "added " << lines.size() << " entries to " << path << "\n";
  if (!existed) {
    out << "note: " << path
        << " was created by this command: make sure the web server's user may write it\n";
  }
  return kDone;
}

}  // namespace webdir::admin
