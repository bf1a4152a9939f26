// Times one webdir-admin import in-process, as bench/run's import rows
// need it: the whole command, how long it held the record file's exclusive
// lock, and how long its final write (the lines appended, then synced)
// took within that time.
//
//     bench_import_timing SETTINGS CSV
//
// prints one line: "rows N seconds S lock S write S", or the command's
// messages and exit status 1 when the import did not get through.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

#include "admin/commands.h"
#include "store/file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What the files opened through the timing file system saw.
struct Times {
  Clock::duration lock{};   // from the exclusive lock taken to the file's close
  Clock::duration write{};  // from the first write under that lock to the end of its last sync
};

// A file of the machine that notes when it held the exclusive lock and when
// it wrote under it.
class TimedFile : public webdir::File {
 public:
  TimedFile(std::unique_ptr<webdir::File> inner, Times& times)
      : inner_(std::move(inner)), times_(times) {}
  ~TimedFile() override {
    if (locked_) times_.lock += Clock::now() - lockedAt_;
  }

  const std::string& Path() const override { return inner_->Path(); }
  bool ReadOnly() const override { return inner_->ReadOnly(); }
  webdir::Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const override {
    return inner_->ReadAt(offset, buffer, size, got);
  }
  webdir::Status WriteAt(int64_t offset, std::string_view data) override {
    if (locked_ && !writing_) {
      writing_ = true;
      writeFrom_ = Clock::now();
    }
    return inner_->WriteAt(offset, data);
  }
  webdir::Status Size(int64_t* size) const override { return inner_->Size(size); }
  webdir::Status Truncate(int64_t length) override { return inner_->Truncate(length); }
  webdir::Status Sync() override {
    webdir::Status status = inner_->Sync();
    if (writing_) times_.write = Clock::now() - writeFrom_;
    return status;
  }
  void StartWriteback(int64_t offset, int64_t length) override {
    inner_->StartWriteback(offset, length);
  }
  webdir::Status Lock(bool exclusive) override {
    webdir::Status status = inner_->Lock(exclusive);
    if (status.ok() && exclusive && !locked_) {
      locked_ = true;
      lockedAt_ = Clock::now();
    }
    return status;
  }
  bool IsNamedBy(const std::string& path) const override { return inner_->IsNamedBy(path); }
  unsigned Mode() const override { return inner_->Mode(); }
  std::string Identity() const override { return inner_->Identity(); }
  std::string Version() const override { return inner_->Version(); }
  const char* Map(int64_t size) const override { return inner_->Map(size); }
  void Unmap(const char* view, int64_t size) const override { inner_->Unmap(view, size); }
  const char* MapRange(int64_t offset, int64_t size) const override {
    return inner_->MapRange(offset, size);
  }
  void UnmapRange(const char* view, int64_t offset, int64_t size) const override {
    inner_->UnmapRange(view, offset, size);
  }

 private:
  std::unique_ptr<webdir::File> inner_;
  Times& times_;
  bool locked_ = false;
  bool writing_ = false;
  Clock::time_point lockedAt_;
  Clock::time_point writeFrom_;
};

class TimedFiles : public webdir::FileSystem {
 public:
  explicit TimedFiles(Times& times) : times_(times) {}

  webdir::Status OpenOrCreate(const std::string& path,
                              std::unique_ptr<webdir::File>* file) override {
    webdir::Status status = inner_.OpenOrCreate(path, file);
    if (status.ok()) *file = std::make_unique<TimedFile>(std::move(*file), times_);
    return status;
  }
  webdir::Status CreateTruncated(const std::string& path, unsigned mode,
                                 std::unique_ptr<webdir::File>* file) override {
    return inner_.CreateTruncated(path, mode, file);
  }
  webdir::Status ResolvePath(const std::string& path, std::string* resolved) override {
    return inner_.ResolvePath(path, resolved);
  }
  webdir::Status Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }
  webdir::Status Remove(const std::string& path) override { return inner_.Remove(path); }
  webdir::Status SyncFolderOf(const std::string& path) override {
    return inner_.SyncFolderOf(path);
  }
  webdir::Status ReadNote(const std::string& path, std::string* text) override {
    return inner_.ReadNote(path, text);
  }
  webdir::Status WriteNote(const std::string& path, std::string_view text) override {
    return inner_.WriteNote(path, text);
  }
  bool NonRegularAt(const std::string& path) override { return inner_.NonRegularAt(path); }

 private:
  webdir::FileSystem& inner_ = webdir::FileSystem::Posix();
  Times& times_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_import_timing SETTINGS CSV\n", stderr);
    return 2;
  }
  Times times;
  TimedFiles files(times);
  std::ostringstream out;
  std::ostringstream err;
  webdir::admin::Console console{out, err, nullptr};
  const webdir::admin::Context context{console, files, webdir::SystemNow};
  const Clock::time_point start = Clock::now();
  const webdir::Status status = webdir::admin::Import(context, {argv[1], argv[2], false});
  const Clock::duration took = Clock::now() - start;
  const std::string said = out.str();
  const size_t added = said.rfind("added ");
  if (!status.ok() || added == std::string::npos) {
    std::cerr << said << err.str() << status.Describe()
              << "\nbench_import_timing: the import failed\n";
    return 1;
  }
  std::printf("rows %lld seconds %.6f lock %.6f write %.6f\n", std::atoll(said.c_str() + added + 6),
              Seconds(took), Seconds(times.lock), Seconds(times.write));
  return 0;
}
