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

// name, mode, password item, writes, refusal for an empty required field, body
constexpr ActionSpec kActions[] = {
    {"search", RequestMode::Search, 4, false, "", SearchEntries},
    {"display", RequestMode::Search, 1, false, "", DisplayEntries},
    {"profile", RequestMode::Profile, 2, false, "", ShowProfile},
    {"add", RequestMode::Add, kPasswordAfterFields, true, kAddIncomplete, AddEntry},
    {"newinfo", RequestMode::Change, kPasswordAfterFields, true, kChangeIncomplete, ChangeEntry},
    {"delete", RequestMode::Delete, 2, true, "", DeleteEntry},
};

}  // namespace

const ActionSpec* FindAction(std::string_view name) {
  for (const ActionSpec& action : kActions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

}  // namespace webdir
