// ReadBuffer: the buffer that reads of many lines of the record file fill.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace webdir {

// A buffer whose start is aligned to 64 bytes: the kernel copies cached
// file pages several times more slowly into a buffer that starts 8 or 16
// bytes past such a boundary (where malloc puts a large block) when the
// read starts on a page of the file: 1.7 GB/s against 6.9 GB/s here for
// reads of 256 KiB. Not cleared when made or grown: a short file touches
// only the memory it fills.
class ReadBuffer {
 public:
  static constexpr size_t kAlignment = 64;

  ReadBuffer() = default;
  explicit ReadBuffer(size_t size) { Reserve(size); }

  char* Data() const { return bytes_.get(); }
  size_t Capacity() const { return capacity_; }
  // At least `size` bytes; what the buffer held is kept when `keep` is set.
  void Reserve(size_t size, bool keep = false);

 private:
  struct Free {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<char[], Free> bytes_;
  size_t capacity_ = 0;
};

}  // namespace webdir
