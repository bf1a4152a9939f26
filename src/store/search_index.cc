#include "store/search_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "store/record_format.h"
#include "text/text.h"

namespace webdir {
namespace {

// Between the fields: a byte that no mapped field byte becomes (those
// below 0x20 map beyond ASCII).
constexpr char kFieldGap = '\n';

// Appends byte `b` as the one character the index sees for it.
void AppendMapped(unsigned char b, std::string& out) {
  if (b >= 0x20 && b < 0x80) {
    out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b));
    return;
  }
  // U+0100 + b, two bytes of UTF-8.
  const unsigned code = 0x100U + b;
  out.push_back(static_cast<char>(0xC0U | (code >> 6)));
  out.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
}

void AppendMapped(std::string_view text, std::string& out) {
  for (char c : text) AppendMapped(static_cast<unsigned char>(c), out);
}

// An FTS5 string: in double quotes, a quote doubled.
void AppendQuoted(std::string_view text, std::string& query) {
  query.push_back('"');
  for (char c : text) {
    if (c == '"') query.push_back('"');
    query.push_back(c);
  }
  query.push_back('"');
}

// The trigrams of `mapped` text (each character one or two bytes), ANDed
// onto `query`; a run of characters shorter than three gives none.
void AppendTrigrams(std::string_view mapped, std::string& query) {
  std::vector<size_t> starts;
  for (size_t k = 0; k < mapped.size(); ++k) {
    if ((static_cast<unsigned char>(mapped[k]) & 0xC0U) != 0x80U) starts.push_back(k);
  }
  starts.push_back(mapped.size());
  std::vector<std::string_view> seen;
  for (size_t c = 0; c + 3 < starts.size(); ++c) {
    const std::string_view trigram = mapped.substr(starts[c], starts[c + 3] - starts[c]);
    if (std::find(seen.begin(), seen.end(), trigram) != seen.end()) continue;
    seen.push_back(trigram);
    if (!query.empty()) query += " AND ";
    AppendQuoted(trigram, query);
  }
}

// Past this many frames (pages) in the write-ahead log a commit empties it:
// an add writes about five, and each opening reads them all; a checkpoint
// syncs the log and the database.
constexpr int kLargeLogFrames = 64;

// The layout of the database this program writes; an index of another
// layout is not used until it is rebuilt.
constexpr const char* kFormat = "2";

// words: the trigrams of every live line's text, for keyword searches.
// names: every live line's mapped squeezed name (no marks) with its id,
// ordered, so that a name lookup or an add's family lookup reads a few
// pages of one B-tree instead of the long trigram lists of common letters.
constexpr const char* kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE dropped(id INTEGER PRIMARY KEY);"
    "CREATE TABLE names(name BLOB NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(name, id))"
    " WITHOUT ROWID;"
    "CREATE VIRTUAL TABLE words USING fts5(t, content='', detail=none, columnsize=0,"
    " tokenize='trigram case_sensitive 1');";

Status Exec(sqlite3* db, const char* sql, const std::string& path) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
  return Status::Failed(Status::Step::Write, EIO, path + " (" + sqlite3_errmsg(db) + ")");
}

Status OpenDatabase(const std::string& path, int flags, sqlite3** db) {
  *db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (opened == SQLITE_OK) return {};
  const int error = *db != nullptr ? sqlite3_system_errno(*db) : 0;
  sqlite3_close(*db);
  *db = nullptr;
  return Status::Failed(Status::Step::Open, error != 0 ? error : EIO, path);
}

}  // namespace

