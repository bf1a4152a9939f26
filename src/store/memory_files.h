// A file system held in memory: a command that plans its writes on a copy
// of the record file first (the lookups and the name numbering then see
// the lines planned so far as the program would see them in the file, and
// nothing reaches the disk until the plan is whole), and the fuzz targets,
// which run the opening, the purge and the compaction on it.
//
// Every call succeeds, except a write or a truncation that would grow a
// file past the size limit (none unless set), which fails with EFBIG as a
// write past RLIMIT_FSIZE does. Locks are granted at once; no file maps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "store/file.h"

namespace webdir {

class MemoryFileSystem : public FileSystem {
 public:
  // Puts a file at `path` holding `bytes`.
  void Put(const std::string& path, std::string bytes);
  // The bytes at `path`; "" when there is no file.
  std::string Bytes(const std::string& path) const;
  // Whether a file (even an empty one) stands at `path`.
  bool Has(const std::string& path) const { return files_.count(path) != 0; }
  // Files may hold at most `bytes` bytes from now on.
  void LimitFileSize(int64_t bytes) { *sizeLimit_ = bytes; }

  Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override;
  Status ResolvePath(const std::string& path, std::string* resolved) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncFolderOf(const std::string& path) override;
  Status ReadNote(const std::string& path, std::string* text) override;
  Status WriteNote(const std::string& path, std::string_view text) override;
  bool NonRegularAt(const std::string& /*path*/) override { return false; }  // files only

 private:
  std::map<std::string, std::shared_ptr<std::string>> files_;
  // Shared with the files opened, so that a limit set later holds for them.
  std::shared_ptr<int64_t> sizeLimit_ = std::make_shared<int64_t>(INT64_MAX);
};

}  // namespace webdir
