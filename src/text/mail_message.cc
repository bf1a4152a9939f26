#include "text/mail_message.h"

#include <array>

namespace webdir {
namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(group >> 18) & 63];
    out += kBase64[(group >> 12) & 63];
    out += left > 1 ? kBase64[(group >> 6) & 63] : '=';
    out += left > 2 ? kBase64[group & 63] : '=';
  }
  return out;
}

// The length of the UTF-8 character that starts with `lead`; 1 for a byte
// that starts none, so that any bytes are taken one by one.
size_t CharacterLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

bool IsSpecialInAddress(char c) {
  constexpr std::string_view kSpecials = "()<>[]:;@\\,\"";
  return kSpecials.find(c) != std::string_view::npos;
}

constexpr std::string_view kEncodedStart = "=?UTF-8?B?";
constexpr std::string_view kEncodedEnd = "?=";
// The most octets of one encoded-word (RFC 2047, 2).
constexpr size_t kEncodedWordOctets = 75;
// The most octets of a header line before its line end.
constexpr size_t kHeaderLineOctets = 78;
// The most octets of a quoted-printable line before its line end.
constexpr size_t kQpLineOctets = 76;

// `text` as one line: each run of control bytes (line breaks, tabs, the
// record file's line break mark) becomes one blank.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F;
    if (control && !inRun) out += ' ';
    if (!control) out += c;
    inRun = control;
  }
  return out;
}

}  // namespace

bool IsPlainAddress(std::string_view text) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
  if (text.find('@', at + 1) != std::string_view::npos) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x20 || byte >= 0x7F) return false;
    if (i != at && IsSpecialInAddress(text[i])) return false;
  }
  return true;
}

std::string EncodedWords(std::string_view text, size_t firstRoom) {
  // Each word holds whole characters, as many as its base64 fits.
  std::string out;
  size_t room = std::min(firstRoom, kEncodedWordOctets);
  size_t i = 0;
  do {
    const size_t frame = kEncodedStart.size() + kEncodedEnd.size();
    const size_t most = room > frame ? (room - frame) / 4 * 3 : 0;
    size_t take = 0;
    while (i + take < text.size()) {
      const size_t length = std::min(CharacterLength(static_cast<unsigned char>(text[i + take])),
                                     text.size() - i - take);
      if (take + length > most && take > 0) break;
      take += length;
      if (take >= most) break;
    }
    if (!out.empty()) out += "\n ";
    out += kEncodedStart;
    out += Base64(text.substr(i, take));
    out += kEncodedEnd;
    i += take;
    room = kEncodedWordOctets;  // a folded line starts with one space
  } while (i < text.size());
  return out;
}

std::string QuotedPrintable(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  size_t lineLength = 0;
  const auto put = [&](std::string_view piece) {
    // A soft break keeps the line within its octets, the '=' included.
    if (lineLength + piece.size() > kQpLineOctets - 1) {
      out += "=\n";
      lineLength = 0;
      if (piece == ".") piece = "=2E";
    }
    out += piece;
    lineLength += piece.size();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      out += '\n';
      lineLength = 0;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    const bool atLineEnd = i + 1 == text.size() || text[i + 1] == '\n' ||
                           (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
    const bool blank = c == ' ' || c == '\t';
    // A '.' that starts a line is encoded too, for mail programs that read
    // a lone dot as the end of the message.
    const bool lineDot = c == '.' && lineLength == 0;
    if ((byte < 0x20 && !blank) || byte > 0x7E || c == '=' || (blank && atLineEnd) || lineDot) {
      const std::array<char, 3> code = {'=', kHex[byte >> 4], kHex[byte & 15]};
      put(std::string_view(code.data(), code.size()));
    } else {
      put(std::string_view(&text[i], 1));
    }
  }
  return out;
}

std::string MailDate(std::time_t when) {
  constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  (void)gmtime_r(&when, &utc);  // any time_t the clock gives has a date
  const auto two = [](int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
  };
  return std::string(kDays[static_cast<size_t>(utc.tm_wday % 7)]) + ", " + two(utc.tm_mday) + " " +
         std::string(kMonths[static_cast<size_t>(utc.tm_mon % 12)]) + " " +
         std::to_string(utc.tm_year + 1900) + " " + two(utc.tm_hour) + ":" + two(utc.tm_min) + ":" +
         two(utc.tm_sec) + " +0000";
}

std::optional<std::string> ComposeMail(const MailMessage& message, std::time_t date,
                                       std::string_view messageId) {
  if (!IsPlainAddress(message.from) || !IsPlainAddress(message.to)) return std::nullopt;
  if (!message.replyTo.empty() && !IsPlainAddress(message.replyTo)) return std::nullopt;
  if (messageId.empty()) return std::nullopt;
  for (char c : messageId) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!allowed) return std::nullopt;
  }
  const std::string_view domain = std::string_view(message.from).substr(message.from.find('@') + 1);
  constexpr std::string_view kSubject = "Subject: ";
  std::string out;
  out += "From: " + message.from + "\n";
  out += "To: " + message.to + "\n";
  if (!message.replyTo.empty()) out += "Reply-To: " + message.replyTo + "\n";
  out += std::string(kSubject) +
         EncodedWords(OneLine(message.subject), kHeaderLineOctets - kSubject.size() - 1) + "\n";
  out += "Date: " + MailDate(date) + "\n";
  out += "Message-ID: <" + std::string(messageId) + "@" + std::string(domain) + ">\n";
  out += "MIME-Version: 1.0\n";
  out += "Content-Type: text/plain; charset=UTF-8\n";
  out += "Content-Transfer-Encoding: quoted-printable\n";
  out += "\n";
  out += QuotedPrintable(message.body);
  if (out.back() != '\n') out += '\n';
  return out;
}

}  // namespace webdir
