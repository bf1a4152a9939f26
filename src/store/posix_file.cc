// The POSIX implementation of the file seam: pread/pwrite with 64-bit
// offsets, flock, fdatasync, mmap; the small files beside a file opened
// without waiting or following a link, and used only when regular files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "store/file.h"

namespace webdir {
namespace {

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path, bool readOnly)
      : fd_(fd), path_(std::move(path)), readOnly_(readOnly) {}
  ~PosixFile() override {
    // Nothing was written through a close: every write is checked where it
    // is made and made durable by Sync, so close's result tells nothing new.
    (void)::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  const std::string& Path() const override { return path_; }
  bool ReadOnly() const override { return readOnly_; }

  Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return Fail(Status::Step::Read);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    *got = done;
    return {};
  }

  Status WriteAt(int64_t offset, std::string_view data) override {
    infoKnown_ = false;  // the length may change
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(Status::Step::Write);
      }
      if (n == 0) return Status::Failed(Status::Step::Write, ENOSPC, path_);
      done += static_cast<size_t>(n);
    }
    return {};
  }

  Status Size(int64_t* size) const override {
    if (!Know()) return Fail(Status::Step::Stat);
    *size = static_cast<int64_t>(info_.st_size);
    return {};
  }

  Status Truncate(int64_t length) override {
    infoKnown_ = false;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return Fail(Status::Step::Truncate);
    return {};
  }

  Status Sync() override {
    if (::fdatasync(fd_) != 0) return Fail(Status::Step::Sync);
    return {};
  }

  void StartWriteback(int64_t offset, int64_t length) override {
    // Only a hint: should it fail, Sync writes the bytes all the same.
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
  }

  Status Lock(bool exclusive) override {
    infoKnown_ = false;  // what was known before the lock may have changed
    for (;;) {
      if (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) == 0) return {};
      if (errno != EINTR) return Fail(Status::Step::Lock);
    }
  }

  bool IsNamedBy(const std::string& path) const override {
    // Asked once the lock is held: what fstat says now holds until this
    // file is written, as no other run writes it meanwhile.
    infoKnown_ = false;
    struct stat named {};
    if (!Know() || ::stat(path.c_str(), &named) != 0) return false;
    return info_.st_dev == named.st_dev && info_.st_ino == named.st_ino;
  }

  unsigned Mode() const override {
    if (!Know()) return 0600;
    return static_cast<unsigned>(info_.st_mode) & 07777U;
  }

  std::string Identity() const override {
    if (!Know()) return "";
    return std::to_string(info_.st_dev) + ":" + std::to_string(info_.st_ino);
  }

  std::string Version() const override {
    // Asked anew: another run may have written the file since the last call.
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return "";
    // A write stamps the file with the clock as the file system keeps it,
    // which may run some way behind: a change that comes soon after the
    // last one may leave the stamps as they are, so a file changed in the
    // last seconds has no version yet.
    timespec clock{};
    if (::clock_gettime(CLOCK_REALTIME, &clock) != 0 ||
        now.st_ctim.tv_sec > clock.tv_sec - kSettledSeconds) {
      return "";
    }
    return std::to_string(now.st_dev) + ":" + std::to_string(now.st_ino) + ":" +
           std::to_string(now.st_size) + ":" + std::to_string(now.st_mtim.tv_sec) + "." +
           std::to_string(now.st_mtim.tv_nsec) + ":" + std::to_string(now.st_ctim.tv_sec) + "." +
           std::to_string(now.st_ctim.tv_nsec);
  }

  std::string Stamp() const override {
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return "";
    return std::to_string(now.st_dev) + ":" + std::to_string(now.st_ino) + ":" +
           std::to_string(now.st_size) + ":" + std::to_string(now.st_mtim.tv_sec) + "." +
           std::to_string(now.st_mtim.tv_nsec);
  }

  const char* Map(int64_t size) const override {
    if (size <= 0) return nullptr;
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd_, 0);
    return view == MAP_FAILED ? nullptr : static_cast<const char*>(view);
  }

  void Unmap(const char* view, int64_t size) const override {
    // Unmapping a view this object made cannot fail.
    if (view != nullptr) (void)::munmap(const_cast<char*>(view), static_cast<size_t>(size));
  }

  const char* MapRange(int64_t offset, int64_t size) const override {
    if (offset < 0 || size <= 0) return nullptr;
    const int64_t lead = offset % ::getpagesize();  // a mapping starts on a page
    void* view = ::mmap(nullptr, static_cast<size_t>(size + lead), PROT_READ, MAP_SHARED, fd_,
                        static_cast<off_t>(offset - lead));
    return view == MAP_FAILED ? nullptr : static_cast<const char*>(view) + lead;
  }

  void UnmapRange(const char* view, int64_t offset, int64_t size) const override {
    if (view == nullptr) return;
    const int64_t lead = offset % ::getpagesize();
    // Unmapping a view this object made cannot fail.
    (void)::munmap(const_cast<char*>(view - lead), static_cast<size_t>(size + lead));
  }

 private:
  // How long ago a file must have last changed for its time stamps to tell
  // every later change: more than the coarsest stamps (two seconds) apart.
  static constexpr time_t kSettledSeconds = 3;

  Status Fail(Status::Step step) const { return Status::Failed(step, errno, path_); }

  // Whether info_ holds what fstat says of the file, asked now if need be.
  bool Know() const {
    if (!infoKnown_) infoKnown_ = ::fstat(fd_, &info_) == 0;
    return infoKnown_;
  }

  int fd_;
  std::string path_;
  bool readOnly_;
  // The file's fstat, kept from the last call until this file is written
  // or cut (its length changes only so while this run holds the lock).
  mutable struct stat info_ {};
  mutable bool infoKnown_ = false;
};

