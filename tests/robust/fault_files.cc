/*
 * Passes file operations on to a real file system and makes chosen ones fail, so that tests can
 * see how a program copes with I/O errors. A successful open comes back wrapped in a FaultyFile,
 * and the operations that can fail, on files and on the file system alike, first ask Decide.
 * Decide counts the calls of the watched kinds in one sequence across all files, so the plan's
 * call number refers to the whole run and not to one file. Injected failures are kept with the
 * path they hit, and Failed searches that record. The file system must outlive the files it hands
 * out, because they refer back to it.
 */
#include "robust/fault_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace webdir::testing::faults {

const char* OpName(Op op) {
  switch (op) {
    case Op::Open:
      return "open";
    case Op::Read:
      return "read";
    case Op::Stat:
      return "stat";
    case Op::Write:
      return "write";
    case Op::Truncate:
      return "truncate";
    case Op::Sync:
      return "sync";
    case Op::Lock:
      return "lock";
    case Op::Rename:
      return "rename";
    case Op::Remove:
      return "remove";
    case Op::FolderSync:
      return "folder-sync";
  }
  return "?";
}

// Names come in the order of the Op values, joined by '+', as in "write+sync" if Write has the
// lower value; an empty set gives "none".
std::string OpSet::Describe() const {
  std::string names;
  for (int i = 0; i < kOpKinds; ++i) {
    const auto op = static_cast<Op>(i);
    if (!Has(op)) continue;
    if (!names.empty()) names += '+';
    names += OpName(op);
  }
  return names.empty() ? "none" : names;
}

// A file that can't be opened gives nullopt, while an empty one gives an empty string, so callers
// can tell the two apart.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// ---- FaultyFileSystem's files ------------------------------------------------

// A file that fails as the plan says. It knows the path that names it now
// (a rename moves it), for the record of its failures.
class FaultyFileSystem::FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, std::string path, FaultyFileSystem& files)
      : inner_(std::move(inner)), name_(std::move(path)), files_(files) {}
  // Takes this file off the open list, so that a later Rename does not follow a dangling pointer.
  ~FaultyFile() override { files_.Closed(this); }
  FaultyFile(const FaultyFile&) = delete;
  FaultyFile& operator=(const FaultyFile&) = delete;

  const std::string& Name() const { return name_; }
  void Renamed(std::string path) { name_ = std::move(path); }

  // The inner file's path, which Renamed does not touch; failures are recorded under name_
  // instead.
  const std::string& Path() const override { return inner_->Path(); }
  bool ReadOnly() const override { return inner_->ReadOnly(); }

  Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const override {
    if (Status failed = files_.Decide(Op::Read, Status::Step::Read, name_); !failed.ok()) {
      *got = 0;
      return failed;
    }
    return inner_->ReadAt(offset, buffer, size, got);
  }

  Status WriteAt(int64_t offset, std::string_view data) override {
    Status failed = files_.Decide(Op::Write, Status::Step::Write, name_);
    if (failed.ok()) return inner_->WriteAt(offset, data);
    // A torn write leaves the first half on the disk and still reports failure: of 5 bytes, 2 are
    // written. Below 2 bytes the half would be empty.
    if (files_.Plan().tornWrites && data.size() >= 2) {
      (void)inner_->WriteAt(offset, data.substr(0, data.size() / 2));
    }
    return failed;
  }

  Status Size(int64_t* size) const override {
    if (Status failed = files_.Decide(Op::Stat, Status::Step::Stat, name_); !failed.ok()) {
      return failed;
    }
    return inner_->Size(size);
  }

  Status Truncate(int64_t length) override {
    if (Status failed = files_.Decide(Op::Truncate, Status::Step::Truncate, name_); !failed.ok()) {
      return failed;
    }
    return inner_->Truncate(length);
  }

  Status Sync() override {
    if (Status failed = files_.Decide(Op::Sync, Status::Step::Sync, name_); !failed.ok()) {
      return failed;
    }
    return inner_->Sync();
  }

  Status Lock(bool exclusive) override {
    if (Status failed = files_.Decide(Op::Lock, Status::Step::Lock, name_); !failed.ok()) {
      return failed;
    }
    return inner_->Lock(exclusive);
  }

  // These four bypass Decide: they are neither counted nor made to fail, and so neither are reads
  // through a mapped view.
  bool IsNamedBy(const std::string& path) const override { return inner_->IsNamedBy(path); }
  unsigned Mode() const override { return inner_->Mode(); }
  const char* Map(int64_t size) const override { return inner_->Map(size); }
  void Unmap(const char* view, int64_t size) const override { inner_->Unmap(view, size); }

 private:
  std::unique_ptr<File> inner_;
  std::string name_;
  FaultyFileSystem& files_;
};

