// The page's output stream: a large buffer over a file descriptor, written
// out when full and once at the end, so a small page leaves in one write.
#pragma once

#include <streambuf>
#include <vector>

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

  int fd_;
  std::vector<char> buffer_;
};

}  // namespace webdir
