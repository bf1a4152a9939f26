// LineBlocks: the lines of a record file from one line on, as blocks of
// whole lines out of one buffer, whatever the line size, the block size and
// the line the scan starts at; a line cut off at a block's end comes out
// whole at the start of the next block.
#include "store/line_blocks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/record_file.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

// `count` lines of `width` bytes and CR LF, each line's bytes telling its
// number and where in it they stand, so a byte out of place shows.
std::string Lines(int count, int width) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < width; ++k) bytes.push_back(static_cast<char>('A' + (i * 7 + k) % 26));
    bytes += "\r\n";
  }
  return bytes;
}

TEST(LineBlocks, HandOutEveryLineFromTheFirstOnceInWholeLines) {
  const struct {
    int width;
    int lines;
    int64_t first;
    size_t blockBytes;
    int64_t cutTo;  // the file cut to this many bytes after the opening; -1 none
  } cases[] = {
      {296, 100, 1, 4096, -1},              // lines across every block boundary
      {1022, 40, 1, 4096, -1},              // lines that divide the block (1024 bytes)
      {1022, 40, 0, 4096, -1},              // from the header line
      {296, 100, 37, 4096, -1},             // from a line in the middle of a block
      {9000, 5, 1, 4096, -1},               // a line longer than a block
      {296, 100, 99, 4096, -1},             // the last line alone
      {296, 100, 100, 4096, -1},            // no line at all
      {296, 3, 1, size_t{1} << 18, -1},     // a file smaller than a block
      {296, 100, 1, 4096, 298 * 60 + 100},  // the file ends inside line 60
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", first " + std::to_string(c.first) +
                 ", blocks of " + std::to_string(c.blockBytes) + ", cut to " +
                 std::to_string(c.cutTo));
    testing::TempFolder dir("blocks");
    const std::string path = dir.File("dir.dat");
    const std::string bytes = Lines(c.lines, c.width);
    std::ofstream(path, std::ios::binary) << bytes;
    const Settings settings = testing::WidthsOnly({static_cast<uint16_t>(c.width - 8), 8});
    RecordFile file(path, RecordLayout::From(settings));
    ASSERT_TRUE(file.OpenAsItIs(false).ok());
    if (c.cutTo >= 0) std::filesystem::resize_file(path, static_cast<uintmax_t>(c.cutTo));
    const int64_t end = c.cutTo >= 0 ? c.cutTo : static_cast<int64_t>(bytes.size());
    const auto lineSize = static_cast<size_t>(c.width + 2);
    const auto from = static_cast<size_t>(c.first) * lineSize;

    LineBlocks blocks(file, c.first, c.blockBytes);
    std::string seen;
    int64_t firstLine = -1;
    const char* block = nullptr;
    size_t size = 0;
    int64_t expectedLine = c.first;
    while (blocks.Next(&firstLine, &block, &size)) {
      ASSERT_GT(size, 0u);
      EXPECT_EQ(firstLine, expectedLine);
      // Only the block that ends the file may end inside a line.
      if (static_cast<int64_t>(from + seen.size() + size) != end) {
        EXPECT_EQ(size % lineSize, 0u) << "a block ends inside a line";
      }
      seen.append(block, size);
      expectedLine += static_cast<int64_t>(size / lineSize);
    }
    EXPECT_TRUE(blocks.status().ok()) << blocks.status().Describe();
    EXPECT_EQ(
        seen,
        bytes.substr(std::min(from, bytes.size()),
                     static_cast<size_t>(std::max<int64_t>(end - static_cast<int64_t>(from), 0))));
  }
}

}  // namespace
}  // namespace webdir
