/*
 * Wraps a real file system in decorators that make storage misbehave on cue: FaultyFileSystem
 * returns errors, PowerCutFileSystem rewinds the disk to what had been synced, and
 * StoppingFileSystem kills the process in the middle of its changes. A decorator's Wrap puts its
 * own file type around what the real system opened, so later calls on that file come back to the
 * decorator, which counts them and decides their outcome before or instead of passing them on. The
 * decorator keeps a list of its open files so that a rename can update the names they report
 * under. It must therefore outlive them.
 */
#include "support/fault_files.h"

#include <fcntl.h>
#include <signal.h>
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
  // Reached only by a value outside the enumerators, for example one made by a cast.
  return "?";
}

std::string OpSet::Describe() const {
  std::string names;
  // The cast needs the enumerators to run without gaps from 0 to kOpKinds - 1. Names come out in
  // that order, whatever order the set was built in: a set of Write and Read gives "read+write".
  for (int i = 0; i < kOpKinds; ++i) {
    const auto op = static_cast<Op>(i);
    if (!Has(op)) continue;
    if (!names.empty()) names += '+';
    names += OpName(op);
  }
  return names.empty() ? "none" : names;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // No value means the file could not be opened, which differs from an empty string for an empty
  // file. Track depends on the difference: it decides whether a power cut rewrites the path or
  // unlinks it.
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop, so after an error the bytes read so far are
    // returned.
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

namespace {

// Reads the whole of an open file through the seam.
Status ReadAll(const File& file, std::string* bytes) {
  int64_t size = 0;
  if (Status status = file.Size(&size); !status.ok()) return status;
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  Status status = file.ReadAt(0, bytes->data(), bytes->size(), &got);
  // Cuts off the zero padding when fewer bytes came back than Size announced.
  bytes->resize(got);
  return status;
}

// Puts `bytes` in place of whatever `path` holds, keeping the file's inode
// so that descriptors the program still holds see the same bytes.
void WriteOver(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  // write may take only part of the data, so the loop goes on from the first byte not yet written.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

// ---- The decorator base -------------------------------------------------------

PassThroughFile::PassThroughFile(std::unique_ptr<File> inner, std::string name,
                                 FileSystemDecorator& files)
    : inner_(std::move(inner)), name_(std::move(name)), files_(&files) {
  // Registered so that Rename can find this file and the decorator's destructor can detach it.
  files.open_.push_back(this);
}

PassThroughFile::~PassThroughFile() {
  if (files_ == nullptr) return;
  std::vector<PassThroughFile*>& open = files_->open_;
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

FileSystemDecorator::~FileSystemDecorator() {
  // Files still open outlive their file system only in a faulty test; they
  // must not call back.
  for (PassThroughFile* file : open_) file->files_ = nullptr;
}

// The hook that subclasses replace with their own file type. It runs only after a successful open,
// so a wrapper has a real file inside.
std::unique_ptr<File> FileSystemDecorator::Wrap(std::unique_ptr<File> opened,
                                                const std::string& path) {
  return std::make_unique<PassThroughFile>(std::move(opened), path, *this);
}

Status FileSystemDecorator::OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) {
  Status opened = real_.OpenOrCreate(path, file);
  if (opened.ok()) *file = Wrap(std::move(*file), path);
  return opened;
}

Status FileSystemDecorator::CreateTruncated(const std::string& path, unsigned mode,
                                            std::unique_ptr<File>* file) {
  Status created = real_.CreateTruncated(path, mode, file);
  if (created.ok()) *file = Wrap(std::move(*file), path);
  return created;
}

Status FileSystemDecorator::Rename(const std::string& from, const std::string& to) {
  // Names change only once the real rename has succeeded. A descriptor opened as the old path then
  // reports later calls under the new one, which is the path a plan or a durable copy is looked up
  // by.
  Status renamed = real_.Rename(from, to);
  if (renamed.ok()) {
    for (PassThroughFile* file : open_) {
      if (file->name_ == from) file->name_ = to;
    }
  }
  return renamed;
}

// ---- FaultyFileSystem's files ------------------------------------------------

// A file that fails as the plan says.
class FaultyFileSystem::FaultyFile : public PassThroughFile {
 public:
  FaultyFile(std::unique_ptr<File> inner, std::string path, FaultyFileSystem& files)
      : PassThroughFile(std::move(inner), std::move(path), files), files_(files) {}

  Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const override {
    if (Status failed = files_.Decide(Op::Read, Status::Step::Read, Name()); !failed.ok()) {
      *got = 0;
      return failed;
    }
    return Inner().ReadAt(offset, buffer, size, got);
  }

  Status WriteAt(int64_t offset, std::string_view data) override {
    Status failed = files_.Decide(Op::Write, Status::Step::Write, Name());
    if (failed.ok()) return Inner().WriteAt(offset, data);
    // A torn write puts the first half on disk and still reports failure: of 10 bytes, 5 are
    // written. Half of a single byte would be nothing, hence the minimum of 2.
    if (files_.Plan().tornWrites && data.size() >= 2) {
      (void)Inner().WriteAt(offset, data.substr(0, data.size() / 2));
    }
    return failed;
  }

  Status Size(int64_t* size) const override {
    return Watched(Op::Stat, Status::Step::Stat, [&] { return Inner().Size(size); });
  }
  Status Truncate(int64_t length) override {
    return Watched(Op::Truncate, Status::Step::Truncate, [&] { return Inner().Truncate(length); });
  }
  Status Sync() override {
    return Watched(Op::Sync, Status::Step::Sync, [&] { return Inner().Sync(); });
  }
  Status Lock(bool exclusive) override {
    return Watched(Op::Lock, Status::Step::Lock, [&] { return Inner().Lock(exclusive); });
  }

 private:
  // The call, unless the plan fails it.
  template <typename Call>
  Status Watched(Op op, Status::Step step, Call call) const {
    // The plan is asked first, so a call it fails never reaches the real file.
    if (Status failed = files_.Decide(op, step, Name()); !failed.ok()) return failed;
    return call();
  }

  // The decorator under its own type, which the base's pointer does not give, so that Decide and
  // Plan can be reached. Being a reference, it also lets const methods such as ReadAt advance the
  // count.
  FaultyFileSystem& files_;
};

// ---- FaultyFileSystem ----------------------------------------------------------

Status FaultyFileSystem::Decide(Op op, Status::Step step, const std::string& path) {
  // Operations outside the watched set are not counted, so failAt is a position among watched
  // calls only. With failAt 3, the third watched call fails and the fourth works again, unless
  // persistent is set, when the fourth and later ones fail too. With failAt 0 nothing fails but
  // the count still runs, which tells how many positions there are to try.
  if (!plan_.watched.Has(op)) return {};
  ++counted_;
  const bool fails = plan_.failAt > 0 &&
                     (counted_ == plan_.failAt || (plan_.persistent && counted_ > plan_.failAt));
  if (!fails) return {};
  injected_.push_back({op, path});
  // Only writes take their error number from the plan; other operations fail with EIO.
  return Status::Failed(step, op == Op::Write ? plan_.writeError : EIO, path);
}

bool FaultyFileSystem::Failed(Op op, const std::string& path) const {
  // Paths must match exactly as Decide recorded them: the file's current name for calls on an open
  // file, the target for a rename.
  return std::any_of(injected_.begin(), injected_.end(), [&](const InjectedFault& fault) {
    return fault.op == op && fault.path == path;
  });
}

std::unique_ptr<File> FaultyFileSystem::Wrap(std::unique_ptr<File> opened,
                                             const std::string& path) {
  return std::make_unique<FaultyFile>(std::move(opened), path, *this);
}

Status FaultyFileSystem::OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) {
  if (Status failed = Decide(Op::Open, Status::Step::Open, path); !failed.ok()) return failed;
  return FileSystemDecorator::OpenOrCreate(path, file);
}

Status FaultyFileSystem::CreateTruncated(const std::string& path, unsigned mode,
                                         std::unique_ptr<File>* file) {
  // Counts as an Open like OpenOrCreate, though the Status names the Create step.
  if (Status failed = Decide(Op::Open, Status::Step::Create, path); !failed.ok()) return failed;
  return FileSystemDecorator::CreateTruncated(path, mode, file);
}

Status FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Status failed = Decide(Op::Rename, Status::Step::Rename, to); !failed.ok()) return failed;
  return FileSystemDecorator::Rename(from, to);
}

