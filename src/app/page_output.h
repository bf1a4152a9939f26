// The page's output: a buffer over a file descriptor, written out once at
// the end (Flush), so a small page leaves in one write. The buffer is made
// at the first write (a sink never written to costs nothing), starts small
// and grows to its full size only for a large page; a page larger still
// goes on into an unnamed temporary file, which the kernel copies out at
// the end (sendfile). So the page is written to a slow reader only after
// the run has let go of the record file's lock (the run ends, then the page
// is flushed).
#pragma once

#include <cstdint>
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
  // Writes out what the buffer (and the temporary file) holds; false when
  // the reader went away.
  bool Flush();

 private:
  // Makes the buffer larger, keeping what it holds; false at its full size.
  bool Grow();
  // Moves what the buffer holds into the temporary file; false when there
  // is none to be had (the bytes are then written out at once).
  bool Spill();
  bool WriteAll(int fd, const char* data, size_t left);
  // Copies the temporary file's `size` bytes out; false when the reader
  // went away.
  bool SendSpill(int64_t size);

  int fd_;
  // Not cleared when made: a page touches only the memory it fills.
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t used_ = 0;
  size_t fullSize_;
  int spill_ = -1;  // the temporary file, once the page outgrew the buffer
};

}  // namespace webdir
