// SearchIndex: a derived index of the record file's live lines, kept in
// ".NAME.index" beside it (an SQLite database with a contentless FTS5
// trigram table, detail=none). It only names candidate lines: whoever asks
// checks every candidate with the matcher of the scan, so an index that
// holds too many lines costs time, never a wrong page. It must never hold
// too few: every line that can match a keyword (or bear a name) is a
// candidate of the question for it.
//
// What is indexed of a line: the text of every field but the password, each
// byte mapped to one character (a-z for A-Z, the bytes 0x20..0x7F as they
// are, every other byte to a character of its own beyond ASCII), the fields
// apart, in a trigram table; and the squeezed name, mapped the same way, in
// an ordered table of names. A keyword of n >= 3 bytes is asked as the AND
// of its n-2 trigrams; each byte is one character, so a keyword found in a
// field at any byte brings all its trigrams with it, whatever the bytes
// around it. A name lookup reads the names equal to the mapped name (or,
// for an add's family, starting with it): a few pages, however many lines
// share its letters.
//
// Rows are keyed by an id that a compaction keeps: line i of the file when
// the index was built has id i, an added line the next id, and a changed
// line keeps its id. A compaction removes the ids of the lines it drops
// (their rows went when the lines were deleted) and notes them, so that
// line = id - (count of noted ids below it); it never rewrites a row.
//
// The index notes the record file it describes (its device, inode, size,
// mtime, the deleted-line counter and the record layout). A caller compares
// that stamp with the file before it asks or writes; every update ends by
// storing the stamp of the file after the write, in the same transaction.
// Updates are made under the record file's exclusive lock; the database runs
// in WAL mode with synchronous=NORMAL, so a crash may lose the last updates
// (then the stamp no longer matches) but never leaves a broken database.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "store/record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace webdir {

// The index beside the record file.
inline constexpr std::string_view kIndexSuffix = ".index";
// The shortest keyword the index can answer for, in bytes.
inline constexpr size_t kIndexedKeywordBytes = 3;

class SearchIndex {
 public:
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // Opens an existing index at `path`, which must be a regular file (a
  // link is never followed). NotFound when there is none.
  static Status Open(const std::string& path, std::unique_ptr<SearchIndex>* index);
  // Makes an empty index at `path` (mode 0600), replacing whatever was
  // there and the database's own -wal and -shm files.
  static Status Create(const std::string& path, std::unique_ptr<SearchIndex>* index);

  // The stamp of the file the index describes; "" when it notes none (an
  // index whose build was cut off).
  const std::string& StoredStamp() const { return stamp_; }

  // Updates go between Begin and Commit; Commit stores `stamp`. A failure
  // anywhere rolls the transaction back (Rollback) and leaves the stored
  // stamp as it was.
  Status Begin();
  Status Commit(const std::string& stamp);
  void Rollback();

  // Line `line` (a record line, W bytes) was appended, as the next line of
  // the file; a deleted line gets an id and no row.
  Status AddLine(int64_t line, std::string_view record, const RecordLayout& layout);
  // Line `line`, which held `old`, now holds `record`.
  Status ReplaceLine(int64_t line, std::string_view old, std::string_view record,
                     const RecordLayout& layout);
  // Line `line`, which held `old`, was marked deleted.
  Status RemoveLine(int64_t line, std::string_view old, const RecordLayout& layout);
  // A compaction dropped these lines (ascending, numbered as before it).
  Status DropLines(const std::vector<int64_t>& lines);
  // The number of lines the index knows (the next line an add gets).
  int64_t KnownLines() const { return nextId_ - static_cast<int64_t>(dropped_.size()); }

  // The lines that may hold every keyword (each kIndexedKeywordBytes or
  // more), ascending.
  Status KeywordCandidates(std::span<const std::string_view> keywords, std::vector<int32_t>* lines);
  // The lines whose squeezed name may be `name` (ignoring the case of a-z),
  // or with `family`, may start with it; ascending. False when the index
  // cannot answer (an empty name).
  static bool CanAskName(std::string_view name);
  Status NameCandidates(std::string_view name, bool family, std::vector<int32_t>* lines);

  // What is indexed of a record line (see above), for tests and the build.
  static std::string IndexedText(std::string_view record, const RecordLayout& layout);
  // The line's squeezed name, mapped as above: its key in the name table.
  static std::string MappedName(std::string_view record, const RecordLayout& layout);

 private:
  SearchIndex(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  Status Prepare();
  // The statement in `slot`, prepared on first use; null when that failed.
  sqlite3_stmt* Statement(sqlite3_stmt** slot, const char* sql);
  Status LoadState();
  Status Failure(Status::Step step) const;
  Status InsertRow(int64_t id, std::string_view record, const RecordLayout& layout);
  Status DeleteRow(int64_t id, std::string_view record, const RecordLayout& layout);
  int64_t IdOfLine(int64_t line) const;
  int64_t LineOfId(int64_t id) const;
  Status Candidates(const std::string& query, std::vector<int32_t>* lines);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::string stamp_;
  int64_t nextId_ = 0;
  std::vector<int64_t> dropped_;  // ids of lines compactions dropped, ascending
  std::vector<int64_t> newlyDropped_;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* insertName_ = nullptr;
  sqlite3_stmt* deleteName_ = nullptr;
  std::string format_;
  bool inTransaction_ = false;
};

}  // namespace webdir
