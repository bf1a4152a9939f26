// The contact action (email-display = contact): act=contact with an
// entry's name serves a form for a reply address and a message; sent with
// a message, it leaves a mail to the entry's stored address for the door,
// which pipes it through sendmail once the lock is released and says on
// the page whether it went. The address itself never reaches the page.
#include "config/field_kinds.h"
#include "html/forms.h"
#include "html/messages.h"
#include "html/shown_entry.h"
#include "ops/operations.h"

namespace webdir {
namespace {

// The entry's first e-mail field that holds text; "" when none does.
std::string_view StoredAddress(const Request& request, const EntryRecord& entry) {
  for (int i = 0; i < request.FieldCount(); ++i) {
    const std::string_view text = entry.GetField(request.Layout(), i);
    if (AddressHidden(request.settings, i) && !text.empty()) return text;
  }
  return {};
}

}  // namespace

Outcome ContactEntry(const Request& request, AccessDecision& decision) {
  std::optional<MatchList> found = EntriesOfSubmittedName(request, RequestMode::Profile, decision);
  if (!found) return ShowNameRequired(request, RequestMode::Profile);
  if (found->Count() != 1) {
    ShowNotFound(request.page);
    return std::nullopt;
  }
  EntryRecord entry;
  // A line that cannot be read has no address: the message is refused.
  (void)request.file.ReadRecord(found->matches[0], &entry);
  const std::string name(entry.GetField(request.Layout(), kNameSlot));
  const std::string* message = ItemNamed(request.pairs, kContactMessageItem);
  const std::string* sentReply = ItemNamed(request.pairs, kContactReplyItem);
  const std::string_view reply = sentReply != nullptr ? std::string_view(*sentReply) : "";
  Page& page = request.page;
  if (!message) {
    ShowContactForm(page, name, "", "");
    return std::nullopt;
  }

  // A message is gated as a write: the door has let it through the spam
  // guard and the rate limit before this runs.
  const std::string_view to = StoredAddress(request, entry);
  if (!IsPlainAddress(to)) {
    ShowContactNotSent(page, "this entry has no address a message can go to");
    return std::nullopt;
  }
  if (!IsPlainAddress(reply) || message->empty()) {
    ShowContactNotSent(page, message->empty() ? "the message is empty"
                                              : "please give one e-mail address to reply to");
    ShowContactForm(page, name, reply, *message);
    return std::nullopt;
  }
  if (request.outbox == nullptr) return std::nullopt;
  const Settings& s = request.settings;
  OutgoingMail mail;
  mail.message.from = s.webmasterEmail;
  mail.message.to = std::string(to);
  mail.message.replyTo = std::string(reply);
  mail.message.subject = s.siteName + ": a message for " + name;
  mail.message.body = "A visitor of " + s.siteName + " wrote to you through its contact form. " +
                      "Your reply goes to the address they gave: " + std::string(reply) + "\n\n" +
                      std::string(*message) + "\n";
  mail.contact = true;
  mail.contactName = name;
  request.outbox->push_back(std::move(mail));
  return std::nullopt;
}

}  // namespace webdir
