// The modern theme: HTML5 pages that phones and screen readers can use. The
// page functions of frame.h, forms.h, messages.h, entry_form.h and row.h
// hand a modern page to the functions here; each draws the same fragment
// as its classic namesake, in other words and markup.
//
// What every modern page holds: a doctype, <html lang> from the language
// option, a charset and a viewport meta, the site's name as the title and as
// the one <h1>, every further heading an <h2>; the built-in stylesheet inline
// (or the owner's, linked); a <label for> for every control, required fields
// marked in words and by `required`; no layout tags. Texts from the
// settings are escaped as texts from the request are.
//
// The forms walk the schemas of html/form_schema.h, as the classic forms
// do, so a modern form posts the same items with the same values in the same
// order; only their look is its own. The shared pieces (a form's start, one
// item, the submit button) are the functions below, so an item a form gains
// is added in one place for both the program's pages and the main page.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "core/types.h"
#include "html/entry_form.h"
#include "html/form_schema.h"
#include "html/messages.h"
#include "html/page.h"
#include "store/record.h"
#include "text/sink.h"

namespace webdir::modern {

// The built-in stylesheet.
std::string_view Stylesheet();

// The page's start: doctype, head, and the body up to its main part.
void PageOpening(TextSink& out, const Settings& settings);
void PageEnd(Page& page);

void NoInput(Page& page);
void MethodNotSupported(Page& page);
void TooManyItems(TextSink& out);
void ItemCut(TextSink& out, std::string_view cutText, bool secret, int limit);
void RequestTooLarge(Page& page);

void FileMessage(Page& page, int code);
void WriteFailed(Page& page);
void WriteUncertain(Page& page, bool deleting);
void SettingsRefused(Page& page, std::string_view heading, std::string_view reason);

void SearchForm(Page& page);
void NameForms(Page& page);
void NotFound(Page& page);
void DirectoryEmpty(Page& page);
void DeleteConfirm(Page& page, std::string_view name);
// A required item left empty (`label` names it), then the form again.
void Required(Page& page, std::string_view label, RequestMode mode, const FormPairs& pairs,
              const std::tm& now);
// A password that opened nothing, then the form again.
void WrongPassword(Page& page, RequestMode mode, const FormPairs& pairs, const std::tm& now);
// An entry with a required field left empty (add or change).
void Incomplete(Page& page);

// What an entry form is shown for, which names its heading and button.
enum class EntryFormUse { Edit, Undo };
void EntryForm(Page& page, const EntryRecord& record, RequestMode mode, std::string_view deleteName,
               EntryFormUse use, FormFill fill = FormFill::Stored);

void EntryAdded(Page& page);
void EntryPending(Page& page);
void EntryAddedBesideNamesakes(Page& page, std::string_view submittedName, bool several);
void NamesakesEnd(Page& page);
void ChangeNotFound(Page& page, std::string_view name);
void EntryChanged(Page& page, std::string_view name);
void EntryDeleted(Page& page);
void ProfileHeading(Page& page);
void OneResultHeading(Page& page);
void ResultsStart(Page& page, bool listAll);
void ResultsEnd(Page& page, int count);
void ResultsEnd(Page& page, const ResultsWindow& window);
void PastTheResults(Page& page, const ResultsWindow& window);

// The spam guard's and the rate limit's pages. GuardRefused prints the
// request to send again; the form it came from follows. SiteKeyFailed ends
// its page.
void GuardRefused(Page& page);
void SiteKeyFailed(Page& page);
void RateLimited(Page& page, long retryAfter);

// The contact form (its items those of html/messages.h ShowContactForm)
// and what became of a message.
void ContactForm(Page& page, std::string_view name, std::string_view reply,
                 std::string_view message);
void ContactSent(Page& page, std::string_view name);
void ContactNotSent(Page& page, std::string_view refusal);

// The start of a result table (its head row) and its end.
void TableStart(Page& page);
void TableEnd(Page& page);
// One entry as a row of the result table: an h-card and a schema.org
// Person, each cell labelled with its field for the narrow layout. The
// profile (and the vCard, when the option is on) open by links, or in the
// results of a search with a search password by small POST forms. An
// address that email-display hides is left out (cell and markup alike);
// under contact its cell opens the entry's contact form instead.
void Row(Page& page, std::string_view line, RequestMode mode);

// The pieces the forms share, for the program's pages and webdir-admin's
// main page. `formId` prefixes the ids of the form's controls. The forms
// that write carry the spam guard's items right after their start (through
// html/guard_items.h), and the entry forms show an entry as html/shown_entry.h
// decides.
std::string FormStart(std::string_view scriptUrl, std::string_view formId);
// One item: a labelled control, or the hidden action. `value`: the text a
// box shows (or the option a list chooses); `required` marks the label and
// the control.
std::string Item(const FormItem& item, const Settings& settings, std::string_view formId, int index,
                 std::string_view value, bool required);
std::string SubmitButton(std::string_view text);
// What sends `act` for the entry `name`, showing `text`: a link with the
// name in its query or, with `postForm` (a search password must go along,
// and never in an address), a small POST form whose button looks like a
// link. `itemClass` (empty, or classes each after a blank) marks the link
// or the button.
std::string EntryActionLink(const Settings& s, std::string_view name, std::string_view act,
                            std::string_view text, std::string_view itemClass, bool postForm);
// The visible label of an item (its schema label, or the field's name).
std::string LabelOf(const FormItem& item, const Settings& settings);

}  // namespace webdir::modern