SearchIndex::~SearchIndex() {
  if (inTransaction_) Rollback();
  for (sqlite3_stmt* statement : {insert_, delete_, insertName_, deleteName_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(db_);
}

Status SearchIndex::Failure(Status::Step step) const {
  const int error = sqlite3_system_errno(db_);
  return Status::Failed(step, error != 0 ? error : EIO,
                        path_ + " (" + std::string(sqlite3_errmsg(db_)) + ")");
}

Status SearchIndex::Open(const std::string& path, std::unique_ptr<SearchIndex>* index) {
  index->reset();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Status::Failed(Status::Step::Open, errno, path);
  // Only a regular file is the program's index; anything else is not used.
  if (!S_ISREG(info.st_mode)) return Status::Refused(Status::Step::Open, EINVAL, path);
  sqlite3* db = nullptr;
  if (Status opened = OpenDatabase(path, SQLITE_OPEN_READWRITE, &db); !opened.ok()) return opened;
  std::unique_ptr<SearchIndex> made(new SearchIndex(db, path));
  if (Status ready = made->Prepare(); !ready.ok()) return ready;
  if (Status loaded = made->LoadState(); !loaded.ok()) return loaded;
  if (made->format_ != kFormat) {
    return Status::Refused(Status::Step::Open, 0, path + " (made by another version)");
  }
  *index = std::move(made);
  return {};
}

Status SearchIndex::Create(const std::string& path, std::unique_ptr<SearchIndex>* index) {
  index->reset();
  for (const char* tail : {"", "-wal", "-shm", "-journal"}) {
    const std::string old = path + tail;
    if (::unlink(old.c_str()) != 0 && errno != ENOENT) {
      return Status::Failed(Status::Step::Create, errno, old);
    }
  }
  // Made here, 0600 and never through a link; SQLite then opens the file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Failed(Status::Step::Create, errno, path);
  ::close(fd);
  sqlite3* db = nullptr;
  if (Status opened = OpenDatabase(path, SQLITE_OPEN_READWRITE, &db); !opened.ok()) return opened;
  std::unique_ptr<SearchIndex> made(new SearchIndex(db, path));
  if (Status schema = Exec(db, "PRAGMA journal_mode=WAL;", path); !schema.ok()) return schema;
  if (Status schema = Exec(db, kSchema, path); !schema.ok()) return schema;
  const std::string format = "INSERT INTO meta VALUES('format', '" + std::string(kFormat) + "')";
  if (Status schema = Exec(db, format.c_str(), path); !schema.ok()) return schema;
  if (Status ready = made->Prepare(); !ready.ok()) return ready;
  made->nextId_ = 1;  // id 0 is the header line's
  *index = std::move(made);
  return {};
}

Status SearchIndex::Prepare() {
  // A run's end leaves the write-ahead log as it is: checkpointing it at
  // every close would sync the database at every request. SQLite
  // checkpoints it as it grows (every 1000 pages), during a write.
  (void)sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // Every run is the database's first connection and so reads the whole
  // log at its opening to rebuild the log's index: once the log holds more
  // than a few dozen pages (about a dozen adds, or at once after a build)
  // it goes into the database file and is emptied. A checkpoint that cannot
  // be made now (a reader holds the log) is made by a later write.
  sqlite3_wal_hook(
      db_,
      [](void* /*unused*/, sqlite3* db, const char* /*name*/, int frames) {
        if (frames > kLargeLogFrames) {
          (void)sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                          nullptr);
        }
        return SQLITE_OK;
      },
      nullptr);
  // The record file's lock orders every use; SQLite's own locks never wait.
  if (Status set = Exec(db_, "PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000;", path_);
      !set.ok()) {
    return set;
  }
  return {};
}

sqlite3_stmt* SearchIndex::Statement(sqlite3_stmt** slot, const char* sql) {
  // Made when first needed: a search never prepares the writes, and
  // preparing a statement on the trigram table loads its configuration.
  if (*slot == nullptr &&
      sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) != SQLITE_OK) {
    sqlite3_finalize(*slot);
    *slot = nullptr;
  }
  return *slot;
}

Status SearchIndex::LoadState() {
  sqlite3_stmt* meta = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM meta", -1, &meta, nullptr) != SQLITE_OK) {
    return Failure(Status::Step::Read);
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(meta)) == SQLITE_ROW) {
    const std::string_view key(reinterpret_cast<const char*>(sqlite3_column_text(meta, 0)),
                               static_cast<size_t>(sqlite3_column_bytes(meta, 0)));
    if (key == "stamp") {
      stamp_.assign(reinterpret_cast<const char*>(sqlite3_column_text(meta, 1)),
                    static_cast<size_t>(sqlite3_column_bytes(meta, 1)));
    } else if (key == "next") {
      nextId_ = sqlite3_column_int64(meta, 1);
    } else if (key == "format") {
      format_.assign(reinterpret_cast<const char*>(sqlite3_column_text(meta, 1)),
                     static_cast<size_t>(sqlite3_column_bytes(meta, 1)));
    }
  }
  sqlite3_finalize(meta);
  if (step != SQLITE_DONE) return Failure(Status::Step::Read);
  sqlite3_stmt* ids = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT id FROM dropped ORDER BY id", -1, &ids, nullptr) !=
      SQLITE_OK) {
    return Failure(Status::Step::Read);
  }
  while ((step = sqlite3_step(ids)) == SQLITE_ROW) dropped_.push_back(sqlite3_column_int64(ids, 0));
  sqlite3_finalize(ids);
  if (step != SQLITE_DONE) return Failure(Status::Step::Read);
  return {};
}

Status SearchIndex::Begin() {
  if (Status begun = Exec(db_, "BEGIN IMMEDIATE", path_); !begun.ok()) return begun;
  inTransaction_ = true;
  newlyDropped_.clear();
  return {};
}

