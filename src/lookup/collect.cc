#include "lookup/collect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "lookup/fold_case.h"
#include "store/line_reader.h"
#include "store/search_index.h"

namespace webdir {
namespace {

#if defined(__x86_64__)
// Whether the processor and the kernel let this run use AVX2, asked at the
// first keyword search of a run. Not __builtin_cpu_supports: linking it adds
// a start-up constructor that asks the processor on every run, and in a
// virtual machine each CPUID instruction traps to the hypervisor, some
// 20 us a request, most of which never search.
bool ProcessorHasAvx2() {
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned kOsXsave = 1U << 27, kAvx = 1U << 28;
    if ((ecx & (kOsXsave | kAvx)) != (kOsXsave | kAvx)) return false;
    // The kernel saves the SSE and AVX registers on a switch (XCR0 bits 1, 2).
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 0x6U) != 0x6U) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & (1U << 5)) != 0;
  }();
  return has;
}
#endif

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

// How common a byte is in the text of directory entries (names, addresses,
// English words), roughly per mille, with letters of both cases together.
int Commonness(char c) {
  // a..z, from the letter frequencies of English text.
  static constexpr std::array<int, 26> kLetters = {82, 15, 28, 43, 127, 22, 20, 61, 70,
                                                   2,  8,  40, 24, 67,  75, 19, 1,  60,
                                                   63, 91, 28, 10, 24,  2,  20, 1};
  const unsigned char folded = Folded(c);
  if (folded >= 'a' && folded <= 'z') return kLetters[folded - 'a'];
  if (c == ' ') return 180;
  if (c >= '0' && c <= '9') return 10;
  if (c == '.' || c == kFieldEndMark) return 30;
  if (c == '@' || c == '/' || c == '-' || c == ',' || c == ':') return 8;
  return 1;
}

// The keyword a keyword search looks for through whole blocks of lines: a
// line in which it does not occur is never looked at. Candidates are the
// positions where three of the keyword's bytes stand at their places (a-z
// folded): its first, its last, and the least common one between them,
// since neighbouring bytes go together ("mil" of "family" for "miller")
// while far ones hardly do. They are tested 32 (or 16) positions at a
// time; each candidate is then compared in full.
class BlockFinder {
 public:
  explicit BlockFinder(std::string_view keyword) : text_(keyword) {
    const size_t length = keyword.size();
    if (length == 0) return;
    anchors_[1].offset = length - 1;
    anchors_[2].offset = length / 2;
    for (size_t k = 1; k + 1 < length; ++k) {
      if (Commonness(keyword[k]) < Commonness(keyword[anchors_[2].offset])) {
        anchors_[2].offset = k;
      }
    }
    score_ = 1;
    for (size_t a = 0; a < anchors_.size(); ++a) {
      Anchor& anchor = anchors_[a];
      const char c = keyword[anchor.offset];
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      anchor.orMask = letter ? 0x20 : 0;
      anchor.value = Folded(c);
      // A keyword of one or two bytes has fewer than three places.
      if (a < std::min<size_t>(length, anchors_.size())) score_ *= Commonness(c);
    }
    for (size_t k = 0; k < length && k < folded_.size(); ++k) {
      const bool letter =
          (keyword[k] >= 'a' && keyword[k] <= 'z') || (keyword[k] >= 'A' && keyword[k] <= 'Z');
      folded_[k] = static_cast<char>(Folded(keyword[k]));
      caseBits_[k] = static_cast<char>(letter ? 0x20 : 0);
    }
    headMask_ = length >= 16 ? 0xFFFFU : (1U << length) - 1;
#if defined(__x86_64__)
    avx2_ = ProcessorHasAvx2();
#endif
  }

  // How common its candidates are: lower is rarer.
  int64_t Score() const { return score_; }

  // The first position from `from` on where the keyword stands wholly
  // within bytes[0, size), or `size` when there is none.
  size_t Find(const char* bytes, size_t from, size_t size) const {
    const size_t length = text_.size();
    if (length == 0 || size < length || from > size - length) return size;
#if defined(__x86_64__)
    if (avx2_) return FindWide(bytes, from, size);
#endif
    return FindNarrow(bytes, from, size);
  }

 private:
  struct Anchor {
    size_t offset = 0;
    unsigned char orMask = 0;
    unsigned char value = 0;
  };

