// A file system held in memory, for a command that plans its writes on a
// copy of the record file first: the lookups and the name numbering of the
// lower floors then see the lines planned so far as the program would see
// them in the file, and nothing reaches the disk until the plan is whole.
#pragma once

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

  Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override;
  Status ResolvePath(const std::string& path, std::string* resolved) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncFolderOf(const std::string& path) override;
  Status ReadNote(const std::string& path, std::string* text) override;
  Status WriteNote(const std::string& path, std::string_view text) override;

 private:
  std::map<std::string, std::shared_ptr<std::string>> files_;
};

}  // namespace webdir
