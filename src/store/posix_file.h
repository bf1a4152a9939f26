// A small file layer over a POSIX descriptor: 64-bit offsets, whole reads and
// writes at an offset (pread/pwrite, a short write is a failure), length,
// advisory whole-file locks (flock), data sync, and the identity check that
// tells whether a path still names the open file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webdir {

class PosixFile {
 public:
  PosixFile() = default;
  ~PosixFile() { Close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  PosixFile(PosixFile&& other) noexcept : fd_(other.fd_), readOnly_(other.readOnly_) {
    other.fd_ = -1;
  }
  PosixFile& operator=(PosixFile&& other) noexcept;

  // Opens `path` for reading and writing; when that fails, creates it (mode
  // 0600) or, when it exists but may not be written, opens it for reading
  // only. Never empties an existing file. False when neither works.
  bool OpenOrCreate(const std::string& path);
  // Creates or empties `path` with `mode` and opens it for reading and writing.
  bool CreateTruncated(const std::string& path, unsigned mode);

  bool IsOpen() const { return fd_ >= 0; }
  bool ReadOnly() const { return readOnly_; }
  int Descriptor() const { return fd_; }
  void Close();

  // Length in bytes, or -1 when it cannot be read.
  int64_t Size() const;
  // Reads up to `size` bytes at `offset`; returns the count read (short only
  // at the end of the file), or -1 on error.
  int64_t ReadAt(int64_t offset, char* buffer, size_t size) const;
  // Writes all of `data` at `offset`; false on any error or short write.
  bool WriteAt(int64_t offset, std::string_view data);
  bool Truncate(int64_t length);
  bool Sync();
  // Takes the whole-file lock, waiting for it; shared or exclusive.
  bool Lock(bool exclusive);
  // True when `path` names the very file that is open (not a replacement).
  bool IsNamedBy(const std::string& path) const;
  // The permission bits of the open file.
  unsigned Mode() const;

 private:
  int fd_ = -1;
  bool readOnly_ = false;
};

// Makes a rename in `directory` durable; best effort.
void SyncDirectoryOf(const std::string& path);

}  // namespace webdir
