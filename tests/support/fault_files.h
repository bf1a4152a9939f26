// File systems for the fault tests, put in place of FileSystem::Posix()
// (or over a MemoryFileSystem) under one in-process run of the program or
// of a piece of it. Each is a FileSystemDecorator: it passes every call on
// to the file system it wraps and changes a few.
//
// FaultyFileSystem passes every call through to a real file system and
// counts the calls of the kinds it was told to watch; the Nth of them fails
// (a write with ENOSPC, anything else with EIO), and with a persistent plan
// every watched call from the Nth on fails as well. A failing write can be
// made to put its first half on disk before it fails, as a write cut short
// by a full disk does.
//
// PowerCutFileSystem keeps what a power cut would leave of every file it
// touches: a file's durable bytes are what it held when first opened, then
// what it held at each successful Sync; a rename moves the durable bytes of
// its source to its target; a file this run created has none until synced.
// At the Kth sync point (a Sync or a folder sync) it cuts the power: every
// file is put back to its durable bytes (a file never made durable is
// removed) and every later call fails. What the cut leaves of the writes
// made since a file's last sync is a choice: none of them (the default),
// all of them, or all but the last, which is left half-written (a torn
// write; a truncate last is left undone).
//
// StoppingFileSystem ends the process at the Nth call that changes a file
// or a folder, as a SIGKILL would: before the call, after it, or, for a
// write, with only a part of its bytes written. Nothing the program would
// do next (a restore, a destructor) runs. Tests use it in a child process.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file.h"

namespace webdir::testing::faults {

class FileSystemDecorator;

// A file that passes every call on to the file it wraps, and knows the
// path that names it now (a rename through its file system moves it). The
// decorators' files derive from it and change some calls. (MapRange is not
// passed on: the decorators' files are read, so that every read of a scan
// goes through ReadAt.)
class PassThroughFile : public File {
 public:
  PassThroughFile(std::unique_ptr<File> inner, std::string name, FileSystemDecorator& files);
  ~PassThroughFile() override;
  PassThroughFile(const PassThroughFile&) = delete;
  PassThroughFile& operator=(const PassThroughFile&) = delete;

  // The path that names the file now.
  const std::string& Name() const { return name_; }

  const std::string& Path() const override { return inner_->Path(); }
  bool ReadOnly() const override { return inner_->ReadOnly(); }
  Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const override {
    return inner_->ReadAt(offset, buffer, size, got);
  }
  Status WriteAt(int64_t offset, std::string_view data) override {
    return inner_->WriteAt(offset, data);
  }
  Status Size(int64_t* size) const override { return inner_->Size(size); }
  Status Truncate(int64_t length) override { return inner_->Truncate(length); }
  Status Sync() override { return inner_->Sync(); }
  Status Lock(bool exclusive) override { return inner_->Lock(exclusive); }
  bool IsNamedBy(const std::string& path) const override { return inner_->IsNamedBy(path); }
  unsigned Mode() const override { return inner_->Mode(); }
  std::string Identity() const override { return inner_->Identity(); }
  const char* Map(int64_t size) const override { return inner_->Map(size); }
  void Unmap(const char* view, int64_t size) const override { inner_->Unmap(view, size); }

 protected:
  File& Inner() const { return *inner_; }

 private:
  friend class FileSystemDecorator;

  std::unique_ptr<File> inner_;
  std::string name_;
  FileSystemDecorator* files_;  // null once the file system is gone
};

// A file system that passes every call on to `real` and hands out the
// files it opens wrapped (Wrap). It keeps the names of the files it opened
// up to date across its renames. The fault file systems below override the
// calls they change and call these for the rest.
class FileSystemDecorator : public FileSystem {
 public:
  explicit FileSystemDecorator(FileSystem& real) : real_(real) {}
  ~FileSystemDecorator() override;
  FileSystemDecorator(const FileSystemDecorator&) = delete;
  FileSystemDecorator& operator=(const FileSystemDecorator&) = delete;

  Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override;
  Status ResolvePath(const std::string& path, std::string* resolved) override {
    return real_.ResolvePath(path, resolved);
  }
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override { return real_.Remove(path); }
  Status SyncFolderOf(const std::string& path) override { return real_.SyncFolderOf(path); }
  Status ReadNote(const std::string& path, std::string* text) override {
    return real_.ReadNote(path, text);
  }
  Status WriteNote(const std::string& path, std::string_view text) override {
    return real_.WriteNote(path, text);
  }
  bool NonRegularAt(const std::string& path) override { return real_.NonRegularAt(path); }

