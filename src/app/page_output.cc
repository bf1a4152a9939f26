#include "app/page_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace webdir {

DescriptorBuffer::DescriptorBuffer(int fd, size_t size) : fd_(fd), buffer_(size) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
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
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  Drain();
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
      Drain();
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
