// One entry as an editable form: fields laid side by side in rows no wider
// than formLineWidth, right-aligned labels with required marks, each field
// by its input kind, the time stamp on a line of its own, the password box,
// and the action (add in mode Add, newinfo otherwise). The form posts the
// items of the entry form's schema (html/form_schema.h) in their order:
// fields 0..N-2, then the password (when passwords are on), then "act".
// The delete confirmation for `deleteName` and the search form follow.
#pragma once

#include <string_view>

#include "core/types.h"
#include "html/page.h"
#include "store/record.h"

namespace webdir {

// Where the entry a form is filled with comes from: the record file, or
// the items the visitor just sent. An address the pages hide
// (email-display) is left out of a stored entry, but a visitor's own items
// come back as sent, so that nothing they typed is lost.
enum class FormFill { Stored, Sent };

void ShowEntryForm(Page& page, const EntryRecord& record, RequestMode mode,
                   std::string_view deleteName, FormFill fill = FormFill::Stored);

// The add form filled with a deleted entry's copy, which adds it back: the
// entry form in mode Add (the modern theme names its button for what it
// does).
void ShowUndoForm(Page& page, const EntryRecord& copy, std::string_view deleteName);

}  // namespace webdir