 protected:
  // The file to hand out for `opened`, which `path` opened: a
  // PassThroughFile (or a file derived from it) over it.
  virtual std::unique_ptr<File> Wrap(std::unique_ptr<File> opened, const std::string& path);

 private:
  friend class PassThroughFile;

  FileSystem& real_;
  std::vector<PassThroughFile*> open_;  // the files handed out and not yet closed
};

// The calls a fault plan can watch.
enum class Op : uint8_t {
  Open,        // OpenOrCreate, CreateTruncated
  Read,        // File::ReadAt
  Stat,        // File::Size
  Write,       // File::WriteAt
  Truncate,    // File::Truncate
  Sync,        // File::Sync
  Lock,        // File::Lock
  Rename,      // FileSystem::Rename
  Remove,      // FileSystem::Remove
  FolderSync,  // FileSystem::SyncFolderOf
};
inline constexpr int kOpKinds = 10;

const char* OpName(Op op);

// A set of Op kinds.
class OpSet {
 public:
  constexpr OpSet() = default;
  constexpr OpSet(std::initializer_list<Op> ops) {
    for (Op op : ops) bits_ |= Bit(op);
  }
  static constexpr OpSet All() {
    OpSet all;
    all.bits_ = (1U << kOpKinds) - 1;
    return all;
  }
  constexpr bool Has(Op op) const { return (bits_ & Bit(op)) != 0; }
  // The names of the kinds, for test names and messages: "write+sync".
  std::string Describe() const;

 private:
  static constexpr uint32_t Bit(Op op) { return 1U << static_cast<unsigned>(op); }
  uint32_t bits_ = 0;
};

struct FaultPlan {
  OpSet watched;            // the kinds of call that are counted
  int failAt = 0;           // the Nth counted call fails (from 1); 0: none fails
  bool persistent = false;  // and so does every counted call after it
  bool tornWrites = false;  // a failing write of 2 bytes or more writes its first half first
  int writeError = ENOSPC;  // the errno of a failing write (EIO: a failing disk)
};

// One failure the file system made.
struct InjectedFault {
  Op op;
  // The path that names the file at the time (a rename moves a file to its
  // new path), or the call's path.
  std::string path;
};

class FaultyFileSystem : public FileSystemDecorator {
 public:
  explicit FaultyFileSystem(FaultPlan plan, FileSystem& real = FileSystem::Posix())
      : FileSystemDecorator(real), plan_(plan) {}

  Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncFolderOf(const std::string& path) override;
  // Notes beside the record file are no part of its bytes: they pass.

  // Watched calls that passed through so far, the failing ones included.
  int Counted() const { return counted_; }
  // True once the Nth watched call was reached.
  bool Triggered() const { return plan_.failAt > 0 && counted_ >= plan_.failAt; }
  const std::vector<InjectedFault>& Injected() const { return injected_; }
  // True when a call of kind `op` on `path` was made to fail.
  bool Failed(Op op, const std::string& path) const;

  // Counts a call of kind `op`; the failure to return when this call is to
  // fail, success otherwise. Used by the files this file system opens.
  Status Decide(Op op, Status::Step step, const std::string& path);
  const FaultPlan& Plan() const { return plan_; }

  class FaultyFile;

 protected:
  std::unique_ptr<File> Wrap(std::unique_ptr<File> opened, const std::string& path) override;

