// The file seam under the record file: a small File interface (reads and
// writes at an offset, length, lock, sync, an optional read-only mapping)
// and a FileSystem that opens, creates, renames and removes files. The
// program runs on the POSIX implementation; tests put faulty ones in its
// place to fail the Nth read, write, sync, rename or lock, or to drop every
// write not yet synced.
//
// Every call that can fail returns a Status. A short read happens only at
// the end of the file; a short write is a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/status.h"

namespace webdir {

class File {
 public:
  virtual ~File() = default;

  // The path the file was opened by.
  virtual const std::string& Path() const = 0;
  // True when the file could be opened for reading only.
  virtual bool ReadOnly() const = 0;

  // Reads up to `size` bytes at `offset` into `buffer`; `*got` is the count
  // read, less than `size` only at the end of the file.
  virtual Status ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) const = 0;
  // Writes all of `data` at `offset`.
  virtual Status WriteAt(int64_t offset, std::string_view data) = 0;
  virtual Status Size(int64_t* size) const = 0;
  virtual Status Truncate(int64_t length) = 0;
  // Makes the written data durable (fdatasync).
  virtual Status Sync() = 0;
  // Starts writing bytes [offset, offset + length) to the disk without
  // waiting for them: a hint that lets a long write overlap its own sync,
  // which Sync still makes. By default nothing.
  virtual void StartWriteback(int64_t /*offset*/, int64_t /*length*/) {}
  // Takes the whole-file lock, shared or exclusive, waiting for it.
  virtual Status Lock(bool exclusive) = 0;
  // True when `path` names this very file (not a replacement of it).
  virtual bool IsNamedBy(const std::string& path) const = 0;
  // The permission bits.
  virtual unsigned Mode() const = 0;
  // What tells this file from another at the same path (device and inode);
  // empty when it cannot be read.
  virtual std::string Identity() const = 0;
  // What tells the file's bytes now from its bytes at another time: two
  // equal versions of one path, asked at two times, mean that nothing was
  // written between them. Empty when that cannot be told (by default; and
  // for a file changed so lately that a change to come could leave its
  // time stamps as they are).
  virtual std::string Version() const { return ""; }
  // The file's device, inode, size and modification time as they are now,
  // for a derived file that must tell whether it still describes this one;
  // empty when they cannot be read (by default).
  virtual std::string Stamp() const { return ""; }

  // A read-only view of the first `size` bytes, or null when there is none
  // (the caller then reads). Released with Unmap.
  virtual const char* Map(int64_t size) const = 0;
  virtual void Unmap(const char* view, int64_t size) const = 0;
  // A read-only view of bytes [offset, offset + size), or null when there
  // is none (the caller then reads; a File has none unless it says so).
  // Released with UnmapRange, given the same offset and size.
  virtual const char* MapRange(int64_t /*offset*/, int64_t /*size*/) const { return nullptr; }
  virtual void UnmapRange(const char* /*view*/, int64_t /*offset*/, int64_t /*size*/) const {}
};

// The failure of ReadNote and WriteNote at a path that holds something
// other than a regular file, and how to tell it from other failures.
Status NotARegularFile(const std::string& path);
bool IsNotARegularFile(const Status& status);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` for reading and writing; when that fails, creates it (mode
  // 0600) or, when it exists but may not be written, opens it for reading
  // only. Never empties an existing file.
  virtual Status OpenOrCreate(const std::string& path, std::unique_ptr<File>* file) = 0;
  // Creates `path` anew with `mode`, for reading and writing: whatever
  // stood at the path (a stale file, or a link planted there) is removed
  // first, and the new file is made only if nothing took its place since
  // (O_EXCL, O_NOFOLLOW).
  virtual Status CreateTruncated(const std::string& path, unsigned mode,
                                 std::unique_ptr<File>* file) = 0;
  // The path with every link and "." or ".." resolved (realpath).
  virtual Status ResolvePath(const std::string& path, std::string* resolved) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Makes a rename in the folder of `path` durable.
  virtual Status SyncFolderOf(const std::string& path) = 0;

  // A small file beside a file, read whole ("" when it is missing) or
  // written without a sync: notes whose loss costs only work done again,
  // and the journal of a replace, which is synced through File. Both open
  // the path without following a link and without waiting (O_NOFOLLOW,
  // O_NONBLOCK) and read or write only a regular file: anything else there
  // (a link, a FIFO, a socket, a device, a folder) is left as it is, and
  // the call fails with NotARegularFile.
  virtual Status ReadNote(const std::string& path, std::string* text) = 0;
  virtual Status WriteNote(const std::string& path, std::string_view text) = 0;
  // Whether something other than a regular file stands at `path`, looked
  // at without opening it or following a link; false when nothing is there
  // or it cannot be looked at.
  virtual bool NonRegularAt(const std::string& path) = 0;

  // The machine's own files.
  static FileSystem& Posix();
};

}  // namespace webdir
