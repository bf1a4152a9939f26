// The live names a new entry's name is numbered among. Numbering asks two
// things: whether a live entry bears a name, and which live entries belong
// to a name's family (their name, without its "-<digits>" suffix, is the
// name), with the numbers their names carry. Names compare as the name
// lookups compare them: spaces squeezed, 'A'..'Z' taken as 'a'..'z'; an
// entry whose name slot holds no text bears no name.
//
// Two sources answer alike: FileNames asks the record file through the
// lookups every request makes (the program's add numbers one name), and
// NameIndex holds the names of one reading of the file in memory, with the
// lines added since (an import numbers many names against it, each lookup
// taking time independent of the file's size).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/settings.h"
#include "store/record.h"
#include "store/record_file.h"

namespace webdir {

// The number suffixes the names of one family carry (0 for a name without
// one), and the number a new member gets. Kept as counts, so that adding a
// number and asking for the next take constant time on average, however
// large the family.
class SuffixNumbers {
 public:
  void Add(int number);
  // With the numbers n sorted, the first position k where n[k] > k (the
  // count when there is none): 0 means that no member bears the plain name.
  int FirstGap() const;
  // The smallest number of 1 or more that no member carries.
  int SmallestFreePositive() const;
  int64_t Count() const { return count_; }

 private:
  int64_t CountOf(int number) const;

  // Counts of the small numbers by number, the rest in a map.
  static constexpr int kDirect = 1 << 12;
  std::vector<int64_t> small_;
  std::map<int, int64_t> large_;
  int64_t count_ = 0;
  // FirstGap's answer so far and the count of numbers up to it; adding a
  // number only moves the answer on, so it is carried forward.
  mutable int gap_ = 0;
  mutable int64_t upToGap_ = 0;
  mutable int freePositive_ = 1;
};

// The live entries of one family: their lines in file order, the number
// each one's name carries, and those numbers counted.
struct Namesakes {
  std::vector<int32_t> lines;
  std::vector<int> numbers;  // per line
  SuffixNumbers suffixes;

  void Add(int32_t line, int number);
};

class EntryNames {
 public:
  virtual ~EntryNames() = default;
  // Whether a live entry bears `name`. An empty `name` is borne by none.
  virtual bool Taken(std::string_view name) const = 0;
  // The family of `base`: the live entries whose name without its number
  // suffix is `base` (none for an empty `base`). Valid until the next call.
  virtual const Namesakes& Family(std::string_view base) const = 0;
};

// The names of an open record file, asked of the file at every call.
class FileNames : public EntryNames {
 public:
  FileNames(const RecordFile& file, const Settings& settings) : file_(file), settings_(settings) {}
  bool Taken(std::string_view name) const override;
  const Namesakes& Family(std::string_view base) const override;

 private:
  const RecordFile& file_;
  const Settings& settings_;
  mutable Namesakes family_;
};

// The names of the live lines of a record file held in memory.
class NameIndex : public EntryNames {
 public:
  explicit NameIndex(const RecordLayout& layout) : layout_(layout) {}
  // Reads the names of every live line of `file` (opened, under a lock).
  // False when a read failed before the end of the file.
  bool ReadFrom(const RecordFile& file);
  // Counts `line` (a record line, without its line end) as line `number`
  // when it is live.
  void AddLine(int32_t number, std::string_view line);

  bool Taken(std::string_view name) const override;
  const Namesakes& Family(std::string_view base) const override;

 private:
  RecordLayout layout_;
  std::unordered_map<std::string, int64_t> bearers_;     // by folded name
  std::unordered_map<std::string, Namesakes> families_;  // by folded base
  mutable std::string key_;                              // reused for lookups
};

}  // namespace webdir
