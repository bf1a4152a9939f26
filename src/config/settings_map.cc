#include "config/settings_map.h"

#include <algorithm>

#include "config/settings.h"
#include "text/text.h"

namespace webdir {
namespace {

// The file's lines as the parser's line buffer hands them out, each with
// the number of the file line it stands on.
class NumberedLines {
 public:
  explicit NumberedLines(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }

  // The next piece, through its LF when one falls within it; false at the
  // end of the file.
  bool Next(std::string_view& piece, SettingsLine& line) {
    line = SettingsLine{};
    if (AtEnd()) return false;
    const size_t length = SettingsPieceLength(text_, pos_);
    piece = text_.substr(pos_, length);
    line.number = lineNumber_;
    line.continuation = pos_ > 0 && text_[pos_ - 1] != '\n';
    pos_ += length;
    const bool endsLine = piece.back() == '\n';
    line.cut = !endsLine && !AtEnd();
    std::string_view shown = UpToNul(piece);
    if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
    line.text = std::string(shown);
    if (endsLine) ++lineNumber_;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int lineNumber_ = 1;
};

// The value of the next line as the parser reads it.
SettingValue ReadValue(NumberedLines& lines, int section, int place) {
  SettingValue value;
  value.section = section;
  value.place = place;
  std::string_view piece;
  if (!lines.Next(piece, value.line)) return value;
  const std::string& text = value.line.text;
  const size_t equals = text.find('=');
  value.hasEquals = equals != std::string::npos;
  value.key = text.substr(0, equals);
  value.value = value.hasEquals ? text.substr(equals + 1) : "";
  return value;
}

}  // namespace

const SettingValue* SettingsMap::Find(int section, int place) const {
  for (const SettingValue& value : values) {
    if (value.section == section && value.place == place) return &value;
  }
  return nullptr;
}

const SettingsHeader* SettingsMap::Header(int section) const {
  for (const SettingsHeader& header : headers) {
    if (header.section == section) return &header;
  }
  return nullptr;
}

SettingsMap MapSettings(std::string_view fileBytes) {
  SettingsMap map;
  map.byteOrderMark = fileBytes.substr(0, 3) == "\xEF\xBB\xBF";
  std::string storage;
  NumberedLines lines(SettingsText(fileBytes, storage));
  int section = 0;
  int fieldCount = 0;
  std::string_view piece;
  SettingsLine line;
  while (lines.Next(piece, line)) {
    if (piece.empty() || piece[0] != '[') continue;
    ++section;
    map.headers.push_back({section, line});
    auto read = [&](int place) -> const SettingValue& {
      map.values.push_back(ReadValue(lines, section, place));
      return map.values.back();
    };
    switch (section) {
      case 1:
        for (int place = 0; place < 3; ++place) read(place);
        break;
      case 2:
        read(0);
        break;
      case 3: {
        const std::string& on = read(0).value;
        if (on.empty() || on[0] != '1') break;
        for (int place = 1; place < 7; ++place) read(place);
        break;
      }
      case 4:
        fieldCount = ParseInt(read(0).value);
        for (int place = 1; place < 4; ++place) read(place);
        break;
      case 5:
        for (int place = 0; place < 2; ++place) read(place);
        break;
      case 7:
        for (int place = 0; place < 2; ++place) read(place);
        break;
      case 8: {
        const int inputs = std::clamp(fieldCount, 0, kMaxFields);
        for (int place = 0; place < 5 + inputs; ++place) read(place);
        break;
      }
      default:
        break;  // the 6th section and those after the 8th are not read
    }
  }
  return map;
}

}  // namespace webdir
