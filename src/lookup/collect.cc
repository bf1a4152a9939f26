#include "lookup/collect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace webdir {
namespace {

// 'A'..'Z' taken as 'a'..'z', the letter case that keyword matching ignores.
inline unsigned char Folded(char c) { return static_cast<unsigned char>(LowerAscii(c)); }

// One keyword ready for a quick test whether it occurs in a text, ignoring
// the case of a-z. For a letter, (byte | 0x20) equals the small letter for
// exactly its small and its capital form; other bytes compare as they are.
struct Needle {
  std::string_view text;
  unsigned char firstOr = 0;
  unsigned char first = 0;
  unsigned char lastOr = 0;
  unsigned char last = 0;

  Needle() = default;
  explicit Needle(std::string_view keyword) : text(keyword) {
    if (keyword.empty()) return;
    auto prepare = [](char c, unsigned char& orMask, unsigned char& value) {
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      orMask = letter ? 0x20 : 0;
      value = Folded(c);
    };
    prepare(keyword.front(), firstOr, first);
    prepare(keyword.back(), lastOr, last);
  }

  bool StandsAt(const char* at) const {
    for (size_t k = 0; k < text.size(); ++k) {
      if (Folded(at[k]) != Folded(text[k])) return false;
    }
    return true;
  }

  // Whether the keyword occurs anywhere in `haystack`.
  bool OccursIn(std::string_view haystack) const {
    const size_t length = text.size();
    if (length == 0 || haystack.size() < length) return false;
    const char* s = haystack.data();
    const size_t lastStart = haystack.size() - length;
    size_t p = 0;
#if defined(__SSE2__)
    // Sixteen start positions at a time: candidates have the keyword's first
    // and last byte in place; only those are compared in full.
    const __m128i firstOrs = _mm_set1_epi8(static_cast<char>(firstOr));
    const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
    const __m128i lastOrs = _mm_set1_epi8(static_cast<char>(lastOr));
    const __m128i lasts = _mm_set1_epi8(static_cast<char>(last));
    for (; p + 16 <= lastStart + 1; p += 16) {
      __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
      __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + length - 1));
      __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, firstOrs), firsts),
                                   _mm_cmpeq_epi8(_mm_or_si128(tail, lastOrs), lasts));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(both));
      while (mask != 0) {
        if (StandsAt(s + p + static_cast<size_t>(__builtin_ctz(mask)))) return true;
        mask &= mask - 1;
      }
    }
#endif
    for (; p <= lastStart; ++p) {
      if ((static_cast<unsigned char>(s[p]) | firstOr) == first && StandsAt(s + p)) return true;
    }
    return false;
  }
};

// The quick rejection of a keyword search: a line can only match when every
// keyword occurs somewhere in the bytes of its searched fields (each field's
// text lies within them), so most lines are turned away without the
// consuming scan of MatchRecord, which alone decides the rest.
class KeywordPrefilter {
 public:
  KeywordPrefilter(const KeywordList& keywords, int count, const RecordLayout& layout, int field) {
    for (int j = 0; j < count && j < kMaxKeywords; ++j) {
      needles_[static_cast<size_t>(needleCount_++)] = Needle(keywords[static_cast<size_t>(j)]);
    }
    // Longer keywords are rarer: they turn lines away sooner.
    for (int j = 1; j < needleCount_; ++j) {
      for (int k = j; k > 0 && needles_[static_cast<size_t>(k - 1)].text.size() <
                                   needles_[static_cast<size_t>(k)].text.size();
           --k) {
        std::swap(needles_[static_cast<size_t>(k - 1)], needles_[static_cast<size_t>(k)]);
      }
    }
    int first = field >= 0 ? field : 0;
    int last = field >= 0 ? field : layout.TimeStampField();
    if (first < layout.fieldCount && first <= last) {
      from_ = static_cast<size_t>(layout.offset[first]);
      to_ = static_cast<size_t>(layout.offset[last]) + static_cast<size_t>(layout.width[last]);
    }
  }

  // An empty keyword is never found, so a list holding one matches nothing.
  bool NothingMatches() const {
    for (int j = 0; j < needleCount_; ++j) {
      if (needles_[static_cast<size_t>(j)].text.empty()) return true;
    }
    return needleCount_ == 0 || from_ >= to_;
  }

  bool MayMatch(std::string_view line) const {
    if (from_ >= line.size()) return false;
    std::string_view searched = line.substr(from_, to_ - from_);
    for (int j = 0; j < needleCount_; ++j) {
      if (!needles_[static_cast<size_t>(j)].OccursIn(searched)) return false;
    }
    return true;
  }

 private:
  std::array<Needle, kMaxKeywords> needles_{};
  int needleCount_ = 0;
  size_t from_ = 0;
  size_t to_ = 0;
};

// The quick rejection of a name lookup: the squeezed name begins with the
// field's first byte that is not a space, so unless that byte is the name's
// first (ignoring letter case) the line cannot match.
bool NameMayMatch(std::string_view line, const RecordLayout& layout, std::string_view name) {
  if (name.empty()) return true;
  std::string_view stored = FieldOf(line, layout, 0);
  size_t i = 0;
  while (i < stored.size() && stored[i] == ' ') ++i;
  return i < stored.size() && Folded(stored[i]) == Folded(name[0]);
}

}  // namespace

CollectResult CollectMatches(const RecordFile& file, const Settings& settings, RequestMode mode,
                             std::string_view text, int field, MatchList& list) {
  if (field == 0 && text.empty()) return CollectResult::NameRequired;
  if (text.empty()) {
    list.listAll = true;
    return CollectResult::Done;
  }
  const RecordLayout& layout = file.Layout();
  const int count = ParseKeywords(text, field == 0, mode, list.keywords);
  // maxMatches limits what a keyword search shows; a name lookup sees every
  // entry of the name, or it could act on one of several or number a name
  // that is taken.
  const int64_t most = count >= 0 ? settings.maxMatches : INT64_MAX;
  const KeywordPrefilter prefilter(list.keywords, count, layout, field);
  // A keyword search whose keywords can match no line needs no scan.
  if (count >= 0 && prefilter.NothingMatches()) return CollectResult::Done;
  const std::string_view name = list.keywords[0];
  std::string scratch;
  // Line i is the line that starts at i * (W + 2): a stray line end inside
  // a damaged line never shifts which line a number names.
  file.VisitLinesByOffset(1, [&](int64_t i, std::string_view line) {
    if (static_cast<int64_t>(list.matches.size()) >= most) return false;
    if (!LineIsLive(line)) return true;
    if (count > 0 ? !prefilter.MayMatch(line) : !NameMayMatch(line, layout, name)) return true;
    if (MatchRecord(line, layout, list.keywords, count, field, scratch)) {
      list.matches.push_back(static_cast<int32_t>(i));
    }
    return true;
  });
  return CollectResult::Done;
}

void CollectAllLive(const RecordFile& file, MatchList& list) { file.AppendLiveLines(list.matches); }

}  // namespace webdir
