#include "config/settings_map.h"

#include <algorithm>

#include "config/settings.h"
#include "text/text.h"

namespace webdir {
namespace {

// Builds the map as the parser reads the text: each line it reports, with
// the number of the file line it stands on.
class MapBuilder final : public SettingsReadObserver {
 public:
  MapBuilder(std::string_view text, SettingsMap& map) : text_(text), map_(map) {}

  void OnHeader(int section, std::string_view piece, size_t offset) override {
    map_.headers.push_back({section, LineOf(piece, offset)});
  }

  void OnOptionLine(std::string_view piece, size_t offset) override {
    OptionLine option;
    option.line = LineOf(piece, offset);
    std::string_view key;
    std::string_view value;
    if (!SplitOptionLine(option.line.text, key, value)) return;
    option.key = std::string(key);
    option.value = std::string(value);
    map_.options.push_back(std::move(option));
  }

  void OnValue(const SettingPlace& row, int field, std::string_view piece, size_t offset) override {
    SettingValue value;
    value.section = row.section;
    value.place = row.place + field;
    value.row = &row;
    value.field = field;
    if (!piece.empty()) {
      value.line = LineOf(piece, offset);
      const std::string& text = value.line.text;
      const size_t equals = text.find('=');
      value.hasEquals = equals != std::string::npos;
      value.key = text.substr(0, equals);
      value.value = value.hasEquals ? text.substr(equals + 1) : "";
    }
    map_.values.push_back(std::move(value));
  }

 private:
  // The line of the piece at `offset`. Pieces come in text order, so the
  // line breaks are counted on from the last piece.
  SettingsLine LineOf(std::string_view piece, size_t offset) {
    lineNumber_ +=
        static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_),
                                    text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    counted_ = offset;
    SettingsLine line;
    line.number = lineNumber_;
    line.continuation = offset > 0 && text_[offset - 1] != '\n';
    line.cut = piece.back() != '\n' && offset + piece.size() < text_.size();
    std::string_view shown = UpToNul(piece);
    if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
    line.text = std::string(shown);
    return line;
  }

  std::string_view text_;
  SettingsMap& map_;
  size_t counted_ = 0;  // line breaks before this offset are counted
  int lineNumber_ = 1;
};

}  // namespace

// A value the file ended before is still found, with line number 0; null means that no read was
// made for that place.
const SettingValue* SettingsMap::Find(int section, int place) const {
  for (const SettingValue& value : values) {
    if (value.section == section && value.place == place) return &value;
  }
  return nullptr;
}

const SettingValue* SettingsMap::Find(SettingId id, int field) const {
  const SettingPlace& row = PlaceOf(id);
  return Find(row.section, row.place + field);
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
  const std::string_view text = SettingsText(fileBytes, storage);
  // The values the lines hold steer the reading (the number of fields, the
  // passwords switch): a parse of its own, kept from the caller's.
  Settings read;
  MapBuilder builder(text, map);
  ReadSettingsText(text, read, &builder);
  return map;
}

}  // namespace webdir
