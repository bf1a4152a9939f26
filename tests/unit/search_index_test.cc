// The search index: its candidates never leave out a line the matcher
// takes, every write of the record file keeps it so, and an index that
// no longer describes the file is not used.
#include "store/search_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lookup/collect.h"
#include "store/record_file.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

using Lines = std::vector<int32_t>;

// Name 12, City 12, Note 20, time stamp 11, password 8.
Settings MakeSettings(const std::string& path, bool index) {
  Settings s;
  s.fieldCount = 5;
  s.fieldWidths = {12, 12, 20, 11, 8};
  s.fieldNames = {"Name", "City", "Note", "Date", "Password"};
  s.maxMatches = 1000;
  s.recordFilePath = path;
  s.compactThreshold = 1000;
  s.options.present = true;
  s.options.indexAuto = index;
  s.options.indexMinEntries = 1;
  return s;
}

// Random texts over a few letters of both cases, a space, a byte beyond
// ASCII and a NUL, so that keywords of a few bytes hit often and odd bytes
// stand next to letters.
std::string RandomText(std::mt19937& random, size_t most) {
  static constexpr char kBytes[] = {'a', 'b', 'c', 'A', 'B', ' ', '-', '1', '\xc3', '\xa9', '\0'};
  std::string text(std::uniform_int_distribution<size_t>(0, most)(random), ' ');
  for (char& c : text) c = kBytes[random() % sizeof kBytes];
  return text;
}

class SearchIndexTest : public ::testing::Test {
 protected:
  void Write(size_t entries) {
    const RecordLayout layout = RecordLayout::From(on_);
    std::ofstream out(path_, std::ios::binary);
    out << BuildHeaderLine(on_, layout, std::tm{}) << "\r\n";
    for (size_t k = 0; k < entries; ++k) out << RandomLine() << "\r\n";
  }

  std::string RandomLine() {
    const RecordLayout layout = RecordLayout::From(on_);
    std::string name = RandomText(random_, 8);
    if (random_() % 3 == 0) name = "Ann-" + std::to_string(random_() % 3);
    return testing::RecordText(
        layout.width, static_cast<size_t>(layout.fieldCount),
        {name, RandomText(random_, 8), RandomText(random_, 16), "2024", "pw"});
  }

  // The record file opened as a run opens it, with the index asked for.
  std::unique_ptr<RecordFile> Open(const Settings& settings, OpenResult* opened = nullptr,
                                   bool exclusive = true) {
    auto file = std::make_unique<RecordFile>(path_, RecordLayout::From(settings));
    OpenResult result = file->Open(settings, exclusive, RequestTime(std::tm{}));
    EXPECT_FALSE(result.endMessage);
    if (opened != nullptr) *opened = result;
    return file;
  }

  Lines Collect(const RecordFile& file, const Settings& settings, std::string_view text, int field,
                RequestMode mode) {
    MatchList list;
    (void)CollectMatches(file, settings, mode, text, field, list);
    EXPECT_TRUE(list.read.ok());
    return list.matches;
  }

