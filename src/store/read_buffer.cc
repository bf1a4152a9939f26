/*
 * Grows the buffer by moving to a larger block, and never shrinks it.
 */
#include "store/read_buffer.h"

#include <cstring>

namespace webdir {

void ReadBuffer::Reserve(size_t size, bool keep) {
  if (size <= capacity_) return;
  std::unique_ptr<char[], Free> larger(
      static_cast<char*>(::operator new[](size, std::align_val_t{kAlignment})));
  // Must come before the move, which frees the old block.
  if (keep && capacity_ > 0) std::memcpy(larger.get(), bytes_.get(), capacity_);
  bytes_ = std::move(larger);
  capacity_ = size;
}

}  // namespace webdir
