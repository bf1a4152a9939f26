// export and import: the entries as CSV (RFC 4180, a header row of the
// field names), JSON or vCards (the CGI's cards), and entries from such a
// CSV or JSON file added as the program's add adds them: each value cut as
// the program cuts it, a name that is taken numbered, all of them or none.
// The deleted entries of a JSON backup come back as the deleted lines they
// were.
#include <algorithm>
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
#include "ops/new_entry.h"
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
Status ExportVcards(const Context& context, const ExportOptions& options) {
  std::ostream& err = context.console.err;
  if (options.withPasswords || options.deleted) {
    return Failure(Status::Kind::Usage,
                   "a vCard holds neither a password nor a deleted entry: --format vcard "
                   "takes neither --with-passwords nor --deleted");
  }
  if (options.bom) {
    return Failure(Status::Kind::Usage, "--bom is for --format csv and json, not vcard");
  }
  Site site;
  if (Status loaded = LoadSite(options.settings, site); !loaded.ok()) return loaded;
  if (Status readable = LinesReadable(site); !readable.ok()) return readable;
  RecordFile file(site.settings.recordFilePath, site.layout, context.files);
  if (Status opened = OpenForReading(file, site); !opened.ok()) {
    if (opened.kind() != Status::Kind::NotFound) return opened;
    Complain(err) << "there is no record file " << file.Path() << " yet: no entries\n";
    return {};
  }
  const RequestTime now(context.clock);
  std::string cards;
  int64_t seen = 0;
  const Status read = file.VisitLinesByOffset(1, [&](int64_t /*i*/, std::string_view line) {
    ++seen;
    if (LineIsLive(line)) {
      AppendVcard(cards, EntryRecord(std::string(line)), site.settings, site.layout, now.Get());
    }
    return true;
  });
  if (!read.ok() || seen != file.LineCount() - 1) {
    return Failure(Status::Kind::IoError, "reading " + file.Path() + " failed after " +
                                              std::to_string(seen) +
                                              " lines; nothing was exported");
  }
  context.console.out << cards;
  context.console.out.flush();
  return context.console.out ? Status() : Told(Status::Kind::IoError);
}

}  // namespace

Status Export(const Context& context, const ExportOptions& options) {
  if (options.format == ExportFormat::Vcard) return ExportVcards(context, options);
  std::ostream& err = context.console.err;
  Site site;
  if (Status loaded = LoadSite(options.settings, site); !loaded.ok()) return loaded;
  if (Status readable = LinesReadable(site); !readable.ok()) return readable;
  const RecordLayout& layout = site.layout;
  RecordFile file(site.settings.recordFilePath, layout, context.files);
  Status opened = OpenForReading(file, site);
  const bool missing = opened.kind() == Status::Kind::NotFound;
  if (!opened.ok() && !missing) return opened;
  if (missing) {
    Complain(err) << "there is no record file " << file.Path() << " yet: no entries\n";
  }
  const std::vector<Column> columns = ExportColumns(site.settings, options.withPasswords);

  // The rows, each cell with its line break marks as line feeds.
  struct Row {
    std::vector<std::string> cells;
    bool deleted = false;
  };
  std::vector<Row> rows;
  int64_t seen = 0;
  if (opened.ok()) {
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
      return Failure(Status::Kind::IoError, "reading " + file.Path() + " failed after " +
                                                std::to_string(seen) +
                                                " lines; nothing was exported");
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
      for (std::string& cell : row.cells) cell = ShieldFormula(cell);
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
  if (options.bom) context.console.out << "\xEF\xBB\xBF";
  context.console.out << out;
  context.console.out.flush();
  return context.console.out ? Status() : Told(Status::Kind::IoError);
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

// The entries of an import file, read from CSV or JSON alike: the header
// row first (the column names), then one record per entry; deleted[r] says
// whether record r stands for a deleted line (only a JSON backup has them).
struct ImportRows {
  std::vector<CsvRecord> records;
  std::vector<bool> deleted;
  bool json = false;
};

// Whether `text`, after a byte-order mark and blanks, starts as JSON does.
bool LooksLikeJson(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (text[first] == '[' || text[first] == '{');
}

// Reads the JSON that export writes: an array of objects, each with the
// same keys in the same order, every value a string but "deleted", which
// is true or false. Record r (from 1) stands for entry r; false with the
// reason in `fault` when the file has another shape.
bool ReadJsonEntries(std::string_view text, ImportRows& rows, CsvFault& fault) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    fault = {0, "not valid JSON"};
    return false;
  }
  if (!parsed.is_array()) {
    fault = {0, "the JSON is not an array of entries as export writes it"};
    return false;
  }
  rows.json = true;
  rows.records.push_back({1, {}});
  rows.deleted.push_back(false);
  std::vector<std::string> keys;
  int number = 0;
  for (const nlohmann::ordered_json& entry : parsed) {
    ++number;
    if (!entry.is_object()) {
      fault = {number, "not an object of field names and texts"};
      return false;
    }
    std::vector<std::string> these;
    CsvRecord record{number, {}};
    bool deleted = false;
    for (const auto& item : entry.items()) {
      these.push_back(item.key());
      if (item.key() == "deleted") {
        if (!item.value().is_boolean()) {
          fault = {number, "\"deleted\" is not true or false"};
          return false;
        }
        deleted = item.value().get<bool>();
        continue;
      }
      if (!item.value().is_string()) {
        fault = {number, "the value of \"" + Printable(item.key()) + "\" is not a string"};
        return false;
      }
      record.cells.push_back(item.value().get<std::string>());
    }
    if (number == 1) {
      keys = these;
      for (const std::string& key : keys) {
        if (key != "deleted") rows.records[0].cells.push_back(key);
      }
    } else if (these != keys) {
      fault = {number, "its keys are not those of entry 1, in the same order"};
      return false;
    }
    rows.records.push_back(std::move(record));
    rows.deleted.push_back(deleted);
  }
  return true;
}