 private:
  FaultPlan plan_;
  int counted_ = 0;
  std::vector<InjectedFault> injected_;
};

// What a power cut leaves of a file's writes since its last sync.
enum class Unsynced : uint8_t { Lost, Kept, LastTorn };
const char* UnsyncedName(Unsynced unsynced);

class PowerCutFileSystem : public FileSystemDecorator {
 public:
  // `cutAt`: the sync point (from 1) at which the power goes; 0 never.
  explicit PowerCutFileSystem(int cutAt, FileSystem& real = FileSystem::Posix(),
                              Unsynced unsynced = Unsynced::Lost)
      : FileSystemDecorator(real), cutAt_(cutAt), unsynced_(unsynced) {}

  Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncFolderOf(const std::string& path) override;
  // A note lost in a power cut only costs work done again: notes pass.

  // Sync points reached so far, the one that cut the power included.
  int SyncPoints() const { return syncPoints_; }
  // What each sync point synced, in order: a file's path, or "folder of "
  // and the path a folder sync was asked for.
  const std::vector<std::string>& SyncPointPaths() const { return syncPaths_; }
  bool PowerIsCut() const { return cut_; }

  // Used by the files this file system opens.
  class CutFile;
  // Failure when the power is off.
  Status Off(Status::Step step, const std::string& path) const;
  // A sync point of `what`: false (and the power is cut) when it is the Kth.
  bool PassSyncPoint(const std::string& what);
  void MadeDurable(const std::string& path, std::string bytes);
  // A write (or, with `truncate`, a truncate to `offset`) made to `path`
  // since its last sync.
  void NoteUnsynced(const std::string& path, int64_t offset, std::string_view data, bool truncate);

 protected:
  std::unique_ptr<File> Wrap(std::unique_ptr<File> opened, const std::string& path) override;

 private:
  // Remembers the bytes at `path` as its durable bytes unless known already.
  void Track(const std::string& path);
  void CutPower();

  struct Change {
    int64_t offset;  // of a write; the length of a truncate
    std::string data;
    bool truncate;
  };

  int cutAt_;
  Unsynced unsynced_;
  int syncPoints_ = 0;
  std::vector<std::string> syncPaths_;
  bool cut_ = false;
  // Path -> the changes made to it since its last sync, in order.
  std::map<std::string, std::vector<Change>> pending_;
  // Path -> its durable bytes; none: no durable file at that path.
  std::map<std::string, std::optional<std::string>> durable_;
};

// Where the run is stopped at the Nth call that changes something (a write,
// truncate, sync, create, rename, remove, folder sync or note).
struct StopPlan {
  int stopAt = 0;  // the Nth such call, from 1; 0: never
  // How much of the Nth call is made before the stop: 0 none (the process
  // ends before the call), 1 all of it (it ends right after); a write in
  // between puts that share of its bytes, rounded down, on the file.
  double share = 0;
};

class StoppingFileSystem : public FileSystemDecorator {
 public:
  explicit StoppingFileSystem(StopPlan plan, FileSystem& real = FileSystem::Posix())
      : FileSystemDecorator(real), plan_(plan) {}

  // Opening an existing file changes nothing; creating one does, but the
  // program creates the record file only when it is missing, and the tests
  // start from one: OpenOrCreate passes.
  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncFolderOf(const std::string& path) override;
  Status WriteNote(const std::string& path, std::string_view text) override;

  // Used by the files this file system opens: counts a call and says
  // whether it is the Nth; Stop ends the process.
  bool IsTheOne();
  const StopPlan& Plan() const { return plan_; }
  [[noreturn]] static void Stop();
  // Makes `call` as the plan says when it is the Nth call, else makes it.
  Status Make(const std::function<Status()>& call);

  class StoppingFile;

 protected:
  std::unique_ptr<File> Wrap(std::unique_ptr<File> opened, const std::string& path) override;

 private:
  StopPlan plan_;
  int calls_ = 0;
};

// Reads a whole file with plain POSIX calls; none when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace webdir::testing::faults
