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

DescriptorBuffer::DescriptorBuffer(int fd, size_t size)
    : fd_(fd),
      buffer_(new char[std::min(size, kFirstSize)]),
      size_(std::min(size, kFirstSize)),
      fullSize_(size) {
  setp(buffer_.get(), buffer_.get() + size_);
}

bool DescriptorBuffer::Grow() {
  if (size_ >= fullSize_) return false;
  const size_t held = static_cast<size_t>(pptr() - pbase());
  const size_t larger = std::min(fullSize_, size_ * 4);
  std::unique_ptr<char[]> grown(new char[larger]);
  std::memcpy(grown.get(), buffer_.get(), held);
  buffer_ = std::move(grown);
  size_ = larger;
  setp(buffer_.get(), buffer_.get() + size_);
  pbump(static_cast<int>(held));
  return true;
}

bool DescriptorBuffer::Drain() {
  const char* data = pbase();
  size_t left = static_cast<size_t>(pptr() - pbase());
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
  setp(buffer_.get(), buffer_.get() + size_);
  return ok;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Grow()) Drain();
  if (c != traits_type::eof()) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!Grow()) Drain();
      room = epptr() - pptr();
    }
    std::streamsize chunk = std::min(room, count - done);
    std::memcpy(pptr(), data + done, static_cast<size_t>(chunk));
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  return count;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

}  // namespace webdir
