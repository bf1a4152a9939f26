// One entry as rows of the result table: a name cell spanning rows, with a
// way to open the entry's profile, then one cell per further table field, as
// tableFields and tableColspans lay them out. Mail, web and time-stamp
// fields get cells of their own kind: an address is a link (a web address
// without its scheme gets "http://"), an empty address is an empty cell.
// The caller prints the table around it.
//
// The profile opens by a GET link (keyword, act) - except in the results of
// a search when a search password is set: then the name cell holds a small
// POST form carrying the password, so that it never stands in a URL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "html/page.h"
#include "store/record.h"

namespace webdir {

void ShowAsRow(Page& page, const EntryRecord& record, RequestMode mode);

// The rows of many entries in one layout. What depends only on the settings
// and the mode (the cells, their kinds, spans and fixed texts) is worked out
// once; each entry is then put together in one buffer and printed in one
// piece. Prints exactly what ShowAsRow prints.
class RowPrinter {
 public:
  RowPrinter(const Settings& settings, const RecordLayout& layout, RequestMode mode);

  // The rows of one record line, as EntryRecord::Text() holds it.
  void Print(Page& page, std::string_view line);

 private:
  struct Step {
    std::string before;  // fixed text, then the value (unless field < 0)
    int field = -1;
    std::string between;  // with `twice`: fixed text, then the value again
    bool twice = false;
    std::string after;
    // Mail and web cells: the whole cell of an empty value (empty for other
    // cells), and for web cells the texts around a value with its scheme.
    std::string emptyCell;
    bool keepsScheme = false;
    std::string schemeBefore;
    std::string schemeBetween;
    // An e-mail cell whose address pages keep to themselves: empty, or
    // with contact on a link to the entry's contact form.
    bool hidden = false;
    std::string contactBefore;  // then the entry's name as a link's value
    std::string contactAfter;
  };

  const RecordLayout& layout_;
  RequestMode mode_;
  bool modern_;
  bool empty_ = true;  // no table fields: nothing is printed
  int nameField_ = 0;
  bool profileForm_ = false;
  std::string head_;         // up to the name's first print
  std::string nameBetween_;  // between the name's two prints
  std::string nameAfter_;
  std::vector<Step> steps_;
  size_t fixedBytes_ = 0;  // the fixed texts of one entry's rows
  std::vector<char> row_;

  size_t SlotWidth(int field) const;
};

}  // namespace webdir