  // Whether the keyword stands at `at`, all of it before `end`.
  bool StandsAt(const char* at, const char* end) const {
    size_t k = 0;
#if defined(__SSE2__)
    // Its first sixteen bytes at once, when sixteen can be read.
    if (end - at >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i folded =
          _mm_or_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(caseBits_.data())));
      const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
          folded, _mm_loadu_si128(reinterpret_cast<const __m128i*>(folded_.data())))));
      if ((same & headMask_) != headMask_) return false;
      k = std::min<size_t>(16, text_.size());
    }
#endif
    for (; k < text_.size(); ++k) {
      if (Folded(at[k]) != Folded(text_[k])) return false;
    }
    return true;
  }

  bool CandidateAt(const char* at) const {
    for (const Anchor& anchor : anchors_) {
      if ((static_cast<unsigned char>(at[anchor.offset]) | anchor.orMask) != anchor.value) {
        return false;
      }
    }
    return true;
  }

  // The positions after those the vector loops covered, one at a time.
  size_t FindRest(const char* bytes, size_t p, size_t size) const {
    for (const size_t lastStart = size - text_.size(); p <= lastStart; ++p) {
      if (CandidateAt(bytes + p) && StandsAt(bytes + p, bytes + size)) return p;
    }
    return size;
  }

  size_t FindNarrow(const char* bytes, size_t p, size_t size) const {
#if defined(__SSE2__)
    const size_t lastStart = size - text_.size();
    __m128i ors[3];
    __m128i values[3];
    for (size_t a = 0; a < 3; ++a) {
      ors[a] = _mm_set1_epi8(static_cast<char>(anchors_[a].orMask));
      values[a] = _mm_set1_epi8(static_cast<char>(anchors_[a].value));
    }
    for (; p + 16 <= lastStart + 1; p += 16) {
      __m128i hits = _mm_set1_epi8(-1);
      for (size_t a = 0; a < 3; ++a) {
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p + anchors_[a].offset));
        hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(b, ors[a]), values[a]));
      }
      for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
           mask &= mask - 1) {
        const size_t at = p + static_cast<size_t>(__builtin_ctz(mask));
        if (StandsAt(bytes + at, bytes + size)) return at;
      }
    }
#endif
    return FindRest(bytes, p, size);
  }

#if defined(__x86_64__)
  __attribute__((target("avx2"))) size_t FindWide(const char* bytes, size_t p, size_t size) const {
    const size_t lastStart = size - text_.size();
    const char* a0 = bytes + anchors_[0].offset;
    const char* a1 = bytes + anchors_[1].offset;
    const char* a2 = bytes + anchors_[2].offset;
    const __m256i or0 = _mm256_set1_epi8(static_cast<char>(anchors_[0].orMask));
    const __m256i or1 = _mm256_set1_epi8(static_cast<char>(anchors_[1].orMask));
    const __m256i or2 = _mm256_set1_epi8(static_cast<char>(anchors_[2].orMask));
    const __m256i v0 = _mm256_set1_epi8(static_cast<char>(anchors_[0].value));
    const __m256i v1 = _mm256_set1_epi8(static_cast<char>(anchors_[1].value));
    const __m256i v2 = _mm256_set1_epi8(static_cast<char>(anchors_[2].value));
    // Sixty-four positions a round while none is a candidate; then the
    // candidates of the round, one by one.
    for (; p + 64 <= lastStart + 1; p += 64) {
      const __m256i low = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_cmpeq_epi8(
                  _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a0 + p)),
                                  or0),
                  v0),
              _mm256_cmpeq_epi8(
                  _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a1 + p)),
                                  or1),
                  v1)),
          _mm256_cmpeq_epi8(
              _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a2 + p)), or2),
              v2));
      const __m256i high = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_cmpeq_epi8(
                  _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a0 + p + 32)),
                                  or0),
                  v0),
              _mm256_cmpeq_epi8(
                  _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a1 + p + 32)),
                                  or1),
                  v1)),
          _mm256_cmpeq_epi8(
              _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a2 + p + 32)),
                              or2),
              v2));
      const __m256i any = _mm256_or_si256(low, high);
      if (_mm256_testz_si256(any, any) != 0) continue;
      uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                      static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high)))
                          << 32;
      for (; mask != 0; mask &= mask - 1) {
        const size_t at = p + static_cast<size_t>(__builtin_ctzll(mask));
        if (StandsAt(bytes + at, bytes + size)) return at;
      }
    }
    return FindRest(bytes, p, size);
  }
#endif

  std::string_view text_;
  // The bytes looked for: the first, the last and the least common between.
  std::array<Anchor, 3> anchors_{};
  // The keyword's first sixteen bytes folded, and the bit that folds each.
  std::array<char, 16> folded_{};
  std::array<char, 16> caseBits_{};
  unsigned headMask_ = 0;
  int64_t score_ = 0;
  bool avx2_ = false;
};

