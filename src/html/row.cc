#include "html/row.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/text.h"

namespace webdir {

namespace {

// How a byte is written where a row puts a text.
enum ByteKind : unsigned char { kAsIs, kAmp, kLt, kGt, kQuot, kBreak, kPlus, kPercent };
using ByteKinds = std::array<unsigned char, 256>;

// EscapeHtml: & < > " become their references.
constexpr ByteKinds EscapeKinds() {
  ByteKinds kinds{};
  kinds['&'] = kAmp;
  kinds['<'] = kLt;
  kinds['>'] = kGt;
  kinds['"'] = kQuot;
  return kinds;
}

// A cell's value: DecodeLineBreaks, then EscapeHtml (the LF that the line
// break mark becomes needs no reference).
constexpr ByteKinds CellKinds() {
  ByteKinds kinds = EscapeKinds();
  kinds[static_cast<unsigned char>(kLineBreakMark)] = kBreak;
  return kinds;
}

// EncodeQueryValue; with `escape`, then EscapeHtml too (the encoding leaves
// no '&', so only < > " can still need their references).
constexpr ByteKinds QueryKinds(bool escape) {
  ByteKinds kinds{};
  if (escape) kinds = EscapeKinds();
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte >= 0x7F || byte == '%' || byte == '&' || byte == '+' || byte == '#') {
      kinds[static_cast<size_t>(byte)] = kPercent;
    }
  }
  kinds[' '] = kPlus;
  return kinds;
}

constexpr ByteKinds kEscapeKinds = EscapeKinds();
constexpr ByteKinds kCellKinds = CellKinds();
constexpr ByteKinds kLinkKinds = QueryKinds(true);
constexpr ByteKinds kQueryKinds = QueryKinds(false);

// The most bytes one byte of text can become (a "&quot;").
constexpr size_t kMostPerByte = 6;

char* Put(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may hold no pointer at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes `text` at `out` as `kinds` says; returns the end. There must be
// room for kMostPerByte bytes per byte of text.
char* Write(char* out, std::string_view text, const ByteKinds& kinds) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char* s = text.data();
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    const unsigned char kind = kinds[byte];
    if (kind == kAsIs) continue;
    std::memcpy(out, s + run, i - run);
    out += i - run;
    run = i + 1;
    switch (kind) {
      case kAmp:
        out = Put(out, "&amp;");
        break;
      case kLt:
        out = Put(out, "&lt;");
        break;
      case kGt:
        out = Put(out, "&gt;");
        break;
      case kQuot:
        out = Put(out, "&quot;");
        break;
      case kBreak:
        *out++ = '\n';
        break;
      case kPlus:
        *out++ = '+';
        break;
      default:
        *out++ = '%';
        *out++ = kHex[byte >> 4];
        *out++ = kHex[byte & 0x0F];
        break;
    }
  }
  return Put(out, std::string_view(s + run, text.size() - run));
}

// Whether any byte of `text` is one that EscapeHtml or DecodeLineBreaks
// changes. Most lines hold none, and their fields are then copied as they
// stand.
bool NeedsWriting(std::string_view text) {
  const char* s = text.data();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i quot = _mm_set1_epi8('"');
  const __m128i mark = _mm_set1_epi8(kLineBreakMark);
  for (; i + 16 <= text.size(); i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, amp), _mm_cmpeq_epi8(block, lt)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, gt), _mm_cmpeq_epi8(block, quot)),
                     _mm_cmpeq_epi8(block, mark)));
    if (_mm_movemask_epi8(any) != 0) return true;
  }
#endif
  for (; i < text.size(); ++i) {
    if (kCellKinds[static_cast<unsigned char>(s[i])] != kAsIs) return true;
  }
  return false;
}

}  // namespace

std::string EncodeQueryValue(std::string_view name) {
  std::string encoded(name.size() * kMostPerByte, '\0');
  encoded.resize(static_cast<size_t>(Write(encoded.data(), name, kQueryKinds) - encoded.data()));
  return encoded;
}

