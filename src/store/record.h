// Entries in memory: the layout of a record line, EntryRecord (one line as
// bytes, without its CR LF), field access, the slot format, and the header
// line of a new file. (A line built from form items: entry/stored_entry.h.)
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "core/types.h"
#include "store/record_format.h"
#include "store/time_stamp.h"

namespace webdir {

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

// The text of a line from the bytes at its offset, as a read of line i
// takes it: at most W + 2 bytes (`available` at most), up to the first LF,
// without a CR before that.
std::string_view LineText(const char* at, int64_t available, const RecordLayout& layout);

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

// Replaces slot `i` of `line` with the slot AppendSlot makes of `text`; a
// line too short to hold the slot stays as it is.
void SetSlot(std::string& line, const RecordLayout& layout, int i, std::string_view text);

// The header line of a new record file: a counter of 0 in slot 0, "0" in
// every other slot and the time stamp of `now` in its slot.
std::string BuildHeaderLine(const Settings& settings, const RecordLayout& layout,
                            const std::tm& now);

}  // namespace webdir
