// Prints the table of the settings file's places for check-settings-page,
// which holds the manual to it; one record a line, fields separated by tabs.
//
//   settings-places            the table:
//                                section NUMBER TITLE
//                                line SECTION FIRST-LINE once|per-field KEY
//   settings-places FILE...    for every value line the program reads in
//                              each file: FILE LINE KEY-OF-THE-TABLE KEY-IN-FILE
//
// Lines are counted from 1, within the section for the table and within
// the file for a file's values (0: the file ended before the line).
#include "config/settings_places.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "config/settings_map.h"

namespace {

using namespace webdir;

void PrintTable() {
  for (const SettingsSection& section : SettingsSections()) {
    std::cout << "section\t" << section.number << "\t" << section.title << "\n";
  }
  for (const SettingPlace& row : SettingPlaces()) {
    std::cout << "line\t" << row.section << "\t" << row.place + 1 << "\t"
              << (row.repeat == Repeat::PerField ? "per-field" : "once") << "\t" << row.key << "\n";
  }
}

bool PrintKeys(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "settings-places: cannot read " << path << "\n";
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Settings settings;
  ParseSettings(bytes.str(), settings);
  for (const SettingValue& value : MapSettings(bytes.str()).values) {
    std::string key(value.row->key);
    if (value.row->repeat == Repeat::PerField) {
      key = settings.fieldNames[static_cast<size_t>(value.field)] + " " + key;
    }
    std::cout << path << "\t" << value.line.number << "\t" << key << "\t" << value.key << "\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    PrintTable();
    return 0;
  }
  bool read = true;
  for (int i = 1; i < argc; ++i) read = PrintKeys(argv[i]) && read;
  return read ? 0 : 1;
}
