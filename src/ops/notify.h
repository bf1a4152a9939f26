// The mail that tells the directory's owner of a write (the notify
// option): what was done, the entry as stored (every field but its
// password), and for an entry that waits for approval the webdir-admin
// commands that approve or reject it. From the webmaster address of the
// settings, to the notify address; the subject names the action and the
// entry, and goes into the header encoded (text/mail_message.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "config/settings.h"
#include "ops/request.h"
#include "store/record.h"
#include "text/mail_message.h"

namespace webdir {

enum class WriteKind { Added, Pending, Changed, Deleted };

// The owner's mail about `line`; `pendingLine` numbers a pending entry's
// line (from 1) for the commands it names.
MailMessage OwnerMail(const Settings& settings, const RecordLayout& layout,
                      std::string_view settingsPath, WriteKind kind, std::string_view line,
                      int64_t pendingLine = 0);

// Leaves OwnerMail in the request's outbox when notify names an address.
void NotifyOwner(const Request& request, WriteKind kind, std::string_view line,
                 int64_t pendingLine = 0);

}  // namespace webdir