// The line of a deleted entry as the file held it: each text in its slot,
// the deleted mark over the first byte of the name, whose rest the entry
// carries.
std::string DeletedLine(const CsvRecord& record, const std::vector<int>& fieldOf,
                        const RecordLayout& layout) {
  std::array<std::string, kMaxFields> texts{};
  for (size_t c = 0; c < record.cells.size(); ++c) {
    std::string text = record.cells[c];
    std::replace(text.begin(), text.end(), '\n', kLineBreakMark);
    texts[static_cast<size_t>(fieldOf[c])] = std::move(text);
  }
  texts[kNameSlot].insert(0, 1, kDeletedMark);
  std::string line;
  line.reserve(static_cast<size_t>(layout.recordWidth));
  for (int i = 0; i < layout.fieldCount; ++i) {
    AppendSlot(line, texts[static_cast<size_t>(i)], layout.width[i]);
  }
  return line;
}

// Which field each column of the CSV file fills, and the column of each field.
struct Columns {
  std::vector<int> fieldOf;   // per column
  std::vector<int> columnOf;  // per field; -1 when no column fills it
};

// The columns the header row names; what is wrong with them goes to `problems`.
Columns MapColumns(const CsvRecord& header, const Settings& s, std::vector<Problem>& problems) {
  const int n = s.FieldsInRange();
  Columns columns;
  columns.columnOf.assign(static_cast<size_t>(n), -1);
  for (size_t c = 0; c < header.cells.size(); ++c) {
    const int field = FieldByName(s, header.cells[c]);
    columns.fieldOf.push_back(field);
    if (field < 0) {
      std::string known;
      for (int i = 0; i < n; ++i)
        known += (i > 0 ? ", " : "") + s.fieldNames[static_cast<size_t>(i)];
      problems.push_back({header.line, "unknown column \"" + Printable(header.cells[c]) +
                                           "\": the fields are " + known});
    } else if (columns.columnOf[static_cast<size_t>(field)] >= 0) {
      problems.push_back({header.line, "two columns for the field \"" +
                                           s.fieldNames[static_cast<size_t>(field)] + "\""});
    } else {
      columns.columnOf[static_cast<size_t>(field)] = static_cast<int>(c);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (IsRequiredField(s, i, EntrySource::File) && columns.columnOf[static_cast<size_t>(i)] < 0) {
      problems.push_back({header.line, "no column for the required field \"" +
                                           s.fieldNames[static_cast<size_t>(i)] + "\""});
    }
  }
  return columns;
}

// The items an add of `record` sends, field i at pairs[i]: each cell with
// its line breaks made one each, held to its field's width as the
// program's intake holds a form item.
void PairsOf(const CsvRecord& record, const Columns& columns, const Settings& s,
             const RecordLayout& layout, FormPairs& pairs) {
  for (int i = 0; i < layout.fieldCount; ++i) {
    pairs[static_cast<size_t>(i)].name = s.fieldNames[static_cast<size_t>(i)];
    pairs[static_cast<size_t>(i)].value.clear();
  }
  for (size_t c = 0; c < record.cells.size(); ++c) {
    const int field = columns.fieldOf[c];
    const std::string text = OneBreakEach(record.cells[c]);
    const auto room = static_cast<size_t>(std::max(layout.width[field] - 1, 0));
    pairs[static_cast<size_t>(field)].value = text.substr(0, CharacterSafeLength(text, room));
  }
}

// The entry of `record`, as PrepareAdd takes it: the password and the time
// stamp (when a column gives one) as they are in the file.
NewEntry EntryOf(const FormPairs& pairs, const Columns& columns, const RecordLayout& layout) {
  const int stamp = TimeStampSlot(layout.fieldCount);
  NewEntry entry{.pairs = pairs,
                 .source = EntrySource::File,
                 .password = pairs[static_cast<size_t>(PasswordSlot(layout.fieldCount))].value,
                 .deletedCopies = nullptr,
                 .timeStamp = std::nullopt};
  if (columns.columnOf[static_cast<size_t>(stamp)] >= 0) {
    entry.timeStamp = pairs[static_cast<size_t>(stamp)].value;
  }
  return entry;
}

// Checks one record before the record file is touched, as an add would
// take it: problems (a wrong number of cells, a NUL byte, a required field
// left empty) and notes (texts that are cut or not valid UTF-8).
void CheckRecord(const CsvRecord& record, const CsvRecord& header, const Columns& columns,
                 const Site& site, bool deleted, const std::string& where,
                 std::vector<Problem>& problems, std::vector<std::string>& notes) {
  const Settings& s = site.settings;
  const RecordLayout& layout = site.layout;
  if (record.cells.size() != header.cells.size()) {
    problems.push_back({record.line, std::to_string(record.cells.size()) +
                                         " cells, but the header row has " +
                                         std::to_string(header.cells.size())});
    return;
  }
  const std::string at = where + std::to_string(record.line) + ": ";
  std::array<std::string, kMaxFields> whole{};  // each stored text as it would be uncut
  for (size_t c = 0; c < record.cells.size(); ++c) {
    const auto field = static_cast<size_t>(columns.fieldOf[c]);
    // A NUL would end the text in a page and make the entry one that the
    // web can neither open nor delete.
    if (record.cells[c].find('\0') != std::string::npos) {
      problems.push_back({record.line, "the " + s.fieldNames[field] + " holds a NUL byte"});
    }
    // The pages declare UTF-8: other bytes would show as garbage there.
    if (!IsValidUtf8(record.cells[c])) {
      problems.push_back({record.line, "the " + s.fieldNames[field] +
                                           " is not valid UTF-8 (if the file is windows-1252, "
                                           "import it with --encoding windows-1252)"});
    }
    whole[field] = StoredFieldText({s.fieldNames[field], OneBreakEach(record.cells[c])}, INT_MAX);
  }
  // A deleted line comes back as it was: no field of it is required.
  if (deleted) return;
  FormPairs pairs;
  PairsOf(record, columns, s, layout, pairs);
  const std::vector<int> empty = EmptyRequiredFields(s, layout, pairs, EntrySource::File);
  for (int i : empty) {
    problems.push_back({record.line, "the required field \"" +
                                         s.fieldNames[static_cast<size_t>(i)] + "\" is empty"});
  }
  for (int i = 0; i < layout.fieldCount; ++i) {
    const auto slot = static_cast<size_t>(i);
    if (columns.columnOf[slot] < 0 || std::find(empty.begin(), empty.end(), i) != empty.end()) {
      continue;
    }
    const std::string stored = StoredFieldText(pairs[slot], layout.width[i]);
    if (stored.size() < whole[slot].size()) {
      notes.push_back(at + "note: the " + s.fieldNames[slot] + " is cut from " +
                      std::to_string(whole[slot].size()) + " to " + std::to_string(stored.size()) +
                      " bytes: \"" + Printable(stored) + "\"");
    }
  }
}

// The lines an import adds, joined with their line ends, and the names it
// had to number.
struct ImportPlan {
  std::string lines;
  size_t count = 0;
  std::vector<std::string> renamed;  // notes, one per numbered name
  int deleted = 0;                   // of them, the deleted lines
};

// The live names of the record file as an import reads them, and the
// number its first new line gets.
struct NamesRead {
  NameIndex names;
  int32_t next = 1;  // a file that is not there yet gets its header line first
};

// Reads the names of `file` (open, under a lock) into `read`.
Status ReadNames(const RecordFile& file, std::optional<NamesRead>& read) {
  read.emplace(NamesRead{NameIndex(file.Layout())});
  if (!read->names.ReadFrom(file)) {
    return Failure(Status::Kind::IoError,
                   "reading " + file.Path() + " failed; nothing was imported");
  }
  read->next = static_cast<int32_t>(std::max<int64_t>(file.LineCount(), 1));
  return {};
}

// Prepares the line of every record after the header row as the program's
// add would make it among the names read, each name numbered among the
// live entries and the records before it. Takes no lock: the names are a
// copy.
ImportPlan PlanImport(const ImportRows& rows, const Columns& columns, const Site& site,
                      NamesRead read, const RequestTime& now, const std::string& where) {
  const std::vector<CsvRecord>& records = rows.records;
  const RecordLayout& layout = site.layout;
  ImportPlan plan;
  plan.lines.reserve((records.size() - 1) * static_cast<size_t>(layout.LineSize()));
  FormPairs pairs;
  for (size_t r = 1; r < records.size(); ++r) {
    if (rows.deleted[r]) {
      plan.lines += DeletedLine(records[r], columns.fieldOf, layout);
      plan.lines.append(kLineEnd, kLineEndSize);
      ++read.next;
      ++plan.count;
      ++plan.deleted;
      continue;
    }
    PairsOf(records[r], columns, site.settings, layout, pairs);
    PreparedAdd prepared =
        PrepareAdd(site.settings, layout, EntryOf(pairs, columns, layout), read.names, now.Get());
    if (prepared.name != prepared.storedName) {
      plan.renamed.push_back(where + std::to_string(records[r].line) + ": note: the name \"" +
                             Printable(prepared.storedName) + "\" is taken: stored as \"" +
                             Printable(prepared.name) + "\"");
    }
    read.names.AddLine(read.next++, prepared.record.Text());
    plan.lines += prepared.record.Text();
    plan.lines.append(kLineEnd, kLineEndSize);
    ++plan.count;
  }
  return plan;
}

// Plans the lines of `records` on the record file: the names are read
// under the shared lock, and the lines planned on them with no lock held,
// so that the site goes on serving meanwhile; `file` is then left open
// under the exclusive lock, the plan kept when the file is still as it was
// read and otherwise made once more under that lock. A file that changed
// so lately that its version cannot be told is planned on under the
// exclusive lock alone. A dry run plans on the file as it stands and
// leaves it closed.
Status PlanOnFile(const ImportRows& rows, const Columns& columns, const Site& site,
                  const ImportOptions& options, const Context& context, bool existed,
                  const std::string& where, std::optional<RecordFile>& file,
                  std::optional<ImportPlan>& plan) {
  std::ostream& err = context.console.err;
  const std::string& path = site.settings.recordFilePath;
  const RequestTime now(context.clock);
  file.emplace(path, site.layout, context.files);
  std::optional<NamesRead> read;
  std::string version;  // of the file the plan was made on
  if (options.dryRun) {
    if (existed) {
      if (Status opened = OpenForReading(*file, site); !opened.ok()) return opened;
    }
  } else if (Status opened = OpenForWriting(*file, site, now, err, false); !opened.ok()) {
    return opened;
  } else {
    version = file->Version();
  }
  if (options.dryRun || !version.empty()) {
    if (Status names = ReadNames(*file, read); !names.ok()) return names;
    file.reset();  // the shared lock goes
    plan = PlanImport(rows, columns, site, std::move(*read), now, where);
  }
  if (options.dryRun) return {};
  file.emplace(path, site.layout, context.files);
  if (Status opened = OpenForWriting(*file, site, now, err); !opened.ok()) return opened;
  if (!plan || file->Version() != version) {
    if (Status names = ReadNames(*file, read); !names.ok()) return names;
    plan = PlanImport(rows, columns, site, std::move(*read), now, where);
  }
  return {};
}

}  // namespace

