// The page's output stream: a large buffer over a file descriptor, written
// out when full and once at the end, so a small page leaves in one write.
// The buffer starts small and grows to its full size only for a large page.
#pragma once

#include <memory>
#include <streambuf>

namespace webdir {

class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd, size_t size = 1 << 18);
  ~DescriptorBuffer() override { Drain(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool Drain();
  // Makes the buffer larger, keeping what it holds; false at its full size.
  bool Grow();

  int fd_;
  // Not cleared when made: a page touches only the memory it fills.
  std::unique_ptr<char[]> buffer_;
  size_t size_;
  size_t fullSize_;
};

}  // namespace webdir