Status SearchIndex::Commit(const std::string& stamp) {
  sqlite3_stmt* put = nullptr;
  bool ok = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO meta VALUES(?, ?)", -1, &put,
                               nullptr) == SQLITE_OK;
  auto store = [&](const char* key, auto bind) {
    if (!ok) return;
    sqlite3_reset(put);
    sqlite3_bind_text(put, 1, key, -1, SQLITE_STATIC);
    bind();
    ok = sqlite3_step(put) == SQLITE_DONE;
  };
  store("stamp", [&] {
    sqlite3_bind_text(put, 2, stamp.data(), static_cast<int>(stamp.size()), SQLITE_STATIC);
  });
  store("next", [&] { sqlite3_bind_int64(put, 2, nextId_); });
  sqlite3_finalize(put);
  if (!ok) {
    Status failed = Failure(Status::Step::Write);
    Rollback();
    return failed;
  }
  if (Status committed = Exec(db_, "COMMIT", path_); !committed.ok()) {
    Rollback();
    return committed;
  }
  inTransaction_ = false;
  stamp_ = stamp;
  dropped_.insert(dropped_.end(), newlyDropped_.begin(), newlyDropped_.end());
  std::sort(dropped_.begin(), dropped_.end());
  newlyDropped_.clear();
  return {};
}

void SearchIndex::Rollback() {
  // A rollback that fails leaves the transaction to SQLite's recovery; the
  // stamp stored before it stands either way.
  (void)sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inTransaction_ = false;
  newlyDropped_.clear();
  // What this object counted may be ahead of the database now.
  dropped_.clear();
  nextId_ = 0;
  stamp_.clear();
  (void)LoadState();
}

std::string SearchIndex::IndexedText(std::string_view record, const RecordLayout& layout) {
  std::string text;
  text.reserve(record.size() + 16);
  for (int f = 0; f < layout.PasswordField(); ++f) {
    AppendMapped(FieldOf(record, layout, f), text);
    text.push_back(kFieldGap);
  }
  return text;
}

std::string SearchIndex::MappedName(std::string_view record, const RecordLayout& layout) {
  std::string squeezed;
  SqueezeCharInto(FieldOf(record, layout, kNameSlot), ' ', squeezed);
  std::string mapped;
  mapped.reserve(squeezed.size());
  AppendMapped(squeezed, mapped);
  return mapped;
}

