#include "html/row.h"

#include "text/text.h"

namespace webdir {

std::string EncodeQueryValue(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(name.size());
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
      encoded.push_back('+');
    } else if (c == '%' || c == '&' || c == '+' || c == '#' || byte < 0x20 || byte >= 0x7F) {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    } else {
      encoded.push_back(c);
    }
  }
  return encoded;
}

namespace {

void ShowCell(Page& page, const EntryRecord& record, int field) {
  const std::string& name = page.settings.fieldNames[static_cast<size_t>(field)];
  std::string value = EscapeHtml(DecodeLineBreaks(record.GetField(page.layout, field)));
  if (EqualsNoCase(name, "email") || EqualsNoCase(name, "e-mail")) {
    page << "<a href=\"mailto:" << value << "\">" << value << "</a></td>\n";
  } else if (EqualsNoCase(name, "web site") || EqualsNoCase(name, "homepage")) {
    page << "<a href=\"http://" << value << "\">http://" << value << "</a></td>\n";
  } else if (EqualsNoCase(name, "time stamp")) {
    page << "Last Modified on: " << value << "</td>\n";
  } else {
    page << "<b>" << name << ":</b>" << value << "</td>\n";
  }
}

void ShowProfileForm(Page& page, std::string_view name) {
  const Settings& s = page.settings;
  page << "<form method=\"POST\" action=\"" << s.scriptUrl << "\" style=\"display:inline\">"
       << "<input type=\"hidden\" name=\"keyword\" value=\"";
  page.Escaped(name) << "\"><input type=\"hidden\" name=\"password\" value=\"";
  page.Escaped(s.searchPassword) << "\"><input type=\"hidden\" name=\"act\" value=\"profile\">"
                                 << "<input type=\"submit\" value=\"";
  page.Escaped(name) << "\"></form>\n";
}

void ShowProfileLink(Page& page, std::string_view name) {
  page << "<a href=\"" << page.settings.scriptUrl << "?keyword=";
  page.Escaped(EncodeQueryValue(name)) << "&act=profile\">";
  page.Escaped(name) << "</a>\n";
}

}  // namespace

void ShowAsRow(Page& page, const EntryRecord& record, RequestMode mode) {
  const Settings& s = page.settings;
  int fields = 0;
  while (fields < kMaxFields && s.tableFields[static_cast<size_t>(fields)] != 0) ++fields;
  if (fields == 0) return;

  std::string_view name = record.GetField(page.layout, s.tableFields[0] - 1);
  page << "<tr>\n<td rowspan=\"" << static_cast<int>(s.tableColspans[0])
       << "\"><p align=\"center\">";
  if (s.Has(SearchPasswordSet) && mode == RequestMode::Search) {
    ShowProfileForm(page, name);
  } else {
    ShowProfileLink(page, name);
  }

  int j = 1;
  for (int i = 1; i < fields && j < kMaxFields;) {
    int span = s.tableColspans[static_cast<size_t>(j++)];
    if (span == 0) {
      page << "</tr>\n";
      continue;
    }
    page << "<td colspan=\"" << span << "\">";
    ShowCell(page, record, s.tableFields[static_cast<size_t>(i)] - 1);
    ++i;
  }
}

}  // namespace webdir
