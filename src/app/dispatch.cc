#include "app/dispatch.h"

namespace webdir {
namespace {

// The colours without "#" are kept on purpose: browsers read them, and
// saved pages expect these bytes.
constexpr std::string_view kAddIncomplete =
    "<h1><font color=\"0000ff\">Sorry, but you have to fill in all the required "
    "fields!</font></h1>\n";
constexpr std::string_view kChangeIncomplete =
    "<h1>Sorry, but you have to fill in all the fields indicated by '<font "
    "color=\"ff00ff\">*</font>'!</h1>\n";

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
