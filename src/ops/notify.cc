/*
 * Turns a stored entry line into a mail for the owner and queues it. The add, change and delete
 * actions call NotifyOwner once their write has succeeded; it has OwnerMail cut the line into
 * fields by the record layout and appends the result to the request's outbox. Nothing is sent
 * here.
 */
#include "ops/notify.h"

#include "text/text.h"

namespace webdir {
namespace {

std::string_view ActionText(WriteKind kind) {
  switch (kind) {
    case WriteKind::Added:
      return "added";
    case WriteKind::Pending:
      return "waiting for approval";
    case WriteKind::Changed:
      return "changed";
    case WriteKind::Deleted:
      return "deleted";
  }
  return "";
}

// A stored text as mail text: the line break mark as a line break.
std::string MailText(std::string_view stored) {
  std::string text;
  for (char c : stored) {
    if (c == kLineBreakMark) {
      // The four spaces set continued text deeper than the two-space field lines, so that it does
      // not look like another field.
      text += "\n    ";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

MailMessage OwnerMail(const Settings& settings, const RecordLayout& layout,
                      std::string_view settingsPath, WriteKind kind, std::string_view line,
                      int64_t pendingLine) {
  const std::string name(FieldOf(line, layout, kNameSlot));
  MailMessage mail;
  mail.from = settings.webmasterEmail;
  mail.to = settings.options.notify;
  mail.subject = settings.siteName + ": entry " + std::string(ActionText(kind)) + ": " + name;
  std::string& body = mail.body;
  // Pending has its own opening because its action text, which suits the subject, would not read
  // right after "An entry was".
  body =
      kind == WriteKind::Pending
          ? "A new entry waits for your approval in " + settings.siteName + ":\n\n"
          : "An entry was " + std::string(ActionText(kind)) + " in " + settings.siteName + ":\n\n";
  for (int i = 0; i < layout.fieldCount; ++i) {
    if (i == layout.PasswordField()) continue;
    body += "  " + settings.fieldNames[static_cast<size_t>(i)] + ": " +
            MailText(FieldOf(line, layout, i)) + "\n";
  }
  if (kind == WriteKind::Pending) {
    const std::string which =
        " " + std::string(settingsPath) + " --line " + std::to_string(pendingLine) + "\n";
    body += "\nTo approve it:\n  webdir-admin approve" + which;
    body += "To reject it:\n  webdir-admin reject" + which;
    body += "(webdir-admin pending" + std::string(" ") + std::string(settingsPath) +
            " lists every entry that waits.)\n";
  }
  return mail;
}

void NotifyOwner(const Request& request, WriteKind kind, std::string_view line,
                 int64_t pendingLine) {
  // Without an outbox or a notify address, no mail is built.
  if (request.outbox == nullptr || request.settings.options.notify.empty()) return;
  request.outbox->push_back({.message = OwnerMail(request.settings, request.Layout(),
                                                  request.settingsPath, kind, line, pendingLine),
                             .contact = false,
                             .contactName = {}});
}

}  // namespace webdir