RowPrinter::RowPrinter(const Settings& s, const RecordLayout& layout, RequestMode mode)
    : layout_(layout) {
  int fields = 0;
  while (fields < kMaxFields && s.tableFields[static_cast<size_t>(fields)] != 0) ++fields;
  if (fields == 0) return;
  empty_ = false;

  // The name cell: a link, or with a search password in a search a form.
  nameField_ = s.tableFields[0] - 1;
  head_ = "<tr>\n<td rowspan=\"" + std::to_string(static_cast<int>(s.tableColspans[0])) +
          "\"><p align=\"center\">";
  profileForm_ = s.Has(SearchPasswordSet) && mode == RequestMode::Search;
  if (profileForm_) {
    head_ += "<form method=\"POST\" action=\"" + s.scriptUrl +
             "\" style=\"display:inline\"><input type=\"hidden\" name=\"keyword\" value=\"";
    nameBetween_ = "\"><input type=\"hidden\" name=\"password\" value=\"" +
                   EscapeHtml(s.searchPassword) +
                   "\"><input type=\"hidden\" name=\"act\" value=\"profile\">"
                   "<input type=\"submit\" value=\"";
    nameAfter_ = "\"></form>\n";
  } else {
    head_ += "<a href=\"" + s.scriptUrl + "?keyword=";
    nameBetween_ = "&act=profile\">";
    nameAfter_ = "</a>\n";
  }

  // The further cells in layout order, a 0 span ending a table row.
  int j = 1;
  for (int i = 1; i < fields && j < kMaxFields;) {
    int span = s.tableColspans[static_cast<size_t>(j++)];
    Step step;
    if (span == 0) {
      step.before = "</tr>\n";
      steps_.push_back(std::move(step));
      continue;
    }
    step.field = s.tableFields[static_cast<size_t>(i)] - 1;
    const std::string& name = s.fieldNames[static_cast<size_t>(step.field)];
    step.before = "<td colspan=\"" + std::to_string(span) + "\">";
    if (EqualsNoCase(name, "email") || EqualsNoCase(name, "e-mail")) {
      step.before += "<a href=\"mailto:";
      step.between = "\">";
      step.twice = true;
      step.after = "</a></td>\n";
    } else if (EqualsNoCase(name, "web site") || EqualsNoCase(name, "homepage")) {
      step.before += "<a href=\"http://";
      step.between = "\">http://";
      step.twice = true;
      step.after = "</a></td>\n";
    } else if (EqualsNoCase(name, "time stamp")) {
      step.before += "Last Modified on: ";
      step.after = "</td>\n";
    } else {
      step.before += "<b>" + name + ":</b>";
      step.after = "</td>\n";
    }
    steps_.push_back(std::move(step));
    ++i;
  }
  fixedBytes_ = head_.size() + nameBetween_.size() + nameAfter_.size();
  for (const Step& step : steps_) {
    fixedBytes_ += step.before.size() + step.between.size() + step.after.size();
  }
}

void RowPrinter::Print(Page& page, std::string_view line) {
  if (empty_) return;
  std::string_view name = FieldOf(line, layout_, nameField_);
  // Room for the row however its texts are written: fields are never wider
  // than their slots.
  size_t room = fixedBytes_ + 2 * kMostPerByte * name.size();
  for (const Step& step : steps_) {
    if (step.field >= 0) room += (step.twice ? 2 : 1) * kMostPerByte * SlotWidth(step.field);
  }
  if (row_.size() < room) row_.resize(room);
  const bool asIs = !NeedsWriting(line);
  char* out = Put(row_.data(), head_);
  out = profileForm_ && asIs ? Put(out, name)
                             : Write(out, name, profileForm_ ? kEscapeKinds : kLinkKinds);
  out = Put(out, nameBetween_);
  out = asIs ? Put(out, name) : Write(out, name, kEscapeKinds);
  out = Put(out, nameAfter_);
  for (const Step& step : steps_) {
    out = Put(out, step.before);
    if (step.field < 0) continue;
    char* value = out;
    std::string_view text = FieldOf(line, layout_, step.field);
    out = asIs ? Put(out, text) : Write(out, text, kCellKinds);
    if (step.twice) {
      const size_t length = static_cast<size_t>(out - value);
      out = Put(out, step.between);
      std::memcpy(out, value, length);
      out += length;
    }
    out = Put(out, step.after);
  }
  page << std::string_view(row_.data(), static_cast<size_t>(out - row_.data()));
}

size_t RowPrinter::SlotWidth(int field) const {
  return field >= 0 && field < layout_.fieldCount ? static_cast<size_t>(layout_.width[field]) : 0;
}

void ShowAsRow(Page& page, const EntryRecord& record, RequestMode mode) {
  RowPrinter(page.settings, page.layout, mode).Print(page, record.Text());
}

}  // namespace webdir
