#include "app/page_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace webdir {

namespace {

// Most pages fit in this; a larger one grows the buffer.
constexpr size_t kFirstSize = 1 << 14;

}  // namespace

DescriptorSink::DescriptorSink(int fd, size_t size)
    : fd_(fd),
      buffer_(new char[std::min(size, kFirstSize)]),
      size_(std::min(size, kFirstSize)),
      fullSize_(size) {}

bool DescriptorSink::Grow() {
  if (size_ >= fullSize_) return false;
  const size_t larger = std::min(fullSize_, size_ * 4);
  std::unique_ptr<char[]> grown(new char[larger]);
  std::memcpy(grown.get(), buffer_.get(), used_);
  buffer_ = std::move(grown);
  size_ = larger;
  return true;
}

bool DescriptorSink::Flush() {
  const char* data = buffer_.get();
  size_t left = used_;
  bool ok = true;
  while (left > 0) {
    ssize_t put = ::write(fd_, data, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;  // the reader went away; the run still finishes its work
      break;
    }
    data += put;
    left -= static_cast<size_t>(put);
  }
  used_ = 0;
  return ok;
}

void DescriptorSink::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == size_ && !Grow()) Flush();
    const size_t chunk = std::min(size_ - used_, bytes.size());
    std::memcpy(buffer_.get() + used_, bytes.data(), chunk);
    used_ += chunk;
    bytes.remove_prefix(chunk);
  }
}

}  // namespace webdir
