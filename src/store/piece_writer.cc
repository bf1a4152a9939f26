/*
 * Writes held bytes at a running offset and requests writeback once 8 MiB have gathered since the
 * last request.
 */
#include "store/piece_writer.h"

namespace webdir {

Status PieceWriter::Flush() {
  Status status = file_.WriteAt(written_, out_);
  written_ += static_cast<int64_t>(out_.size());
  out_.clear();
  if (status.ok() && written_ - writebackFrom_ >= kWritebackEvery) {
    file_.StartWriteback(writebackFrom_, written_ - writebackFrom_);
    writebackFrom_ = written_;
  }
  return status;
}

}  // namespace webdir