// ---- FaultyFileSystem ----------------------------------------------------------

Status FaultyFileSystem::Decide(Op op, Status::Step step, const std::string& path) {
  // Unwatched kinds return before the count, so they don't shift the number of the call that
  // fails.
  if (!plan_.watched.Has(op)) return {};
  ++counted_;
  // With failAt 3, calls 1 and 2 pass and call 3 fails; call 4 passes again unless the plan is
  // persistent. With failAt 0 nothing fails, but calls are still counted.
  const bool fails = plan_.failAt > 0 &&
                     (counted_ == plan_.failAt || (plan_.persistent && counted_ > plan_.failAt));
  if (!fails) return {};
  injected_.push_back({op, path});
  return Status::Failed(step, op == Op::Write ? ENOSPC : EIO, path);
}

bool FaultyFileSystem::Failed(Op op, const std::string& path) const {
  return std::any_of(injected_.begin(), injected_.end(), [&](const InjectedFault& fault) {
    return fault.op == op && fault.path == path;
  });
}

Status FaultyFileSystem::Wrap(Status opened, const std::string& path, std::unique_ptr<File>* file) {
  if (opened.ok()) {
    auto faulty = std::make_unique<FaultyFile>(std::move(*file), path, *this);
    // A plain pointer, for Rename only; the caller owns the file.
    open_.push_back(faulty.get());
    *file = std::move(faulty);
  }
  return opened;
}

void FaultyFileSystem::Closed(FaultyFile* file) {
  open_.erase(std::remove(open_.begin(), open_.end(), file), open_.end());
}

Status FaultyFileSystem::OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) {
  if (Status failed = Decide(Op::Open, Status::Step::Open, path); !failed.ok()) return failed;
  return Wrap(real_.OpenOrCreate(path, file), path, file);
}

Status FaultyFileSystem::CreateTruncated(const std::string& path, unsigned mode,
                                         std::unique_ptr<File>* file) {
  if (Status failed = Decide(Op::Open, Status::Step::Create, path); !failed.ok()) return failed;
  return Wrap(real_.CreateTruncated(path, mode, file), path, file);
}

Status FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  // Counted and recorded under the destination, so Failed must be asked about the new name.
  if (Status failed = Decide(Op::Rename, Status::Step::Rename, to); !failed.ok()) return failed;
  Status renamed = real_.Rename(from, to);
  if (renamed.ok()) {
    // Open files follow the rename, so their later failures are recorded under the new name;
    // earlier records keep the old one.
    for (FaultyFile* file : open_) {
      if (file->Name() == from) file->Renamed(to);
    }
  }
  return renamed;
}

Status FaultyFileSystem::Remove(const std::string& path) {
  if (Status failed = Decide(Op::Remove, Status::Step::Write, path); !failed.ok()) return failed;
  return real_.Remove(path);
}

Status FaultyFileSystem::SyncFolderOf(const std::string& path) {
  if (Status failed = Decide(Op::FolderSync, Status::Step::Sync, path); !failed.ok()) {
    return failed;
  }
  return real_.SyncFolderOf(path);
}

}  // namespace webdir::testing::faults
