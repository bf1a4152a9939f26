#include "lookup/entry_names.h"

#include "lookup/collect.h"
#include "lookup/keywords.h"
#include "lookup/order.h"
#include "text/text.h"

namespace webdir {

int64_t SuffixNumbers::CountOf(int number) const {
  if (number >= 0 && number < static_cast<int>(small_.size())) {
    return small_[static_cast<size_t>(number)];
  }
  if (number >= 0 && number < kDirect) return 0;
  const auto found = large_.find(number);
  return found == large_.end() ? 0 : found->second;
}

void SuffixNumbers::Add(int number) {
  if (number >= 0 && number < kDirect) {
    if (static_cast<size_t>(number) >= small_.size())
      small_.resize(static_cast<size_t>(number) + 1);
    ++small_[static_cast<size_t>(number)];
  } else {
    ++large_[number];
  }
  ++count_;
  if (number <= gap_) ++upToGap_;
}

int SuffixNumbers::FirstGap() const {
  // n[k] > k exactly when at most k numbers are k or less.
  while (upToGap_ > gap_) {
    ++gap_;
    upToGap_ += CountOf(gap_);
  }
  return gap_;
}

int SuffixNumbers::SmallestFreePositive() const {
  while (CountOf(freePositive_) > 0) ++freePositive_;
  return freePositive_;
}

void Namesakes::Add(int32_t line, int number) {
  lines.push_back(line);
  numbers.push_back(number);
  suffixes.Add(number);
}

namespace {

// The number suffix of a stored name, as numbering reads it.
int NumberOf(std::string_view storedName) {
  std::string rest;
  return StripNumberSuffix(storedName, '-', rest);
}

// `name` as the name lookups compare it, into `key`.
void FoldedKey(std::string_view name, std::string& key) {
  SqueezeCharInto(name, ' ', key);
  for (char& c : key) c = LowerAscii(c);
}

}  // namespace

bool FileNames::Taken(std::string_view name) const {
  MatchList list;
  CollectMatches(file_, settings_, RequestMode::Profile, name, kNameSlot, list);
  return list.Count() > 0;
}

const Namesakes& FileNames::Family(std::string_view base) const {
  family_ = Namesakes{};
  MatchList list;
  CollectMatches(file_, settings_, RequestMode::Add, base, kNameSlot, list);
  for (int32_t line : list.matches) {
    EntryRecord record;
    // A line that cannot be read bears no number: the add that follows
    // reads and writes the same file and fails as well.
    (void)file_.ReadRecord(line, &record);
    family_.Add(line, NumberOf(record.GetField(file_.Layout(), kNameSlot)));
  }
  return family_;
}

bool NameIndex::ReadFrom(const RecordFile& file) {
  int64_t seen = 0;
  const Status read = file.VisitLinesByOffset(1, [&](int64_t i, std::string_view line) {
    AddLine(static_cast<int32_t>(i), line);
    ++seen;
    return true;
  });
  return read.ok() && seen == std::max<int64_t>(file.LineCount() - 1, 0);
}

void NameIndex::AddLine(int32_t number, std::string_view line) {
  if (!LineIsLive(line)) return;
  const std::string_view name = FieldOf(line, layout_, kNameSlot);
  // A name lookup never matches an entry whose name slot holds no text.
  if (name.empty()) return;
  FoldedKey(name, key_);
  ++bearers_[key_];
  key_.resize(NumberSuffixStart(key_, '-', nullptr));
  families_[key_].Add(number, NumberOf(name));
}

bool NameIndex::Taken(std::string_view name) const {
  if (name.empty()) return false;
  FoldedKey(name, key_);
  return bearers_.count(key_) != 0;
}

const Namesakes& NameIndex::Family(std::string_view base) const {
  static const Namesakes kNone;
  if (base.empty()) return kNone;
  FoldedKey(base, key_);
  const auto found = families_.find(key_);
  return found == families_.end() ? kNone : found->second;
}

}  // namespace webdir