Status FaultyFileSystem::Remove(const std::string& path) {
  if (Status failed = Decide(Op::Remove, Status::Step::Write, path); !failed.ok()) return failed;
  return FileSystemDecorator::Remove(path);
}

Status FaultyFileSystem::SyncFolderOf(const std::string& path) {
  // Recorded under the path of the file whose folder is synced, not under the folder itself.
  if (Status failed = Decide(Op::FolderSync, Status::Step::Sync, path); !failed.ok()) {
    return failed;
  }
  return FileSystemDecorator::SyncFolderOf(path);
}

// ---- PowerCutFileSystem's files ------------------------------------------------

// A file under the power-cut model: its synced bytes become durable at the
// path that names it now.
class PowerCutFileSystem::CutFile : public PassThroughFile {
 public:
  CutFile(std::unique_ptr<File> inner, std::string path, PowerCutFileSystem& files)
      : PassThroughFile(std::move(inner), std::move(path), files), files_(files) {}

  Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const override {
    if (Status off = files_.Off(Status::Step::Read, Path()); !off.ok()) {
      *got = 0;
      return off;
    }
    return Inner().ReadAt(offset, buffer, size, got);
  }
  Status WriteAt(int64_t offset, std::string_view data) override {
    if (Status off = files_.Off(Status::Step::Write, Path()); !off.ok()) return off;
    Status written = Inner().WriteAt(offset, data);
    // Noted only after the real write succeeded, and under the current name, so that changes made
    // after a rename belong to the new path.
    if (written.ok()) files_.NoteUnsynced(Name(), offset, data, false);
    return written;
  }
  Status Size(int64_t* size) const override {
    if (Status off = files_.Off(Status::Step::Stat, Path()); !off.ok()) return off;
    return Inner().Size(size);
  }
  Status Truncate(int64_t length) override {
    if (Status off = files_.Off(Status::Step::Truncate, Path()); !off.ok()) return off;
    Status cut = Inner().Truncate(length);
    // For a truncation the offset field carries the new length and the data stays empty.
    if (cut.ok()) files_.NoteUnsynced(Name(), length, {}, true);
    return cut;
  }
  Status Sync() override {
    if (Status off = files_.Off(Status::Step::Sync, Path()); !off.ok()) return off;
    // The cut falls before the real sync, so the bytes this call was to secure still count as
    // unsynced. Off then returns the error, because CutPower has set cut_.
    if (!files_.PassSyncPoint(Name())) return files_.Off(Status::Step::Sync, Path());
    if (Status synced = Inner().Sync(); !synced.ok()) return synced;
    std::string bytes;
    // The file is read back whole, since a sync covers earlier writes through other descriptors
    // too, not just those made through this object.
    if (ReadAll(Inner(), &bytes).ok()) files_.MadeDurable(Name(), std::move(bytes));
    return {};
  }
  Status Lock(bool exclusive) override {
    if (Status off = files_.Off(Status::Step::Lock, Path()); !off.ok()) return off;
    return Inner().Lock(exclusive);
  }
  const char* Map(int64_t size) const override {
    return files_.PowerIsCut() ? nullptr : Inner().Map(size);
  }

