#include "app/dispatch.h"

#include "html/messages.h"

namespace webdir {
namespace {

// The form that sends it (its action word is the row's name), mode, writes,
// refusal for an empty required field, body.
constexpr ActionSpec kActions[] = {
    {FormId::Search, RequestMode::Search, false, "", SearchEntries},
    {FormId::ListAll, RequestMode::Search, false, "", DisplayEntries},
    {FormId::Profile, RequestMode::Profile, false, "", ShowProfile},
    {FormId::AddEntry, RequestMode::Add, true, kAddIncomplete, AddEntry},
    {FormId::ChangeEntry, RequestMode::Change, true, kChangeIncomplete, ChangeEntry},
    {FormId::Delete, RequestMode::Delete, true, "", DeleteEntry},
};

}  // namespace

const ActionSpec* FindAction(std::string_view name) {
  for (const ActionSpec& action : kActions) {
    if (ActionWord(action.form) == name) return &action;
  }
  return nullptr;
}

}  // namespace webdir