Status Import(const Context& context, const ImportOptions& options) {
  std::ostream& out = context.console.out;
  std::ostream& err = context.console.err;
  Site site;
  if (Status loaded = LoadUsableSite(options.settings, site); !loaded.ok()) return loaded;
  const Settings& s = site.settings;

  std::ifstream in(options.csvPath, std::ios::binary);
  if (!in) return Failure(Status::Kind::IoError, "cannot read " + options.csvPath);
  std::ostringstream csvBytes;
  csvBytes << in.rdbuf();
  std::string bytes = csvBytes.str();
  if (options.encoding != TextEncoding::Utf8) {
    // A byte-order mark says UTF-8 whatever the option says: it goes first.
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bytes = options.encoding == TextEncoding::Latin1 ? Latin1ToUtf8(text) : Windows1252ToUtf8(text);
  }
  ImportRows rows;
  std::vector<CsvRecord>& records = rows.records;
  CsvFault fault;
  if (LooksLikeJson(bytes)) {
    if (!ReadJsonEntries(bytes, rows, fault)) {
      return ErrorAt(Status::Kind::Refused,
                     options.csvPath +
                         (fault.line > 0 ? ": entry " + std::to_string(fault.line) : std::string()),
                     fault.text + "; nothing was imported");
    }
  } else {
    if (!ReadCsv(bytes, records, fault)) {
      return ErrorAt(Status::Kind::Refused, options.csvPath + ":" + std::to_string(fault.line),
                     fault.text + "; nothing was imported");
    }
    rows.deleted.assign(records.size(), false);
    // The apostrophe export put before a cell a spreadsheet would take for
    // a formula comes off again.
    for (size_t r = 1; r < records.size(); ++r) {
      for (std::string& cell : records[r].cells) cell = UnshieldFormula(cell);
    }
  }
  if (records.empty()) {
    return ErrorAt(Status::Kind::Refused, options.csvPath, "no header row; nothing was imported");
  }
  if (rows.json && records.size() == 1) {
    out << "no entries in " << options.csvPath << ": nothing to import\n";
    return {};
  }

  // A place in the file: a CSV file's line, a JSON file's entry (from 1).
  const std::string where = options.csvPath + (rows.json ? ": entry " : ":");
  std::vector<Problem> problems;
  const Columns columns = MapColumns(records[0], s, problems);
  if (!problems.empty()) {
    for (const Problem& problem : problems) {
      err << where << problem.line << ": error: " << problem.text << "\n";
    }
    err << "nothing was imported\n";
    return Told(Status::Kind::Refused);
  }
  // Every record is checked before the record file is touched: a file with
  // a problem leaves nothing behind.
  std::vector<std::string> notes;
  for (size_t r = 1; r < records.size(); ++r) {
    CheckRecord(records[r], records[0], columns, site, rows.deleted[r], where, problems, notes);
  }
  if (!problems.empty()) {
    for (const std::string& note : notes) out << note << "\n";
    for (const Problem& problem : problems) {
      err << where << problem.line << ": error: " << problem.text << "\n";
    }
    err << problems.size() << " problems; nothing was imported\n";
    return Told(Status::Kind::Refused);
  }

  const std::string& path = s.recordFilePath;
  const bool existed = Exists(path);
  std::optional<RecordFile> file;
  std::optional<ImportPlan> plan;
  if (Status planned =
          PlanOnFile(rows, columns, site, options, context, existed, where, file, plan);
      !planned.ok()) {
    return planned;
  }

  // What the import has to say is said once the lock is given back.
  auto report = [&] {
    for (const std::string& note : notes) out << note << "\n";
    for (const std::string& note : plan->renamed) out << note << "\n";
  };
  if (options.dryRun) {
    report();
    out << "would add " << plan->count << (plan->count == 1 ? " entry" : " entries") << " to "
        << path << " (dry run: nothing written)\n";
    return {};
  }
  const WriteResult written = file->AddLines(std::string_view(plan->lines));
  // The expiry pass of the next request must look at the new entries.
  if (written.ok()) file->ForgetNote();
  // Deleted lines restored from a backup count toward the next compaction.
  Status counted;
  if (written.ok() && plan->deleted > 0) {
    int count = 0;
    counted = file->ReadDeletedCount(&count);
    if (counted.ok()) {
      RecordFile::Batch batch(*file);
      counted = batch.StoreDeletedCount(count + plan->deleted);
      if (counted.ok()) counted = batch.Commit();
    }
  }
  file.reset();
  report();
  if (!written.ok()) {
    return Failure(Status::Kind::IoError,
                   "writing " + path + " failed: " + written.status.Describe() + "; " +
                       (written.restored ? "nothing was imported"
                                         : "the lines may be partly there: " +
                                               written.restoreFailure.Describe()));
  }
  if (!counted.ok()) {
    return Failure(Status::Kind::IoError,
                   "the entries were added to " + path +
                       ", but its count of deleted lines was not raised: " + counted.Describe());
  }
  out << "added " << plan->count << (plan->count == 1 ? " entry" : " entries") << " to " << path;
  if (plan->deleted > 0) out << " (" << plan->deleted << " of them deleted)";
  out << "\n";
  if (!existed) {
    out << "note: " << path
        << " was created by this command: make sure the web server's user may write it\n";
  }
  return {};
}

}  // namespace webdir::admin
