// The rules of a new entry, for both doors: the program's add (the items
// of its add form) and webdir-admin import (the cells of a CSV file). Which
// fields must hold text, how each text is cleaned and cut to its slot (see
// StoredFieldText), the name numbered among the live names (see
// FindNameFamily), the password the entry keeps and its time stamp. A door
// turns the items or cells into pairs, asks PrepareAdd, and writes the line
// or reports the verdict in its own words.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/types.h"
#include "lookup/entry_names.h"
#include "store/record.h"
#include "store/record_file.h"

namespace webdir {

// Where the values of a new entry come from, which decides what a required
// field must hold. A form's item counts as it was sent: a required field up
// to the time stamp must not be sent empty. A file's cell counts as it will
// be stored: the name and every required field but the time stamp (which a
// file may leave to the clock) must keep some text once cleaned and cut.
enum class EntrySource { Form, File };

// Whether field `field` must hold text in an entry from `source`.
bool IsRequiredField(const Settings& settings, int field, EntrySource source);

// The required fields of `pairs` (field i at pairs[i]) that hold no text,
// in field order. With `blankAddressesKept`, an e-mail field whose address
// pages hide (email-display) may come blank from a form: the write fills it
// from the stored entry or the deleted copy, and checks it then.
std::vector<int> EmptyRequiredFields(const Settings& settings, const RecordLayout& layout,
                                     const FormPairs& pairs, EntrySource source,
                                     bool blankAddressesKept = false);

struct NewEntry {
  // Field i's item at pairs[i]: its name as sent (an item named as a web
  // address loses a typed "http://") and its value, held to the field's
  // width as the program's intake holds a form item.
  const FormPairs& pairs;
  EntrySource source = EntrySource::Form;
  // The text the entry's password slot is to hold.
  std::string password;
  // With passwords on and no password typed (the password's pair empty),
  // an entry added back from the page that showed it deleted keeps the
  // password of its deleted copy, found in this file; none: not looked for.
  const RecordFile* deletedCopies = nullptr;
  // A time stamp to store as it is (a file's column); none: `now`.
  std::optional<std::string> timeStamp;
};

enum class AddVerdict {
  Ready,
  FieldRequired,  // a required field holds no text (see EmptyRequiredFields)
  NameRequired,   // the name, as stored, is empty
};

struct PreparedAdd {
  AddVerdict verdict = AddVerdict::Ready;
  std::vector<int> emptyFields;  // with FieldRequired
  std::string storedName;        // the name as given, as it is stored
  std::string name;              // the name the entry is stored under
  EntryRecord record;            // the new line, when Ready
};

// The line `entry` becomes among the live names `names`, stamped with `now`
// unless it brings its own stamp. `namesakes`, when given, receives the
// live entries the name was numbered among, in file order.
PreparedAdd PrepareAdd(const Settings& settings, const RecordLayout& layout, const NewEntry& entry,
                       const EntryNames& names, const std::tm& now,
                       std::vector<int32_t>* namesakes = nullptr);

}  // namespace webdir