 private:
  PowerCutFileSystem& files_;
};

// ---- PowerCutFileSystem --------------------------------------------------------

std::unique_ptr<File> PowerCutFileSystem::Wrap(std::unique_ptr<File> opened,
                                               const std::string& path) {
  return std::make_unique<CutFile>(std::move(opened), path, *this);
}

Status PowerCutFileSystem::Off(Status::Step step, const std::string& path) const {
  if (!cut_) return {};
  return Status::Failed(step, EIO, path);
}

bool PowerCutFileSystem::PassSyncPoint(const std::string& what) {
  // File syncs and folder syncs share this one count. With the count starting at zero and cutAt_
  // 2, a file sync followed by a folder sync leaves the file's bytes durable and cuts before the
  // folder sync. Callers check Off first, so nothing is counted after the cut.
  ++syncPoints_;
  syncPaths_.push_back(what);
  if (syncPoints_ != cutAt_) return true;
  CutPower();
  return false;
}

void PowerCutFileSystem::MadeDurable(const std::string& path, std::string bytes) {
  durable_[path] = std::move(bytes);
  // The new durable copy already contains these changes; replaying them at a cut would apply them
  // twice.
  pending_.erase(path);
}

void PowerCutFileSystem::NoteUnsynced(const std::string& path, int64_t offset,
                                      std::string_view data, bool truncate) {
  pending_[path].push_back({offset, std::string(data), truncate});
}

