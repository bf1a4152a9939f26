// The actions of the directory, one file each: search and display,
// profile, add, change (newinfo) and delete, the vCard of an entry (which
// an option turns on), and the one preamble they share.
//
// An action is a row of the dispatch table (ActionSpec): the form whose
// items it carries (whose action word names the row unless the row names
// itself, and whose schema tells which item carries the password), its
// mode, whether it writes, whether it may answer with a document instead
// of the page, the text of its refusal when a required field is empty, its
// body, and for a row an option turns on, its word and that option.
// RunAction decides access for the row and prints the refusal page, or runs
// the body with the decision, whose looked-up entries the body reuses. A
// write that fails is never reported as success: its page says nothing was
// saved.
#pragma once

#include <string_view>

#include "core/types.h"
#include "html/form_schema.h"
#include "ops/access.h"
#include "ops/request.h"

namespace webdir {

// A row of the action table, written in place, a few in all: its layout
// follows the order the rows are read in, not the least padding.
struct ActionSpec {  // NOLINT(clang-analyzer-optin.performance.Padding)
  FormId form;       // the form that sends the action
  RequestMode mode;
  bool writes;
  // The page is held until the body ends, which may answer with a document
  // in its place (the body then prints nothing).
  bool mayAnswerWithDocument;
  std::string_view incompleteMessage;
  Outcome (*body)(const Request& request, AccessDecision& decision);
  std::string_view word = {};          // the action word, when it is not the form's own
  bool Options::*enabledBy = nullptr;  // the option that turns the row on; null: always on
  bool decidesAccess = true;           // false: the body runs for anyone, asking nothing
};

// The action word of act=vcard.
inline constexpr std::string_view kVcardActionWord = "vcard";
// The action word of act=new, the empty entry form (under spam-guard).
inline constexpr std::string_view kNewFormActionWord = "new";

// The preamble, then the body.
Outcome RunAction(const ActionSpec& action, const Request& request);

// Keyword search in the field the search form names (all when none), several
// results ordered by the sort field it names.
Outcome SearchEntries(const Request& request, AccessDecision& decision);
// Every live entry, as a search that lists all.
Outcome DisplayEntries(const Request& request, AccessDecision& decision);
// One entry by its exact name.
Outcome ShowProfile(const Request& request, AccessDecision& decision);
// One entry by its exact name, as a vCard, under the access rules of a
// profile: the not-found page (HTML) unless exactly one entry bears it.
Outcome ShowVcard(const Request& request, AccessDecision& decision);
// The empty entry form, its token fresh, for a new entry.
Outcome ShowNewEntryForm(const Request& request, AccessDecision& decision);
// Appends the submitted entry, numbering its name when others bear it.
Outcome AddEntry(const Request& request, AccessDecision& decision);
// Overwrites the entry of the submitted name in place.
Outcome ChangeEntry(const Request& request, AccessDecision& decision);
// Marks the entry of the submitted name deleted and shows it for undoing.
Outcome DeleteEntry(const Request& request, AccessDecision& decision);
// The contact form of the entry of the submitted name, or with a message
// the mail to its stored address (see ops/contact.cc).
Outcome ContactEntry(const Request& request, AccessDecision& decision);

// The entries of the submitted name (item 1) for `mode`: those the access
// check looked up, else a lookup now. None when the name is empty.
std::optional<MatchList> EntriesOfSubmittedName(const Request& request, RequestMode mode,
                                                AccessDecision& decision);

}  // namespace webdir
