/*
 * Turns record lines into table rows in two stages: the constructor works the settings into fixed
 * texts and a list of steps, and Print replays them for each line with the field values put in.
 * Print first makes its buffer as large as the row could get, then writes through a bare pointer
 * that checks no bounds, so a text added to the writing must be added to the room as well.
 */
#include "html/row.h"

#include <array>
#include <cstring>

#include "config/field_kinds.h"
#include "html/byte_writer.h"
#include "html/escape.h"
#include "html/modern.h"
#include "html/shown_entry.h"
#include "text/text.h"

namespace webdir {

// The settings are read here and copied into texts, so later changes to them do not show; the
// layout is kept by reference and must outlive the printer.
RowPrinter::RowPrinter(const Settings& s, const RecordLayout& layout, RequestMode mode)
    : layout_(layout), mode_(mode), modern_(Page::IsModern(s)) {
  if (modern_) return;  // the modern rows are drawn by html/modern.h
  // Entries of tableFields are field numbers plus one, and the first 0 ends the list: {1, 3, 0, 5}
  // gives two fields, and the 5 is not reached.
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
  // The two indexes move apart: a 0 span uses up a span but no field. Fields {1, 2, 3} with spans
  // {2, 1, 0, 1} give a name cell over two rows, a cell for field index 1, a row end, then a cell
  // for field index 2.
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
    const FieldKind kind = KindOfFieldName(name);
    if (kind == FieldKind::Mail || kind == FieldKind::Web) {
      // An empty address is no link; a web address with its scheme is
      // linked as it stands.
      step.emptyCell = step.before + "</td>\n";
      step.keepsScheme = kind == FieldKind::Web;
      step.schemeBefore = step.before + "<a href=\"";
      step.schemeBetween = "\">";
    }
    if (AddressHidden(s, step.field)) {
      step.hidden = true;
      if (s.options.emailDisplay == EmailDisplay::Contact) {
        step.contactBefore = step.before + "<a href=\"" + s.scriptUrl + "?keyword=";
        step.contactAfter = "&act=contact\">Send a message</a></td>\n";
      }
    } else if (kind == FieldKind::Mail) {
      step.before += "<a href=\"mailto:";
      step.between = "\">";
      step.twice = true;
      step.after = "</a></td>\n";
    } else if (kind == FieldKind::Web) {
      step.before += "<a href=\"http://";
      step.between = "\">http://";
      step.twice = true;
      step.after = "</a></td>\n";
    } else if (kind == FieldKind::TimeStamp) {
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
  // Tested ahead of empty_, which the constructor leaves true for a modern page.
  if (modern_) return modern::Row(page, line, mode_);
  if (empty_) return;
  std::string_view name = FieldOf(line, layout_, nameField_);
  // Room for the row however its texts are written: fields are never wider
  // than their slots.
  size_t room = fixedBytes_ + 2 * kMostPerByte * name.size();
  for (const Step& step : steps_) {
    if (step.field >= 0) room += (step.twice ? 2 : 1) * kMostPerByte * SlotWidth(step.field);
    if (step.hidden) {
      room += step.contactBefore.size() + step.contactAfter.size() +
              kMostPerByte * SlotWidth(kNameSlot);
    }
  }
  // The buffer grows but does not shrink, so bytes of a longer earlier row may remain; the view
  // printed at the end stops at `out`.
  if (row_.size() < room) row_.resize(room);
  const bool asIs = !NeedsCellWriting(line);
  char* out = PutBytes(row_.data(), head_);
  // asIs answers for cell and form texts, not for a link's query, so the name in a GET link goes
  // through WriteBytes even when the rest of the line is copied.
  out = profileForm_ && asIs ? PutBytes(out, name)
                             : WriteBytes(out, name, profileForm_ ? kEscapeKinds : kLinkKinds);
  out = PutBytes(out, nameBetween_);
  out = asIs ? PutBytes(out, name) : WriteBytes(out, name, kEscapeKinds);
  out = PutBytes(out, nameAfter_);
  for (const Step& step : steps_) {
    if (step.field < 0) {
      out = PutBytes(out, step.before);
      continue;
    }
    std::string_view text = FieldOf(line, layout_, step.field);
    const std::string* before = &step.before;
    const std::string* between = &step.between;
    if (step.hidden) {
      // The address is tested here but not printed: an entry without one gets an empty cell and no
      // contact link.
      if (step.contactBefore.empty() || text.empty()) {
        out = PutBytes(out, step.emptyCell);
      } else {
        out = PutBytes(out, step.contactBefore);
        out = WriteBytes(out, FieldOf(line, layout_, kNameSlot), kLinkKinds);
        out = PutBytes(out, step.contactAfter);
      }
      continue;
    }
    // Other kinds have no emptyCell, so their label is printed even when the value is empty.
    if (!step.emptyCell.empty()) {
      if (text.empty()) {
        out = PutBytes(out, step.emptyCell);
        continue;
      }
      if (step.keepsScheme && HasWebScheme(text)) {
        before = &step.schemeBefore;
        between = &step.schemeBetween;
      }
    }
    out = PutBytes(out, *before);
    char* value = out;
    out = asIs ? PutBytes(out, text) : WriteBytes(out, text, kCellKinds);
    if (step.twice) {
      const size_t length = static_cast<size_t>(out - value);
      out = PutBytes(out, *between);
      // Repeats the bytes already written, so the value is not escaped twice.
      std::memcpy(out, value, length);
      out += length;
    }
    out = PutBytes(out, step.after);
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