// Why `path` could not be opened (errno says): NotARegularFile when what
// stands there is no regular file (a link refused by O_NOFOLLOW, a socket,
// a FIFO without a reader, a folder), else the failure of `step`.
Status OpenFailure(Status::Step step, const std::string& path) {
  const int error = errno;
  struct stat there {};
  if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) return NotARegularFile(path);
  return Status::Failed(step, error, path);
}

// Ok when `fd`, just opened at `path`, is a regular file; otherwise closes
// it, untouched.
Status CheckRegular(int fd, const std::string& path) {
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  if (known && S_ISREG(info.st_mode)) return {};
  const int error = errno;
  (void)::close(fd);  // nothing was read or written through it
  return known ? NotARegularFile(path) : Status::Failed(Status::Step::Stat, error, path);
}

class PosixFileSystem : public FileSystem {
 public:
  Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) override {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      *file = std::make_unique<PosixFile>(fd, path, false);
      return {};
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Status::Failed(Status::Step::Open, errno, path);
    // A file this run just created may be written; reopen it so.
    int writable = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (writable >= 0) {
      (void)::close(fd);  // a descriptor only read from
      *file = std::make_unique<PosixFile>(writable, path, false);
    } else {
      *file = std::make_unique<PosixFile>(fd, path, true);
    }
    return {};
  }

  Status CreateTruncated(const std::string& path, unsigned mode,
                         std::unique_ptr<File>* file) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return Status::Failed(Status::Step::Create, errno, path);
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return Status::Failed(Status::Step::Create, errno, path);
    // The umask may have taken bits that the new file must have.
    if (::fchmod(fd, mode) != 0) {
      int error = errno;
      (void)::close(fd);
      return Status::Failed(Status::Step::Create, error, path);
    }
    *file = std::make_unique<PosixFile>(fd, path, false);
    return {};
  }

  Status ResolvePath(const std::string& path, std::string* resolved) override {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return Status::Failed(Status::Step::Open, errno, path);
    resolved->assign(real);
    std::free(real);
    return {};
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      return Status::Failed(Status::Step::Rename, errno, to);
    }
    return {};
  }

  Status Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Status::Failed(Status::Step::Write, errno, path);
    return {};
  }

  Status ReadNote(const std::string& path, std::string* text) override {
    text->clear();
    // O_NOCTTY: a terminal planted at the path never becomes the run's own.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? Status() : OpenFailure(Status::Step::Open, path);
    if (Status regular = CheckRegular(fd, path); !regular.ok()) return regular;
    // Read straight into the text: a note or a journal is a line or two.
    Status status;
    size_t used = 0;
    for (;;) {
      if (used == text->size()) text->resize(std::max<size_t>(4096, 2 * text->size()));
      ssize_t got = ::read(fd, text->data() + used, text->size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) status = Status::Failed(Status::Step::Read, errno, path);
      if (got <= 0) break;
      used += static_cast<size_t>(got);
    }
    text->resize(used);
    (void)::close(fd);  // only read from
    return status;
  }

  Status WriteNote(const std::string& path, std::string_view text) override {
    // Emptied only once it is known to be a regular file.
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return OpenFailure(Status::Step::Create, path);
    if (Status regular = CheckRegular(fd, path); !regular.ok()) return regular;
    Status status;
    if (::ftruncate(fd, 0) != 0) {
      status = Status::Failed(Status::Step::Truncate, errno, path);
    } else if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      status = Status::Failed(Status::Step::Write, errno, path);
    }
    if (::close(fd) != 0 && status.ok()) status = Status::Failed(Status::Step::Write, errno, path);
    return status;
  }

  bool NonRegularAt(const std::string& path) override {
    struct stat there {};
    return ::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode);
  }

  Status SyncFolderOf(const std::string& path) override {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::Failed(Status::Step::Open, errno, folder);
    Status status;
    if (::fsync(fd) != 0) status = Status::Failed(Status::Step::Sync, errno, folder);
    (void)::close(fd);  // only read from
    return status;
  }
};

// Made when the program is loaded (it has no state to set up), so asking
// for it needs no guard.
PosixFileSystem posix;

}  // namespace

FileSystem& FileSystem::Posix() { return posix; }

// ENXIO is what the system itself says when it is asked to open a socket,
// or a FIFO without a reader for writing, without waiting.
Status NotARegularFile(const std::string& path) {
  return Status::Refused(Status::Step::Open, ENXIO, path);
}

bool IsNotARegularFile(const Status& status) {
  return status.kind() == Status::Kind::Refused && status.step() == Status::Step::Open &&
         status.error() == ENXIO;
}

}  // namespace webdir
