// One mail as the program hands it to sendmail: a MIME message of a single
// text/plain part in UTF-8. The addresses go into the header only when each
// is one plain address (see IsPlainAddress); the subject always goes in as
// RFC 2047 encoded-words and the body as quoted-printable, so no text from
// a visitor ever stands unencoded in the header: a CR or LF in it cannot
// start a header line of its own. Lines end in LF, as a local sendmail
// reads them; header lines are folded before 78 octets.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace webdir {

// Whether `text` is one address and nothing else: a local part, one '@'
// and a domain, of printable ASCII without blanks, commas, quotes, angle
// brackets, parentheses, brackets, ';', ':' or '\'. Such a text cannot
// name two recipients or carry a header of its own.
bool IsPlainAddress(std::string_view text);

struct MailMessage {
  std::string from;
  std::string to;
  std::string replyTo;  // empty: none
  std::string subject;  // any UTF-8 text; sent as one line (see ComposeMail)
  std::string body;     // any UTF-8 text; LF or CR LF line ends
};

// `text` as encoded-words ("=?UTF-8?B?...?="), each at most 75 octets and
// never splitting a UTF-8 character, joined by a fold (LF and a space)
// when there are several; `firstRoom` is the room left on the first line.
std::string EncodedWords(std::string_view text, size_t firstRoom);

// `text` as quoted-printable (RFC 2045): LF and CR LF become line ends,
// every other control byte, '=', and every byte above 0x7E is =XX, a blank
// before a line end is encoded, and lines are cut at 76 octets with soft
// breaks.
std::string QuotedPrintable(std::string_view text);

// The Date header's value for `when`, in UTC: "Tue, 05 Mar 2024 09:03:00 +0000".
std::string MailDate(std::time_t when);

// The whole message: From, To, Reply-To (when set), Subject (as one line:
// each run of control bytes in it, line breaks included, one blank), Date,
// Message-ID ("<" messageId "@" the From address's domain ">"), the MIME
// header lines, a blank line and the body. None when an address that is
// set is not one plain address, or `messageId` holds anything but letters,
// digits, '.' and '-'.
std::optional<std::string> ComposeMail(const MailMessage& message, std::time_t date,
                                       std::string_view messageId);

}  // namespace webdir
