// The file system in memory that import plans on and the fuzz targets run
// on: files and notes by path, renames, and the size limit that makes a
// write past it fail as a write past RLIMIT_FSIZE does.
#include "store/memory_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace webdir {
namespace {

TEST(MemoryFileSystem, HoldsFilesAndNotesByPath) {
  MemoryFileSystem files;
  std::unique_ptr<File> file;
  ASSERT_TRUE(files.OpenOrCreate("/a", &file).ok());
  EXPECT_TRUE(files.Has("/a"));
  ASSERT_TRUE(file->WriteAt(0, "hello").ok());
  ASSERT_TRUE(file->WriteAt(7, "!").ok());
  EXPECT_EQ(files.Bytes("/a"), std::string("hello\0\0!", 8));
  char buffer[8] = {};
  size_t got = 0;
  ASSERT_TRUE(file->ReadAt(6, buffer, sizeof buffer, &got).ok());
  EXPECT_EQ(got, 2U);  // short only at the end

  // A file opened again is the same bytes; a rename moves them.
  std::unique_ptr<File> again;
  ASSERT_TRUE(files.OpenOrCreate("/a", &again).ok());
  ASSERT_TRUE(again->Truncate(5).ok());
  EXPECT_EQ(files.Bytes("/a"), "hello");
  ASSERT_TRUE(files.Rename("/a", "/b").ok());
  EXPECT_FALSE(files.Has("/a"));
  EXPECT_EQ(files.Bytes("/b"), "hello");
  EXPECT_EQ(files.Rename("/a", "/c").kind(), Status::Kind::NotFound);

  std::string note = "x";
  ASSERT_TRUE(files.ReadNote("/.b.note", &note).ok());
  EXPECT_EQ(note, "");
  ASSERT_TRUE(files.WriteNote("/.b.note", "expiry pass\n").ok());
  ASSERT_TRUE(files.ReadNote("/.b.note", &note).ok());
  EXPECT_EQ(note, "expiry pass\n");
}

// What grows a file past the limit fails with EFBIG and leaves it as it
// was; writes within the file's bytes, or up to the limit, go through.
TEST(MemoryFileSystem, AWritePastTheSizeLimitFailsAndChangesNothing) {
  const struct {
    const char* what;
    bool truncate;
    int64_t offset;  // of a write, or the length of a truncate
    std::string data;
    bool fails;
  } cases[] = {
      {"a write up to the limit", false, 6, "ab", false},
      {"a write one byte past it", false, 6, "abc", true},
      {"a write inside the file", false, 0, "HELLO", false},
      {"a truncate to the limit", true, 8, "", false},
      {"a truncate past it", true, 9, "", true},
      {"a truncate that shortens", true, 2, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.Put("/f", "hello!");
    files.LimitFileSize(8);
    std::unique_ptr<File> file;
    ASSERT_TRUE(files.OpenOrCreate("/f", &file).ok());
    const Status status = c.truncate ? file->Truncate(c.offset) : file->WriteAt(c.offset, c.data);
    EXPECT_EQ(status.ok(), !c.fails) << status.Describe();
    if (c.fails) {
      EXPECT_EQ(status.error(), EFBIG);
      EXPECT_EQ(files.Bytes("/f"), "hello!");
    }
  }
}

}  // namespace
}  // namespace webdir
