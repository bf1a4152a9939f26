#include "app/dispatch.h"

#include "html/messages.h"

namespace webdir {
namespace {

// The form that sends it (its action word is the row's name unless the row
// names itself), mode, writes, may answer with a document, refusal for an
// empty required field, body, and for a row an option turns on, its word and
// the option.
constexpr ActionSpec kActions[] = {
    {FormId::Search, RequestMode::Search, false, false, "", SearchEntries},
    {FormId::ListAll, RequestMode::Search, false, false, "", DisplayEntries},
    {FormId::Profile, RequestMode::Profile, false, false, "", ShowProfile},
    {FormId::AddEntry, RequestMode::Add, true, false, kAddIncomplete, AddEntry},
    {FormId::ChangeEntry, RequestMode::Change, true, false, kChangeIncomplete, ChangeEntry},
    {FormId::Delete, RequestMode::Delete, true, false, "", DeleteEntry},
    // The profile's items (name, and its password box where it has one).
    {.form = FormId::Profile,
     .mode = RequestMode::Profile,
     .writes = false,
     .mayAnswerWithDocument = true,
     .incompleteMessage = "",
     .body = ShowVcard,
     .word = kVcardActionWord,
     .enabledBy = &Options::vcard},
    // The profile's items, then the reply address and the message.
    {.form = FormId::Profile,
     .mode = RequestMode::Profile,
     .writes = false,
     .mayAnswerWithDocument = false,
     .incompleteMessage = "",
     .body = ContactEntry,
     .word = kContactActionWord,
     .enabledBy = &Options::contact},
    // The empty entry form with a fresh token, where a static main page's
    // add form would have none.
    {.form = FormId::AddEntry,
     .mode = RequestMode::Add,
     .writes = false,
     .mayAnswerWithDocument = false,
     .incompleteMessage = "",
     .body = ShowNewEntryForm,
     .word = kNewFormActionWord,
     .enabledBy = &Options::spamGuard,
     .decidesAccess = false},
};

}  // namespace

const ActionSpec* FindAction(std::string_view name, const Options& options) {
  for (const ActionSpec& action : kActions) {
    const std::string_view word = action.word.empty() ? ActionWord(action.form) : action.word;
    if (word != name) continue;
    if (action.enabledBy != nullptr && !(options.*action.enabledBy)) continue;
    return &action;
  }
  return nullptr;
}

}  // namespace webdir
