#include "app/page_output.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "store/signal_hold.h"

namespace webdir {

namespace {

// Most pages fit in this; a larger one grows the buffer.
constexpr size_t kFirstSize = 1 << 14;

}  // namespace

DescriptorSink::DescriptorSink(int fd, size_t size)
    : fd_(fd), fullSize_(std::max<size_t>(size, 1)) {}

bool DescriptorSink::Grow() {
  if (size_ >= fullSize_) return false;
  const size_t larger =
      size_ == 0 ? std::min(fullSize_, kFirstSize) : std::min(fullSize_, size_ * 4);
  std::unique_ptr<char[]> grown(new char[larger]);
  // Before the first write there is no buffer to copy from.
  if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
  buffer_ = std::move(grown);
  size_ = larger;
  return true;
}

bool DescriptorSink::WriteAll(int fd, const char* data, size_t left) {
  while (left > 0) {
    ssize_t put = ::write(fd, data, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

bool DescriptorSink::Spill() {
  if (spill_ < 0) {
    IgnoreFileSizeSignal();  // a write past the size limit fails, and is handled
    const char* folder = std::getenv("TMPDIR");
    spill_ = ::open(folder != nullptr && *folder != '\0' ? folder : "/tmp",
                    O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spill_ < 0) return false;
  }
  if (!WriteAll(spill_, buffer_.get(), used_)) {
    (void)::close(spill_);  // a spill that failed is given up; its bytes are lost
    spill_ = -1;
    return false;
  }
  used_ = 0;
  return true;
}

// Not inlined: its buffer would otherwise sit in Flush's frame on every run.
__attribute__((noinline)) bool DescriptorSink::SendSpill(int64_t size) {
  off_t offset = 0;
  while (offset < size) {
    const ssize_t sent = ::sendfile(fd_, spill_, &offset, static_cast<size_t>(size - offset));
    if (sent < 0 && errno == EINTR) continue;
    if (sent > 0) continue;
    if (sent == 0) return true;                            // the file ended early
    if (errno != EINVAL && errno != ENOSYS) return false;  // the reader went away
    break;  // sendfile cannot write here: the bytes go through a buffer
  }
  char chunk[1 << 16];
  while (offset < size) {
    const ssize_t got = ::pread(spill_, chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!WriteAll(fd_, chunk, static_cast<size_t>(got))) return false;
    offset += got;
  }
  return true;
}

bool DescriptorSink::Flush() {
  bool ok = true;
  if (spill_ >= 0) {
    // The page so far lies in the temporary file: it goes first.
    ok = Spill();
    struct stat info {};
    if (ok && ::fstat(spill_, &info) == 0) ok = SendSpill(info.st_size);
    (void)::close(spill_);  // only read from now
    spill_ = -1;
  }
  ok = ok && WriteAll(fd_, buffer_.get(), used_);  // else the reader went away
  used_ = 0;
  return ok;
}

void DescriptorSink::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == size_ && !Grow() && !Spill()) Flush();
    const size_t chunk = std::min(size_ - used_, bytes.size());
    std::memcpy(buffer_.get() + used_, bytes.data(), chunk);
    used_ += chunk;
    bytes.remove_prefix(chunk);
  }
}

}  // namespace webdir