const char* UnsyncedName(Unsynced unsynced) {
  switch (unsynced) {
    case Unsynced::Lost:
      return "unsynced writes lost";
    case Unsynced::Kept:
      return "unsynced writes kept";
    case Unsynced::LastTorn:
      return "the last unsynced write torn";
  }
  return "?";
}

void PowerCutFileSystem::Track(const std::string& path) {
  // What the disk held at the first touch counts as durable. This must run before the real
  // operation, or a truncating create would be recorded as an empty file. Later calls for the same
  // path change nothing.
  if (durable_.count(path) == 0) durable_[path] = ReadWholeFile(path);
}

void PowerCutFileSystem::CutPower() {
  for (const auto& [path, bytes] : durable_) {
    // A path without a durable copy is unlinked at the cut, and its unsynced writes go with it
    // even under Kept.
    if (bytes) {
      std::string left = *bytes;
      const std::vector<Change>& changes = pending_[path];
      // Replays the unsynced changes in order over a copy of the durable bytes. With "abcdef"
      // durable and "ghij" written at offset 6, Lost leaves "abcdef", Kept "abcdefghij" and
      // LastTorn "abcdefgh". The last change is judged per file, so LastTorn tears the final one
      // of each file that has any.
      for (size_t k = 0; unsynced_ != Unsynced::Lost && k < changes.size(); ++k) {
        const Change& change = changes[k];
        const bool last = k + 1 == changes.size();
        if (change.truncate) {
          // A truncation cannot be half done, so as the torn last change it is left out
          // altogether.
          if (!(last && unsynced_ == Unsynced::LastTorn)) {
            left.resize(static_cast<size_t>(change.offset));
          }
          continue;
        }
        const std::string_view data =
            last && unsynced_ == Unsynced::LastTorn
                ? std::string_view(change.data).substr(0, change.data.size() / 2)
                : std::string_view(change.data);
        const auto at = static_cast<size_t>(change.offset);
        // A write beyond the end leaves a gap of zero bytes, as in a real file: 2 bytes at offset
        // 5 of a 3-byte file give 7 bytes, with zeros at 3 and 4.
        if (left.size() < at + data.size()) left.resize(at + data.size(), '\0');
        left.replace(at, data.size(), data);
      }
      WriteOver(path, left);
    } else {
      (void)::unlink(path.c_str());
    }
  }
  // From here on Off fails the calls that consult it. The restoring above uses plain system calls
  // and is not affected.
  cut_ = true;
}

Status PowerCutFileSystem::OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) {
  if (Status off = Off(Status::Step::Open, path); !off.ok()) return off;
  Track(path);
  return FileSystemDecorator::OpenOrCreate(path, file);
}

Status PowerCutFileSystem::CreateTruncated(const std::string& path, unsigned mode,
                                           std::unique_ptr<File>* file) {
  if (Status off = Off(Status::Step::Create, path); !off.ok()) return off;
  // Keeps the old content as the durable copy until the new file is synced, so under Lost a cut
  // before that brings the old bytes back.
  Track(path);
  Status created = FileSystemDecorator::CreateTruncated(path, mode, file);
  // A new file: the writes to the one before went with it.
  if (created.ok()) pending_.erase(path);
  return created;
}

Status PowerCutFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Status off = Off(Status::Step::Rename, to); !off.ok()) return off;
  Track(from);
  Track(to);
  Status renamed = FileSystemDecorator::Rename(from, to);
  if (!renamed.ok()) return renamed;
  // The target inherits the source's durable state, and the model counts the rename as durable at
  // once, without waiting for SyncFolderOf. A new temporary file renamed before it was synced has
  // no durable copy, so a cut then unlinks the target instead of restoring its former bytes.
  durable_[to] = durable_[from];
  durable_[from] = std::nullopt;
  // Unsynced changes follow the file to its new name, replacing those noted for the file it
  // displaced.
  pending_[to] = std::move(pending_[from]);
  pending_.erase(from);
  return renamed;
}

