/*
 * Keeps the bytes of each path in a shared string that the map and the files opened from it own
 * together, so a write through an open file shows at once in Bytes() and in other files opened on
 * the same string. Put and CreateTruncated set a new string in the map instead of changing the old
 * one, and Remove only drops the map's share. A file opened earlier therefore goes on with the
 * bytes it had, much as an unlinked file does under POSIX.
 */
#include "store/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace webdir {
namespace {

class MemoryFile : public File {
 public:
  MemoryFile(std::string path, std::shared_ptr<std::string> bytes,
             std::shared_ptr<const int64_t> sizeLimit)
      : path_(std::move(path)), bytes_(std::move(bytes)), sizeLimit_(std::move(sizeLimit)) {}

  const std::string& Path() const override { return path_; }
  bool ReadOnly() const override { return false; }

  Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const override {
    *got = 0;
    if (offset < 0) return Status::Failed(Status::Step::Read, EINVAL, path_);
    const auto from = static_cast<size_t>(offset);
    // At or past the end the read succeeds with `*got` at 0, and one that crosses the end is cut
    // short: with 10 bytes held, 5 asked for at offset 8 give 2.
    if (from < bytes_->size()) {
      *got = std::min(size, bytes_->size() - from);
      std::memcpy(buffer, bytes_->data() + from, *got);
    }
    return {};
  }
  Status WriteAt(int64_t offset, std::string_view data) override {
    if (offset < 0) return Status::Failed(Status::Step::Write, EINVAL, path_);
    // Asked before any byte changes, so a refused write leaves the file as it was.
    if (Grows(offset, static_cast<int64_t>(data.size()))) {
      return Status::Failed(Status::Step::Write, EFBIG, path_);
    }
    const auto from = static_cast<size_t>(offset);
    // Fills a gap with zero bytes: 2 bytes written at offset 5 of a 3-byte file make it 7 long,
    // with zeros at 3 and 4. It also keeps `from` within the string, which replace() requires.
    if (bytes_->size() < from + data.size()) bytes_->resize(from + data.size(), '\0');
    bytes_->replace(from, data.size(), data);
    return {};
  }
  Status Size(int64_t* size) const override {
    *size = static_cast<int64_t>(bytes_->size());
    return {};
  }
  Status Truncate(int64_t length) override {
    if (length < 0) return Status::Failed(Status::Step::Truncate, EINVAL, path_);
    if (Grows(length, 0)) return Status::Failed(Status::Step::Truncate, EFBIG, path_);
    bytes_->resize(static_cast<size_t>(length), '\0');
    return {};
  }
  Status Sync() override { return {}; }
  Status Lock(bool /*exclusive*/) override { return {}; }
  bool IsNamedBy(const std::string& path) const override { return path == path_; }
  unsigned Mode() const override { return 0600; }
  std::string Identity() const override { return "memory " + path_; }
  // The bytes themselves tell one version from another.
  std::string Version() const override {
    return std::to_string(bytes_->size()) + ":" + std::to_string(std::hash<std::string>{}(*bytes_));
  }
  // Callers read instead.
  const char* Map(int64_t /*size*/) const override { return nullptr; }
  void Unmap(const char* /*view*/, int64_t /*size*/) const override {}

 private:
  // Whether bytes up to `offset` + `length` would take the file past its
  // size and past the limit.
  bool Grows(int64_t offset, int64_t length) const {
    const int64_t size = static_cast<int64_t>(bytes_->size());
    // The length is subtracted from the bound, since adding it to an offset near INT64_MAX would
    // overflow. A file already over the limit can still be rewritten in place: with size 10 and
    // limit 8, 4 bytes fit at offset 6 but not at 7.
    return offset > std::max(size, *sizeLimit_) - length;
  }

  std::string path_;
  std::shared_ptr<std::string> bytes_;
  std::shared_ptr<const int64_t> sizeLimit_;
};

}  // namespace

void MemoryFileSystem::Put(const std::string& path, std::string bytes) {
  files_[path] = std::make_shared<std::string>(std::move(bytes));
}

std::string MemoryFileSystem::Bytes(const std::string& path) const {
  auto found = files_.find(path);
  return found == files_.end() ? "" : *found->second;
}

Status MemoryFileSystem::OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) {
  // An unknown path gets a null entry here; the reference lets the next line fill the map's own
  // entry, which the opened file then shares.
  std::shared_ptr<std::string>& bytes = files_[path];
  if (bytes == nullptr) bytes = std::make_shared<std::string>();
  *file = std::make_unique<MemoryFile>(path, bytes, sizeLimit_);
  return {};
}

Status MemoryFileSystem::CreateTruncated(const std::string& path, unsigned /*mode*/,
                                         std::unique_ptr<File>* file) {
  Put(path, "");
  return OpenOrCreate(path, file);
}

Status MemoryFileSystem::ResolvePath(const std::string& path, std::string* resolved) {
  *resolved = path;
  return {};
}

Status MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  auto found = files_.find(from);
  if (found == files_.end()) return Status::Failed(Status::Step::Rename, ENOENT, from);
  // Only the pointer moves, so a file opened under the old name keeps writing to the bytes now
  // found under the new one.
  files_[to] = found->second;
  files_.erase(from);
  return {};
}

Status MemoryFileSystem::Remove(const std::string& path) {
  files_.erase(path);
  return {};
}

Status MemoryFileSystem::SyncFolderOf(const std::string& /*path*/) { return {}; }

Status MemoryFileSystem::ReadNote(const std::string& path, std::string* text) {
  *text = Bytes(path);
  return {};
}

Status MemoryFileSystem::WriteNote(const std::string& path, std::string_view text) {
  Put(path, std::string(text));
  return {};
}

}  // namespace webdir