namespace {

// Runs `statement` with (id, text) bound; SQLITE_DONE when it went through.
int RunWithIdAndText(sqlite3_stmt* statement, int64_t id, std::string_view text, bool blob) {
  if (statement == nullptr) return SQLITE_ERROR;
  sqlite3_reset(statement);
  sqlite3_bind_int64(statement, 1, id);
  if (blob) {
    sqlite3_bind_blob(statement, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_text(statement, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  return sqlite3_step(statement);
}

}  // namespace

Status SearchIndex::InsertRow(int64_t id, std::string_view record, const RecordLayout& layout) {
  sqlite3_stmt* words = Statement(&insert_, "INSERT INTO words(rowid, t) VALUES(?, ?)");
  sqlite3_stmt* names = Statement(&insertName_, "INSERT INTO names(id, name) VALUES(?, ?)");
  if (RunWithIdAndText(words, id, IndexedText(record, layout), false) != SQLITE_DONE ||
      RunWithIdAndText(names, id, MappedName(record, layout), true) != SQLITE_DONE) {
    return Failure(Status::Step::Write);
  }
  return {};
}

Status SearchIndex::DeleteRow(int64_t id, std::string_view record, const RecordLayout& layout) {
  sqlite3_stmt* words =
      Statement(&delete_, "INSERT INTO words(words, rowid, t) VALUES('delete', ?, ?)");
  sqlite3_stmt* names = Statement(&deleteName_, "DELETE FROM names WHERE id = ? AND name = ?");
  if (RunWithIdAndText(words, id, IndexedText(record, layout), false) != SQLITE_DONE ||
      RunWithIdAndText(names, id, MappedName(record, layout), true) != SQLITE_DONE) {
    return Failure(Status::Step::Write);
  }
  return {};
}

int64_t SearchIndex::IdOfLine(int64_t line) const {
  // The ids not dropped, in order, are the lines in order.
  int64_t id = line;
  for (const int64_t gone : dropped_) {
    if (gone > id) break;
    ++id;
  }
  return id;
}

int64_t SearchIndex::LineOfId(int64_t id) const {
  return id - (std::lower_bound(dropped_.begin(), dropped_.end(), id) - dropped_.begin());
}

Status SearchIndex::AddLine(int64_t line, std::string_view record, const RecordLayout& layout) {
  if (line != KnownLines()) return Status::Corruption(Status::Step::Write, path_);
  const int64_t id = nextId_++;
  if (!LineIsLive(record)) return {};
  return InsertRow(id, record, layout);
}

Status SearchIndex::ReplaceLine(int64_t line, std::string_view old, std::string_view record,
                                const RecordLayout& layout) {
  if (line <= 0 || line >= KnownLines()) return Status::Corruption(Status::Step::Write, path_);
  const int64_t id = IdOfLine(line);
  if (LineIsLive(old)) {
    if (Status removed = DeleteRow(id, old, layout); !removed.ok()) return removed;
  }
  if (!LineIsLive(record)) return {};
  return InsertRow(id, record, layout);
}

Status SearchIndex::RemoveLine(int64_t line, std::string_view old, const RecordLayout& layout) {
  if (line <= 0 || line >= KnownLines()) return Status::Corruption(Status::Step::Write, path_);
  if (!LineIsLive(old)) return {};
  return DeleteRow(IdOfLine(line), old, layout);
}

Status SearchIndex::DropLines(const std::vector<int64_t>& lines) {
  sqlite3_stmt* note = nullptr;
  if (sqlite3_prepare_v2(db_, "INSERT INTO dropped(id) VALUES(?)", -1, &note, nullptr) !=
      SQLITE_OK) {
    return Failure(Status::Step::Write);
  }
  Status status;
  for (const int64_t line : lines) {
    const int64_t id = IdOfLine(line);
    sqlite3_reset(note);
    sqlite3_bind_int64(note, 1, id);
    if (sqlite3_step(note) != SQLITE_DONE) {
      status = Failure(Status::Step::Write);
      break;
    }
    newlyDropped_.push_back(id);
  }
  sqlite3_finalize(note);
  return status;
}

Status SearchIndex::Candidates(const std::string& query, std::vector<int32_t>* lines) {
  lines->clear();
  sqlite3_stmt* ask = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT rowid FROM words WHERE words MATCH ? ORDER BY rowid", -1,
                         &ask, nullptr) != SQLITE_OK) {
    return Failure(Status::Step::Read);
  }
  sqlite3_bind_text(ask, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(ask)) == SQLITE_ROW) {
    lines->push_back(static_cast<int32_t>(LineOfId(sqlite3_column_int64(ask, 0))));
  }
  sqlite3_finalize(ask);
  if (step != SQLITE_DONE) return Failure(Status::Step::Read);
  return {};
}

Status SearchIndex::KeywordCandidates(std::span<const std::string_view> keywords,
                                      std::vector<int32_t>* lines) {
  std::string query;
  std::string mapped;
  for (const std::string_view keyword : keywords) {
    if (keyword.size() < kIndexedKeywordBytes) return Status::Refused(Status::Step::Read, 0, path_);
    mapped.clear();
    AppendMapped(keyword, mapped);
    AppendTrigrams(mapped, query);
  }
  return Candidates(query, lines);
}

bool SearchIndex::CanAskName(std::string_view name) { return !name.empty(); }

Status SearchIndex::NameCandidates(std::string_view name, bool family,
                                   std::vector<int32_t>* lines) {
  if (!CanAskName(name)) return Status::Refused(Status::Step::Read, 0, path_);
  lines->clear();
  std::string low;
  AppendMapped(name, low);
  // Mapped text is UTF-8, which never holds the byte 0xFF: every name that
  // starts with `low` sorts below `low` + 0xFF.
  std::string high = low;
  high.push_back('\xff');
  sqlite3_stmt* ask = nullptr;
  const char* sql = family ? "SELECT id FROM names WHERE name >= ?1 AND name < ?2"
                           : "SELECT id FROM names WHERE name = ?1";
  if (sqlite3_prepare_v2(db_, sql, -1, &ask, nullptr) != SQLITE_OK) {
    return Failure(Status::Step::Read);
  }
  sqlite3_bind_blob(ask, 1, low.data(), static_cast<int>(low.size()), SQLITE_STATIC);
  if (family) {
    sqlite3_bind_blob(ask, 2, high.data(), static_cast<int>(high.size()), SQLITE_STATIC);
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(ask)) == SQLITE_ROW) {
    lines->push_back(static_cast<int32_t>(LineOfId(sqlite3_column_int64(ask, 0))));
  }
  sqlite3_finalize(ask);
  if (step != SQLITE_DONE) return Failure(Status::Step::Read);
  // Rows come in the order of the names; ids, and so lines, ascend apart.
  std::sort(lines->begin(), lines->end());
  return {};
}

}  // namespace webdir
