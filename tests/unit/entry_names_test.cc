// The two sources of live names that a new entry's name is numbered among:
// the lookups of the record file and the index an import holds in memory
// must give every name the same number, and the counts behind the next
// number must follow the rule of the sorted suffixes.
#include "lookup/entry_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lookup/order.h"
#include "store/memory_files.h"
#include "support/fixtures.h"

namespace webdir {
namespace {

using testing::Slot;

// The first position k of the sorted numbers where n[k] > k, written as
// numbering first wrote it.
int FirstGapOfSorted(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  size_t k = 0;
  while (k < numbers.size() && numbers[k] <= static_cast<int>(k)) ++k;
  return static_cast<int>(k);
}

int SmallestFreeOfSorted(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  int k = 1;
  for (int number : numbers) {
    if (number == k) ++k;
  }
  return k;
}

TEST(SuffixNumbers, FollowTheRuleOfTheSortedNumbersAsTheyGrow) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    SuffixNumbers counted;
    std::vector<int> numbers;
    // Small numbers, repeats, and now and then one past the direct counts.
    const int spread = 1 + round % 12;
    for (int k = 0; k < 40; ++k) {
      const int number = random() % 29 == 0 ? 5000 + static_cast<int>(random() % 3)
                                            : static_cast<int>(random() % spread);
      counted.Add(number);
      numbers.push_back(number);
      ASSERT_EQ(counted.FirstGap(), FirstGapOfSorted(numbers)) << "round " << round;
      ASSERT_EQ(counted.SmallestFreePositive(), SmallestFreeOfSorted(numbers));
    }
  }
}

// Name 20, City 12, time stamp 11, password 6.
Settings NarrowSettings() {
  Settings s;
  s.fieldCount = 4;
  s.fieldWidths = {20, 12, 11, 6};
  return s;
}

// A record file in memory with these names (a leading '\x01' marks a line
// deleted), and both sources of its names.
struct Names {
  Settings settings = NarrowSettings();
  RecordLayout layout = RecordLayout::From(settings);
  MemoryFileSystem files;
  RecordFile file{"/names.dat", layout, files};
  NameIndex index{layout};

  explicit Names(const std::vector<std::string>& names) {
    std::string bytes = BuildHeaderLine(settings, layout, std::tm{}) + "\r\n";
    for (const std::string& name : names) {
      std::string line = Slot(name.substr(name[0] == '\x01' ? 1 : 0), 20) + Slot("x", 12) +
                         Slot("", 11) + Slot("", 6);
      if (name[0] == '\x01') line[0] = '\x01';
      bytes += line + "\r\n";
    }
    files.Put("/names.dat", bytes);
    EXPECT_TRUE(file.OpenAsItIs(false).ok());
    EXPECT_TRUE(index.ReadFrom(file));
  }

  std::string NumberedBy(const EntryNames& names, const std::string& name, Namesakes* members) {
    NameFamily family;
    if (FindNameFamily(names, layout, name, family) == CollectResult::NameRequired) return "";
    *members = family.Members();
    return NameForNewEntry(names, layout, name, family);
  }
};

TEST(NameIndex, NumbersEveryNameAsTheFileLookupsDo) {
  Names site({"Ann", "ann", "Ann-1", "Ann  Lee", "Ann Lee-1", " Bob", "Bob-2",
              "\x01"
              "Bob",
              "bob-x", "Cy-1", "Cy-1-1", "   ", "-5", "Dee-", "ABCDEFGHIJKLMNOPQRS",
              "ABCDEFGHIJKLMNO-1", "abcdefghijklmno-3", "Zoe-01"});
  const FileNames fromFile(site.file, site.settings);
  for (const std::string name : {"Ann",
                                 "ANN",
                                 "ann lee",
                                 "Ann Lee",
                                 "Ann-1",
                                 "Ann-7",
                                 "Bob",
                                 "bob",
                                 "Bob-2",
                                 "Bob-x",
                                 "Cy",
                                 "Cy-1",
                                 "Cy-1-1",
                                 " ",
                                 "-5",
                                 "Dee-",
                                 "Dee",
                                 "Eve",
                                 "ABCDEFGHIJKLMNOPQRS",
                                 "ABCDEFGHIJKLMNO",
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                 "Zoe",
                                 "Zoe-1",
                                 ""}) {
    SCOPED_TRACE("\"" + name + "\"");
    Namesakes viaFile;
    Namesakes viaIndex;
    EXPECT_EQ(site.NumberedBy(site.index, name, &viaIndex),
              site.NumberedBy(fromFile, name, &viaFile));
    EXPECT_EQ(viaIndex.lines, viaFile.lines);
    EXPECT_EQ(viaIndex.numbers, viaFile.numbers);
    EXPECT_EQ(site.index.Taken(name), fromFile.Taken(name));
  }
}

TEST(NameIndex, CountsTheLinesAddedToItAsTheFileWouldHoldThem) {
  Names site({"Ann"});
  std::string bytes = site.files.Bytes("/names.dat");
  for (int k = 0; k < 3; ++k) {
    Namesakes members;
    const std::string name = site.NumberedBy(site.index, "Ann", &members);
    EXPECT_EQ(name, "Ann-" + std::to_string(k + 1));
    const std::string line = Slot(name, 20) + Slot("", 12) + Slot("", 11) + Slot("", 6);
    site.index.AddLine(static_cast<int32_t>(k + 2), line);
    bytes += line + "\r\n";
  }
  // The file holding the same lines numbers the next one alike.
  site.files.Put("/names.dat", bytes);
  ASSERT_TRUE(site.file.OpenAsItIs(false).ok());
  Namesakes members;
  EXPECT_EQ(site.NumberedBy(FileNames(site.file, site.settings), "ann", &members), "ann-4");
  EXPECT_EQ(site.NumberedBy(site.index, "ann", &members), "ann-4");
  EXPECT_EQ(members.lines, (std::vector<int32_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace webdir
