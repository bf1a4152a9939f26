// The page's output: a buffer over a file descriptor, written out when full
// and once at the end, so a small page leaves in one write. The buffer starts
// small and grows to its full size only for a large page.
#pragma once

#include <memory>

#include "text/sink.h"

namespace webdir {

class DescriptorSink : public TextSink {
 public:
  explicit DescriptorSink(int fd, size_t size = 1 << 18);
  ~DescriptorSink() override { Flush(); }
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;

  void Write(std::string_view bytes) override;
  // Writes out what the buffer holds; false when the reader went away.
  bool Flush();

 private:
  // Makes the buffer larger, keeping what it holds; false at its full size.
  bool Grow();

  int fd_;
  // Not cleared when made: a page touches only the memory it fills.
  std::unique_ptr<char[]> buffer_;
  size_t size_;
  size_t used_ = 0;
  size_t fullSize_;
};

}  // namespace webdir
