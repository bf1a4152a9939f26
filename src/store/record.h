// Entries in memory: the layout of a record line, EntryRecord (one line as
// bytes, without its CR LF), field access, and building a line from the form
// items with its time stamp.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "core/types.h"
#include "store/record_format.h"
#include "store/time_stamp.h"

namespace webdir {

// The current time, seconds since the epoch; passed in so that tests can
// fix it.
using Clock = std::function<std::time_t()>;

// The machine's clock (time(), which reads no time zone).
std::time_t SystemNow();

// The time of one request: read from its clock when first asked for, then
// the same for the rest of the run. Its local time is worked out only when
// asked for: most requests never need it, and it loads the time zone. A
// fixed local time stands for itself.
class RequestTime {
 public:
  explicit RequestTime(Clock clock) : clock_(std::move(clock)) {}
  RequestTime(const std::tm& fixed)
      : local_(fixed), localKnown_(true) {}  // NOLINT: a time is a time

  // Seconds since the epoch.
  std::time_t Epoch() const;
  // The local time.
  const std::tm& Get() const;

 private:
  Clock clock_;
  mutable std::time_t epoch_ = 0;
  mutable bool epochKnown_ = false;
  mutable std::tm local_{};
  mutable bool localKnown_ = false;
};

// Where each field's slot lies in a line. Derived once from the settings.
struct RecordLayout {
  int fieldCount = 0;                    // N, within 0..20
  std::array<int, kMaxFields> width{};   // slot widths
  std::array<int, kMaxFields> offset{};  // slot starts within the line
  int recordWidth = 0;                   // W

  static RecordLayout From(const Settings& settings);
  int64_t LineSize() const { return static_cast<int64_t>(recordWidth) + kLineEndSize; }
  int64_t LineOffset(int64_t line) const { return line * LineSize(); }
  int TimeStampField() const { return TimeStampSlot(fieldCount); }
  int PasswordField() const { return PasswordSlot(fieldCount); }
};

// Field i of a line: the slot's bytes up to the field end mark, or the whole
// slot (clipped at the line's end) when it has none. Empty for an empty line
// or i outside 0..N-1.
std::string_view FieldOf(std::string_view line, const RecordLayout& layout, int i);

// True unless the line starts with the deleted mark; an empty line is live.
inline bool LineIsLive(std::string_view line) { return line.empty() || line[0] != kDeletedMark; }

// One record line as bytes, without its line end. A plain value.
class EntryRecord {
 public:
  EntryRecord() = default;
  explicit EntryRecord(std::string line) : line_(std::move(line)) {}

  std::string_view GetField(const RecordLayout& layout, int i) const {
    return FieldOf(line_, layout, i);
  }
  bool IsLive() const { return LineIsLive(line_); }
  const std::string& Text() const { return line_; }

 private:
  std::string line_;
};

// Appends one slot of `width` bytes to `line`: `text` cut to width-1 bytes
// (never inside a UTF-8 character), the field end mark, then spaces;
// nothing for a width of 0 or less.
void AppendSlot(std::string& line, std::string_view text, int width);

// The text that field slot `width` stores for a form item: without a typed
// "http://" for an item named as a web address, CR and LF as the line
// break mark, no 0x01, cut to the slot (never inside a UTF-8 character).
std::string StoredFieldText(const FormPair& pair, int width);

// Replaces slot `i` of `line` with the slot AppendSlot makes of `text`; a
// line too short to hold the slot stays as it is.
void SetSlot(std::string& line, const RecordLayout& layout, int i, std::string_view text);

// A new line from the form items, by position: field i takes pairs[i].value,
// except the time stamp field, which takes the formatted `now`. An item named
// "web site" or "homepage" (any case) loses a leading "http://" (any case).
// A CR or LF left in a value is stored as the line break mark, a 0x01 is
// dropped, and a text too long for its slot is cut, so the line is always
// exactly W bytes.
EntryRecord BuildRecord(const FormPairs& pairs, const Settings& settings,
                        const RecordLayout& layout, const std::tm& now);

// The header line of a new record file: a counter of 0 in slot 0, "0" in
// every other slot and the time stamp of `now` in its slot.
std::string BuildHeaderLine(const Settings& settings, const RecordLayout& layout,
                            const std::tm& now);

}  // namespace webdir