// The quick rejection of a keyword search: a line can only match when every
// needle occurs somewhere in the bytes of its searched fields (each field's
// text lies within them), so most lines are turned away without the
// consuming scan of MatchRecord, which alone decides the rest. The needles
// are the keywords themselves, or under Unicode folding the runs of them
// that stand in the lines as they are (see PlainRun).
class KeywordPrefilter {
 public:
  KeywordPrefilter(const std::array<std::string_view, kMaxKeywords>& needles, int count,
                   const RecordLayout& layout, int field) {
    for (int j = 0; j < count && j < kMaxKeywords; ++j) {
      needles_[static_cast<size_t>(needleCount_++)] = Needle(needles[static_cast<size_t>(j)]);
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

  // Whether the searched fields hold no byte at all.
  bool SearchesNothing() const { return from_ >= to_; }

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

// The first position from `from` on of a byte of 0x80 or above in
// bytes[0, size), or `size` when there is none.
size_t FindNonAscii(const char* bytes, size_t from, size_t size) {
  size_t p = from;
#if defined(__SSE2__)
  for (; p + 16 <= size; p += 16) {
    const auto high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p))));
    if (high != 0) return p + static_cast<size_t>(__builtin_ctz(high));
  }
#endif
  for (; p < size; ++p) {
    if (static_cast<unsigned char>(bytes[p]) >= 0x80) return p;
  }
  return size;
}

// The longest run of a folded keyword that stands in the unfolded lines as
// the same bytes (ASCII letters in either case): only lines that hold it can
// hold the keyword. Empty when every byte may stand for another code point.
std::string_view PlainRun(std::string_view folded) {
  std::string_view longest;
  size_t start = 0;
  for (size_t k = 0; k <= folded.size(); ++k) {
    if (k < folded.size() && !FoldedByteHasOtherSources(static_cast<unsigned char>(folded[k]))) {
      continue;
    }
    if (k - start > longest.size()) longest = folded.substr(start, k - start);
    start = k + 1;
  }
  return longest;
}

// The quick rejection of a name lookup: the squeezed name begins with the
// field's first byte that is not a space, so unless that byte is the name's
// first (ignoring letter case) the line cannot match. With
// `nonAsciiMayLead` (a folded name whose first byte may come from a code
// point beyond ASCII), a stored first byte of 0x80 or above may match too.
bool NameMayMatch(std::string_view line, const RecordLayout& layout, std::string_view name,
                  bool nonAsciiMayLead) {
  if (name.empty()) return true;
  std::string_view stored = FieldOf(line, layout, 0);
  size_t i = 0;
  while (i < stored.size() && stored[i] == ' ') ++i;
  return i < stored.size() && (Folded(stored[i]) == Folded(name[0]) ||
                               (nonAsciiMayLead && static_cast<unsigned char>(stored[i]) >= 0x80));
}

// The candidate lines the search index gives for a keyword search (every
// keyword of kIndexedKeywordBytes or more) or a name lookup, ascending;
// false when there is no index, when it cannot answer this question, or
// when asking it failed (then the scan answers, and answers the same).
bool IndexCandidates(const RecordFile& file, bool unicode, const KeywordList& keywords, int count,
                     std::vector<int32_t>* lines) {
  SearchIndex* index = file.Index();
  // Folded keywords can stand for bytes the index maps apart.
  if (index == nullptr || unicode || count == 0) return false;
  if (count > 0) {
    std::array<std::string_view, kMaxKeywords> asked{};
    for (int j = 0; j < count; ++j) {
      asked[static_cast<size_t>(j)] = keywords[static_cast<size_t>(j)];
      if (asked[static_cast<size_t>(j)].size() < kIndexedKeywordBytes) return false;
    }
    return index->KeywordCandidates(std::span(asked.data(), static_cast<size_t>(count)), lines)
        .ok();
  }
  const bool family = count == kAddNameLookup;
  if (!SearchIndex::CanAskName(keywords[0])) return false;
  return index->NameCandidates(keywords[0], family, lines).ok();
}