Status PowerCutFileSystem::Remove(const std::string& path) {
  if (Status off = Off(Status::Step::Write, path); !off.ok()) return off;
  Track(path);
  Status removed = FileSystemDecorator::Remove(path);
  if (removed.ok()) {
    // Like a rename, a removal is durable as soon as it succeeds.
    durable_[path] = std::nullopt;
    pending_.erase(path);
  }
  return removed;
}

Status PowerCutFileSystem::SyncFolderOf(const std::string& path) {
  if (Status off = Off(Status::Step::Sync, path); !off.ok()) return off;
  // The prefix tells folder syncs from file syncs in syncPaths_.
  if (!PassSyncPoint("folder of " + path)) return Off(Status::Step::Sync, path);
  return FileSystemDecorator::SyncFolderOf(path);
}

// ---- StoppingFileSystem --------------------------------------------------------

void StoppingFileSystem::Stop() {
  // As a SIGKILL from outside: no handler, no exit code of the program's.
  ::kill(::getpid(), SIGKILL);
  // Keeps this thread from running on should kill return before the signal takes effect; callers
  // rely on Stop never returning.
  for (;;) ::pause();
}

// Asking advances the count, so each change must ask exactly once. Counting from zero, stopAt 3
// lets two changes through and stops at the third.
bool StoppingFileSystem::IsTheOne() { return ++calls_ == plan_.stopAt; }

Status StoppingFileSystem::Make(const std::function<Status()>& call) {
  if (!IsTheOne()) return call();
  // A share of zero or less stops before the change. Any larger share makes the change in full and
  // then stops, since calls such as a rename have no halfway state; only WriteAt can do a part.
  if (plan_.share <= 0) Stop();
  (void)call();
  Stop();
}

// A file whose changes go through the plan.
class StoppingFileSystem::StoppingFile : public PassThroughFile {
 public:
  // Reads, size queries and locks are not overridden here, so they pass through without advancing
  // the count.
  StoppingFile(std::unique_ptr<File> inner, std::string path, StoppingFileSystem& files)
      : PassThroughFile(std::move(inner), std::move(path), files), files_(files) {}

  Status WriteAt(int64_t offset, std::string_view data) override {
    if (!files_.IsTheOne()) return Inner().WriteAt(offset, data);
    const double share = files_.Plan().share;
    if (share <= 0) Stop();
    // A share of 0.25 writes the first 100 of 400 bytes before the kill. Fractions of a byte are
    // dropped, and a share of 1 or more keeps the whole data.
    const auto keep =
        share >= 1 ? data.size() : static_cast<size_t>(static_cast<double>(data.size()) * share);
    (void)Inner().WriteAt(offset, data.substr(0, keep));
    Stop();
  }
  Status Truncate(int64_t length) override {
    return files_.Make([&] { return Inner().Truncate(length); });
  }
  Status Sync() override {
    return files_.Make([&] { return Inner().Sync(); });
  }

 private:
  StoppingFileSystem& files_;
};

std::unique_ptr<File> StoppingFileSystem::Wrap(std::unique_ptr<File> opened,
                                               const std::string& path) {
  return std::make_unique<StoppingFile>(std::move(opened), path, *this);
}

Status StoppingFileSystem::CreateTruncated(const std::string& path, unsigned mode,
                                           std::unique_ptr<File>* file) {
  return Make([&] { return FileSystemDecorator::CreateTruncated(path, mode, file); });
}

Status StoppingFileSystem::Rename(const std::string& from, const std::string& to) {
  return Make([&] { return FileSystemDecorator::Rename(from, to); });
}

Status StoppingFileSystem::Remove(const std::string& path) {
  return Make([&] { return FileSystemDecorator::Remove(path); });
}

Status StoppingFileSystem::SyncFolderOf(const std::string& path) {
  return Make([&] { return FileSystemDecorator::SyncFolderOf(path); });
}

// A note counts as one change like the others, so a stop can fall just before or just after it.
Status StoppingFileSystem::WriteNote(const std::string& path, std::string_view text) {
  return Make([&] { return FileSystemDecorator::WriteNote(path, text); });
}

}  // namespace webdir::testing::faults