  // Searches and lookups of texts taken from the lines, with the index and
  // by the scan: the same lines, and the index is asked. Two readers of
  // the file at once, as two runs would be.
  void ExpectSameAsScan(int questions) {
    OpenResult opened;
    auto file = Open(on_, &opened, false);
    const RecordFile& indexed = *file;
    ASSERT_NE(indexed.Index(), nullptr) << opened.indexNote;
    auto scanned = Open(off_, nullptr, false);
    ASSERT_EQ(scanned->Index(), nullptr);
    for (int q = 0; q < questions; ++q) {
      EntryRecord record;
      const int64_t line = 1 + static_cast<int64_t>(random_() % (scanned->LineCount() - 1));
      ASSERT_TRUE(scanned->ReadRecord(line, &record).ok());
      const int field = static_cast<int>(random_() % 4);
      std::string text(record.GetField(scanned->Layout(), field));
      if (text.size() > 3) text = text.substr(random_() % (text.size() - 3));
      for (char& c : text) {
        if (random_() % 4 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      if (random_() % 4 == 0) text += " " + RandomText(random_, 4);
      for (const auto& [mode, where] : {std::pair{RequestMode::Search, -1},
                                        {RequestMode::Search, field},
                                        {RequestMode::Profile, 0},
                                        {RequestMode::Add, 0}}) {
        const int searched = mode == RequestMode::Search && where == 0 ? -1 : where;
        EXPECT_EQ(Collect(indexed, on_, text, searched, mode),
                  Collect(*scanned, off_, text, searched, mode))
            << "text \"" << text << "\" field " << searched << " mode " << static_cast<int>(mode);
      }
    }
  }

  testing::TempFolder dir_{"index"};
  std::string path_ = dir_.File("dir.dat");
  Settings on_ = MakeSettings(path_, true);
  Settings off_ = MakeSettings(path_, false);
  std::mt19937 random_{27};
};

TEST_F(SearchIndexTest, CandidatesHoldEveryLineTheScanFinds) {
  Write(400);
  auto file = Open(on_);
  ASSERT_TRUE(file->BuildIndex().ok());
  struct stat info {};
  ASSERT_EQ(::stat(file->IndexPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777U, 0600U);
  file.reset();
  ExpectSameAsScan(300);
}

TEST_F(SearchIndexTest, EveryWriteKeepsTheIndexAndTheNextRunUsesIt) {
  Write(200);
  {
    auto file = Open(on_);
    ASSERT_TRUE(file->BuildIndex().ok());
  }
  for (int round = 0; round < 4; ++round) {
    {
      auto file = Open(on_);
      ASSERT_NE(file->Index(), nullptr) << round;
      for (int k = 0; k < 15; ++k) ASSERT_TRUE(file->AddLine(RandomLine()).ok());
      for (int k = 0; k < 15; ++k) {
        const int64_t line = 1 + static_cast<int64_t>(random_() % (file->LineCount() - 1));
        EntryRecord record;
        ASSERT_TRUE(file->ReadRecord(line, &record).ok());
        if (!record.IsLive()) continue;
        if (k % 2 == 0) {
          ASSERT_TRUE(file->ReplaceLine(line, RandomLine()).ok());
        } else {
          ASSERT_TRUE(file->DeleteLine(line).ok());
        }
      }
      // A batch's marks, and every other round a compaction that drops
      // every deleted line.
      RecordFile::Batch batch(*file);
      ASSERT_TRUE(batch.MarkDeleted(1 + round).ok());
      if (round % 2 == 1) {
        ASSERT_TRUE(batch.Compact().ok());
      }
      ASSERT_TRUE(batch.Commit().ok());
    }
    ExpectSameAsScan(60);
  }
}

TEST_F(SearchIndexTest, AnIndexOfAnotherFileIsNotUsedUntilItIsRebuilt) {
  Write(50);
  {
    auto file = Open(on_);
    ASSERT_TRUE(file->BuildIndex().ok());
  }
  // Another program writes a line in place: same size, new bytes.
  const RecordLayout layout = RecordLayout::From(on_);
  {
    std::fstream edit(path_, std::ios::in | std::ios::out | std::ios::binary);
    edit.seekp(layout.LineOffset(3));
    edit << testing::RecordText(layout.width, 5, {"Zed", "Oslo", "new", "2024", "pw"});
  }
  OpenResult opened;
  auto file = Open(on_, &opened);
  EXPECT_EQ(file->Index(), nullptr);
  EXPECT_NE(opened.indexNote.find("does not describe the record file"), std::string::npos);
  EXPECT_EQ(Collect(*file, on_, "zed", -1, RequestMode::Search), (Lines{3}));
  // No write updates it meanwhile.
  ASSERT_TRUE(file->AddLine(RandomLine()).ok());
  file.reset();
  file = Open(on_, &opened);
  EXPECT_EQ(file->Index(), nullptr);
  ASSERT_TRUE(file->BuildIndex().ok());
  file.reset();
  file = Open(on_, &opened);
  EXPECT_EQ(opened.indexNote, "");
  EXPECT_EQ(Collect(*file, on_, "zed", -1, RequestMode::Search), (Lines{3}));
  file.reset();
  ExpectSameAsScan(40);
}

TEST_F(SearchIndexTest, BelowTheThresholdNoIndexIsOpenedUntilAnAddReachesIt) {
  Write(5);
  on_.options.indexMinEntries = 7;
  OpenResult opened;
  auto file = Open(on_, &opened);
  EXPECT_EQ(file->Index(), nullptr);
  EXPECT_EQ(opened.indexNote, "");
  ASSERT_TRUE(file->AddLine(RandomLine()).ok());
  struct stat info {};
  EXPECT_NE(::stat(file->IndexPath().c_str(), &info), 0);
  // The seventh entry builds it, and this run uses it at once.
  ASSERT_TRUE(file->AddLine(RandomLine()).ok());
  EXPECT_NE(file->Index(), nullptr);
  file.reset();
  ExpectSameAsScan(30);
}

TEST_F(SearchIndexTest, WhatStandsAtTheIndexPathAndIsNoFileIsNotUsed) {
  Write(20);
  for (const testing::Oddity oddity : {testing::Oddity::Fifo, testing::Oddity::Link}) {
    auto file = Open(on_);
    const std::string path = file->IndexPath();
    file.reset();
    (void)::unlink(path.c_str());
    ASSERT_TRUE(testing::Plant(oddity, path, dir_.File("elsewhere")));
    OpenResult opened;
    file = Open(on_, &opened);
    EXPECT_EQ(file->Index(), nullptr);
    EXPECT_NE(opened.indexNote.find("cannot be used"), std::string::npos) << opened.indexNote;
    EXPECT_EQ(Collect(*file, on_, "ann", 0, RequestMode::Add).size(),
              Collect(*file, off_, "ann", 0, RequestMode::Add).size());
    (void)::unlink(path.c_str());
  }
}

}  // namespace
}  // namespace webdir