// Keeps the first read that ended a scan of `list` early.
void KeepFirstFailure(MatchList& list, Status read) {
  if (list.read.ok()) list.read = std::move(read);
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
  const bool unicode = settings.options.foldCase == FoldCase::Unicode;
  const int count = ParseKeywords(text, field == 0, mode, list.keywords);
  if (unicode) FoldKeywords(list.keywords, count);
  // What the scan looks for in the lines as they are: the keywords, or the
  // plain runs of the folded ones (a keyword without one has no needle).
  std::array<std::string_view, kMaxKeywords> needles{};
  int needleCount = 0;
  bool anyEmpty = false;
  for (int j = 0; j < count; ++j) {
    const std::string_view keyword = list.keywords[static_cast<size_t>(j)];
    anyEmpty = anyEmpty || keyword.empty();
    const std::string_view needle = unicode ? PlainRun(keyword) : keyword;
    if (!unicode || !needle.empty()) needles[static_cast<size_t>(needleCount++)] = needle;
  }
  const KeywordPrefilter prefilter(needles, needleCount, layout, field);
  // A keyword search whose keywords can match no line needs no scan: an
  // empty keyword is never found.
  if (count >= 0 && (count == 0 || anyEmpty || prefilter.SearchesNothing())) {
    return CollectResult::Done;
  }
  const auto lineSize = static_cast<size_t>(layout.LineSize());
  std::string scratch;
  std::string folded;
  const auto matches = [&](std::string_view line) {
    return unicode ? MatchRecordFolded(line, layout, list.keywords, count, field, scratch, folded)
                   : MatchRecord(line, layout, list.keywords, count, field, scratch);
  };
  std::vector<int32_t> candidates;
  if (IndexCandidates(file, unicode, list.keywords, count, &candidates)) {
    // The same test as the scan's, on the lines the index names: a line the
    // index names wrongly is turned away here.
    const int64_t most = count > 0 ? settings.maxMatches : INT64_MAX;
    if (static_cast<int64_t>(list.matches.size()) >= most) return CollectResult::Done;
    std::erase_if(candidates, [&](int32_t i) { return i < 1 || i >= file.LineCount(); });
    LineReader reader(file, candidates);
    for (const int32_t i : candidates) {
      const std::string_view line = reader.Line(i);
      if (LineIsLive(line) && matches(line)) {
        list.matches.push_back(i);
        if (static_cast<int64_t>(list.matches.size()) >= most) break;
      }
    }
    KeepFirstFailure(list, reader.status());
    return CollectResult::Done;
  }
  if (count > 0) {
    // maxMatches limits what a keyword search shows; a name lookup (below)
    // sees every entry of the name, or it could act on one of several or
    // number a name that is taken.
    const int64_t most = settings.maxMatches;
    if (static_cast<int64_t>(list.matches.size()) >= most) return CollectResult::Done;
    // The lines a finder points into: each line is tried once, at the first
    // position found in it.
    const auto scanLinesAt = [&](const auto& find) {
      KeepFirstFailure(
          list, file.VisitLineBlocks(1, [&](int64_t blockFirst, const char* bytes, size_t size) {
            for (size_t p = find(bytes, 0, size); p < size; p = find(bytes, p, size)) {
              // Line i is the line that starts at i * (W + 2): a stray line end
              // inside a damaged line never shifts which line a number names.
              const size_t k = p / lineSize;
              const size_t start = k * lineSize;
              const std::string_view line =
                  LineText(bytes + start, static_cast<int64_t>(size - start), layout);
              if (LineIsLive(line) && prefilter.MayMatch(line) && matches(line)) {
                list.matches.push_back(static_cast<int32_t>(blockFirst + static_cast<int64_t>(k)));
                if (static_cast<int64_t>(list.matches.size()) >= most) return false;
              }
              p = start + lineSize;
            }
            return true;
          }));
    };
    if (needleCount > 0) {
      // Only lines in which the needle of the rarest candidates occurs can
      // match: the scan looks for it through whole blocks of lines, and only
      // the lines where it stands go through the prefilter and the matcher.
      const BlockFinder* lead = nullptr;
      std::array<std::optional<BlockFinder>, kMaxKeywords> finders;
      for (int j = 0; j < needleCount; ++j) {
        finders[static_cast<size_t>(j)].emplace(needles[static_cast<size_t>(j)]);
        if (lead == nullptr || finders[static_cast<size_t>(j)]->Score() < lead->Score()) {
          lead = &*finders[static_cast<size_t>(j)];
        }
      }
      scanLinesAt([lead](const char* bytes, size_t from, size_t size) {
        return lead->Find(bytes, from, size);
      });
    } else if (std::any_of(list.keywords.begin(), list.keywords.begin() + count,
                           [](const std::string& keyword) { return !IsAscii(keyword); })) {
      // A folded keyword beyond ASCII stands only in a line with a byte of
      // 0x80 or above: those lines alone are folded and searched.
      scanLinesAt(FindNonAscii);
    } else {
      // Folded keywords of 'k' and 's' alone (which the Kelvin sign and the
      // long s fold to): every line is searched.
      scanLinesAt([lineSize](const char* /*bytes*/, size_t from, size_t size) {
        return from < size ? from - from % lineSize : size;
      });
    }
    return CollectResult::Done;
  }
  const std::string_view name = list.keywords[0];
  // Most lines are turned away by their first byte alone: a deleted line,
  // or a name whose first byte is another (a name that starts with a space
  // or a line that is cut short goes the whole way). Under Unicode folding
  // a stored first byte of 0x80 or above may also stand for the name's
  // first code point, unless that is an ASCII one no other folds to.
  const unsigned char lead = name.empty() ? 0 : Folded(name[0]);
  const bool nonAsciiMayLead = unicode && FoldedByteHasOtherSources(lead);
  KeepFirstFailure(list,
                   file.VisitLineBlocks(1, [&](int64_t blockFirst, const char* bytes, size_t size) {
                     int64_t i = blockFirst;
                     // One byte a line, lines apart: fetched ahead, so that the wait for
                     // memory overlaps the lines before.
                     const size_t ahead = 16 * lineSize;
                     for (size_t start = 0; start < size; start += lineSize, ++i) {
                       if (start + ahead < size) __builtin_prefetch(bytes + start + ahead);
                       const char first = bytes[start];
                       if (first == kDeletedMark) continue;
                       if (!name.empty() && first != ' ' && first != '\n' && first != '\r' &&
                           Folded(first) != lead &&
                           !(nonAsciiMayLead && static_cast<unsigned char>(first) >= 0x80)) {
                         continue;
                       }
                       // Line i is the line that starts at i * (W + 2): a stray line end
                       // inside a damaged line never shifts which line a number names. (A
                       // live line: its first byte is not the deleted mark.)
                       const std::string_view line =
                           LineText(bytes + start, static_cast<int64_t>(size - start), layout);
                       if (!NameMayMatch(line, layout, name, nonAsciiMayLead)) continue;
                       if (matches(line)) list.matches.push_back(static_cast<int32_t>(i));
                     }
                     return true;
                   }));
  return CollectResult::Done;
}

