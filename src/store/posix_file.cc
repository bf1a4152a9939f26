#include "store/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace webdir {

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    readOnly_ = other.readOnly_;
    other.fd_ = -1;
  }
  return *this;
}

bool PosixFile::OpenOrCreate(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  readOnly_ = false;
  if (fd_ >= 0) return true;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  readOnly_ = true;
  if (fd_ >= 0) {
    // A file this run just created may be written; reopen it so.
    int writable = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (writable >= 0) {
      ::close(fd_);
      fd_ = writable;
      readOnly_ = false;
    }
  }
  return fd_ >= 0;
}

bool PosixFile::CreateTruncated(const std::string& path, unsigned mode) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  readOnly_ = false;
  if (fd_ < 0) return false;
  ::fchmod(fd_, mode);
  return true;
}

void PosixFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t PosixFile::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int64_t PosixFile::ReadAt(int64_t offset, char* buffer, size_t size) const {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool PosixFile::WriteAt(int64_t offset, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t put =
        ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool PosixFile::Truncate(int64_t length) {
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool PosixFile::Sync() { return ::fdatasync(fd_) == 0; }

bool PosixFile::Lock(bool exclusive) {
  for (;;) {
    if (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool PosixFile::IsNamedBy(const std::string& path) const {
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

unsigned PosixFile::Mode() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return 0600;
  return static_cast<unsigned>(info.st_mode) & 07777U;
}

void SyncDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace webdir
