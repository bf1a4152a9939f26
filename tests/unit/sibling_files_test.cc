// The door to the files beside the record file, on the machine's own
// files: what stands at a sibling's path and is no regular file reads as no
// file, is never written through, and is removed by RemoveForeign, while a
// regular sibling is read and kept.
#include "store/sibling_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/cgi_run.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

using testing::Oddity;
namespace fs = std::filesystem;

TEST(SiblingFiles, NoRegularFileReadsAsNoneIsNeverWrittenThroughAndIsRemoved) {
  // A door that waited on the FIFO would hang here; the alarm ends the test
  // instead.
  ::alarm(30);
  for (Oddity oddity : {Oddity::Fifo, Oddity::Socket, Oddity::Link, Oddity::Device}) {
    SCOPED_TRACE(testing::NameOf(oddity));
    testing::TempFolder folder("webdir-siblings");
    const std::string victim = folder.File("victim");
    testing::WriteFile(victim, "someone else's\n");
    const SiblingFiles siblings(folder.File("records.dat"), FileSystem::Posix());
    const std::string path = siblings.PathOf(kNoteSuffix);
    ASSERT_EQ(path, folder.File(".records.dat.note"));
    if (!testing::Plant(oddity, path, victim)) {
      ASSERT_EQ(oddity, Oddity::Device) << "cannot plant it";
      continue;  // no right to make a device here
    }
    // The test holds the FIFO's reading end: a write through it would not
    // wait, and its bytes would show here.
    const int reader = oddity == Oddity::Fifo ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;

    std::string text = "left over";
    bool foreign = false;
    EXPECT_TRUE(siblings.Read(kNoteSuffix, &text, &foreign).ok());
    EXPECT_TRUE(foreign);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(IsNotARegularFile(siblings.Write(kNoteSuffix, "expiry pass\n")));
    EXPECT_EQ(testing::ReadFile(victim), "someone else's\n") << "the link was followed";
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "the note went into the FIFO";
      ::close(reader);
    }

    EXPECT_TRUE(siblings.AnyForeign());
    EXPECT_EQ(siblings.RemoveForeign(),
              "something that is no regular file at " + path + " was removed; ");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(siblings.AnyForeign());
    // Where nothing is now, the note is written and read back.
    EXPECT_TRUE(siblings.Write(kNoteSuffix, "expiry pass\n").ok());
    EXPECT_TRUE(siblings.Read(kNoteSuffix, &text, &foreign).ok());
    EXPECT_FALSE(foreign);
    EXPECT_EQ(text, "expiry pass\n");
  }
  ::alarm(0);
}

TEST(SiblingFiles, RegularFilesAreKeptAndAFolderIsReportedNotRemoved) {
  testing::TempFolder folder("webdir-siblings");
  const SiblingFiles siblings(folder.File("records.dat"), FileSystem::Posix());
  const std::string journal = siblings.PathOf(kJournalSuffix);
  const std::string note = siblings.PathOf(kNoteSuffix);
  testing::WriteFile(journal, "webdir journal 122 3\nold\nend\n");
  fs::create_directory(note);
  fs::create_directory(note + "/inside");

  EXPECT_TRUE(siblings.AnyForeign());
  EXPECT_EQ(siblings.RemoveForeign(), "something that is no regular file at " + note +
                                          " could not be removed (Is a directory) and is not "
                                          "used; ");
  EXPECT_TRUE(fs::is_directory(note + "/inside"));
  std::string text;
  bool foreign = true;
  EXPECT_TRUE(siblings.Read(kJournalSuffix, &text, &foreign).ok());
  EXPECT_FALSE(foreign);
  EXPECT_EQ(text, "webdir journal 122 3\nold\nend\n");
  EXPECT_TRUE(siblings.Read(kNoteSuffix, &text, &foreign).ok());
  EXPECT_TRUE(foreign);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace webdir