void CollectAllLive(const RecordFile& file, MatchList& list) {
  KeepFirstFailure(list, file.AppendLiveLines(list.matches));
}

std::optional<std::string> PasswordOfDeletedCopy(const RecordFile& file, std::string_view line) {
  std::optional<std::string> copy = DeletedCopyOf(file, line, {});
  if (!copy) return std::nullopt;
  const RecordLayout& layout = file.Layout();
  return std::string(FieldOf(*copy, layout, layout.PasswordField()));
}

std::optional<std::string> DeletedCopyOf(const RecordFile& file, std::string_view line,
                                         const std::vector<int>& ignored) {
  const RecordLayout& layout = file.Layout();
  const auto width = static_cast<size_t>(layout.recordWidth);
  if (line.size() != width || width == 0) return std::nullopt;
  // The byte ranges compared: every slot but the time stamp and the
  // password, the name's without its first byte.
  std::vector<std::pair<size_t, size_t>> ranges;
  for (int i = 0; i < layout.fieldCount; ++i) {
    if (i == layout.TimeStampField() || i == layout.PasswordField()) continue;
    if (std::find(ignored.begin(), ignored.end(), i) != ignored.end()) continue;
    const auto from = static_cast<size_t>(layout.offset[i]) + (i == kNameSlot ? 1 : 0);
    const auto to = static_cast<size_t>(layout.offset[i]) + static_cast<size_t>(layout.width[i]);
    if (from < to) ranges.emplace_back(from, to - from);
  }
  const auto lineSize = static_cast<size_t>(layout.LineSize());
  std::optional<std::string> copy;
  // A read that fails ends the search: the copy is looked for in the lines
  // before it, and an entry added back without its copy's password keeps
  // the one the form gave.
  (void)file.VisitLineBlocks(1, [&](int64_t /*blockFirst*/, const char* bytes, size_t size) {
    for (size_t start = 0; start + width <= size; start += lineSize) {
      if (bytes[start] != kDeletedMark) continue;
      const std::string_view other(bytes + start, width);
      bool same = true;
      for (const auto& [from, length] : ranges) {
        if (other.compare(from, length, line, from, length) != 0) {
          same = false;
          break;
        }
      }
      if (same) copy = std::string(other);
    }
    return true;
  });
  return copy;
}

}  // namespace webdir
