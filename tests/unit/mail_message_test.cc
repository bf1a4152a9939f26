// The mail the program hands to sendmail: plain addresses only, an
// encoded subject that no CR LF can break out of, folded header lines,
// and a quoted-printable body that reads back as the text it was made of.
#include "text/mail_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace webdir {
namespace {

// Checks the composed mail by round trip: small decoders written here turn encoded-words and
// quoted-printable text back into bytes, and the tests compare those with the input. DecodeWords
// finds each encoded-word and hands its payload to FromBase64, DecodeQuotedPrintable undoes the
// body, and Lines splits text at LF so that single lines can be measured. The first three tests
// call the address check and the two encoders directly; the last three go through ComposeMail and
// pick the header and body out of its result. The decoders expect well-formed input.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // A last piece without LF still counts as a line, while a closing LF adds no empty one.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Collects 6 bits per character and puts out a byte once 8 are there. For "QW5u", Q is 16 and W is
// 22: 16 * 64 + 22 = 1046 holds 12 bits, and 1046 >> 4 is 65, the letter A; the 4 bits left over
// begin the next byte.
std::string FromBase64(std::string_view text) {
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // Padding ends the data; the fewer than 8 bits still held are filler and are dropped.
    if (c == '=') break;
    bits = (bits << 6) | static_cast<uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The text of encoded-words joined by folds, as a mail reader decodes it.
std::string DecodeWords(const std::string& words) {
  std::string out;
  size_t at = 0;
  while ((at = words.find("=?UTF-8?B?", at)) != std::string::npos) {
    // The opening mark is 10 characters long. Base64 has no question mark, so the first "?=" after
    // it closes the word; the fold between two words is skipped by the next search.
    const size_t end = words.find("?=", at + 10);
    out += FromBase64(words.substr(at + 10, end - at - 10));
    at = end + 2;
  }
  return out;
}

std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text[i + 1] == '\n') {
      ++i;  // a soft break
    } else {
      // "=C3" gives the byte 0xC3. The two digits are skipped here and the equals sign by the
      // loop's own step.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

TEST(MailMessage, PlainAddressesAreOneAddressAndNothingElse) {
  // The last one shows that a domain needs no dot.
  for (const char* good : {"ann@example.org", "a.b+c-d_e@mail.example.co.uk", "x@y"}) {
    EXPECT_TRUE(IsPlainAddress(good)) << good;
  }
  for (const char* bad :
       {"", "ann", "@example.org", "ann@", "ann@@example.org", "a@b@c", "ann@example.org,bob@x",
        "ann @example.org", "ann@example.org\r\nBcc: eve@x", "ann@example.org\n", "Ann <ann@x>",
        "\"ann\"@x", "ann@x;bob@y", "ann(c)@x", "ann@[1.2.3.4]", "ann\t@x", "änn@example.org"}) {
    EXPECT_FALSE(IsPlainAddress(bad)) << bad;
  }
}

TEST(MailMessage, EncodedWordsFitTheirLinesAndReadBackWhole) {
  const std::vector<std::string> texts = {
      "", "Ann", std::string(200, 'x'),
      "Ελένη Μαρία Παπαδοπούλου και 北京市朝阳区建国路八十八号现代城三号楼二十一层 🎉🎉🎉🎉",
      "Eve\r\nBcc: victim@example.com"};
  for (const std::string& text : texts) {
    const std::string words = EncodedWords(text, 60);
    EXPECT_EQ(DecodeWords(words), text);
    const std::vector<std::string> lines = Lines(words);
    for (size_t k = 0; k < lines.size(); ++k) {
      // The first line has only the 60 bytes asked for, since a header's name stands before it; a
      // continuation line may take 76, its leading blank included.
      EXPECT_LE(lines[k].size(), k == 0 ? 60U : 76U) << lines[k];
      if (k > 0) {
        // Without the leading blank a mail reader would take the line for a new header.
        EXPECT_EQ(lines[k][0], ' ');
      }
      // Every word decodes on its own to whole UTF-8 characters.
      const std::string piece = DecodeWords(lines[k]);
      if (!piece.empty()) {
        // A first byte of the form 10xxxxxx would be the rest of a character cut by the word
        // before. If 北 (E5 8C 97) were split after 8C, the last-byte check below would pass, but
        // the next word would start with 97 and fail here.
        EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80U);
        const auto last = static_cast<unsigned char>(piece.back());
        EXPECT_TRUE(last < 0x80 || (last & 0xC0) == 0x80) << lines[k];
      }
    }
    EXPECT_EQ(words.find('\r'), std::string::npos);
  }
}

TEST(MailMessage, QuotedPrintableKeepsLinesShortAndReadsBack) {
  const std::vector<std::string> texts = {
      "plain text",
      "a=b",
      "trailing blank \nnext",
      "CR LF\r\nline",
      std::string(300, 'y') + "\n" + std::string(100, '=') + "\n.dot line\n",
      "Grüße aus Köln\x01\x7f end",
      std::string(74, 'z') + "."};
  for (const std::string& text : texts) {
    const std::string encoded = QuotedPrintable(text);
    std::string expected = text;
    // The encoder writes line ends as bare LF, so the CR of each CR LF is taken out of the
    // expected text.
    for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at, 1);
    EXPECT_EQ(DecodeQuotedPrintable(encoded), expected);
    for (const std::string& line : Lines(encoded)) {
      EXPECT_LE(line.size(), 76U) << line;
      // sendmail by default takes a line holding a single dot as the end of the message, so no
      // line may start with one.
      EXPECT_NE(line.rfind('.', 0), 0U) << line;
      if (!line.empty()) {
        // Blanks at a line's end can be lost in transport, so they must be encoded.
        EXPECT_NE(line.back(), ' ');
      }
      for (char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << line;
    }
  }
}

TEST(MailMessage, TheHeaderHoldsNoTextOfTheVisitorUnencoded) {
  MailMessage mail{.from = "webmaster@example.org",
                   .to = "owner@example.org",
                   .replyTo = "visitor@example.net",
                   .subject = "Club: entry added: Eve\r\nBcc: victim@example.com\nX-Evil: 1 " +
                              std::string(120, 'e'),
                   .body = "Name: Eve\r\nBcc: victim@example.com\n"};
  const std::optional<std::string> composed = ComposeMail(mail, 1'775'116'800, "1775116800.42.1");
  ASSERT_TRUE(composed);
  // The head keeps the LF of its last header but not the empty line, so the body starts at
  // head.size() + 1.
  const std::string head = composed->substr(0, composed->find("\n\n") + 1);
  const std::vector<std::string> expectedNames = {
      "From:",         "To:",           "Reply-To:",
      "Subject:",      "Date:",         "Message-ID:",
      "MIME-Version:", "Content-Type:", "Content-Transfer-Encoding:"};
  std::vector<std::string> names;
  for (const std::string& line : Lines(head)) {
    EXPECT_LE(line.size(), 78U) << line;
    if (line[0] == ' ') continue;  // a folded subject
    names.push_back(line.substr(0, line.find(' ')));
  }
  // A header smuggled in through the subject or body would show as an extra name here.
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(head.find("victim"), std::string::npos) << head;
  EXPECT_EQ(head.find('\r'), std::string::npos);
  EXPECT_NE(head.find("From: webmaster@example.org\nTo: owner@example.org\n"
                      "Reply-To: visitor@example.net\n"),
            std::string::npos);
  EXPECT_NE(head.find("Date: Thu, 02 Apr 2026 08:00:00 +0000\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Message-ID: <1775116800.42.1@example.org>\n"), std::string::npos);
  EXPECT_NE(head.find("MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                      "Content-Transfer-Encoding: quoted-printable\n"),
            std::string::npos);
  const size_t subject = head.find("Subject: ");
  // Relies on Date following Subject; the 9 is the length of "Subject: ".
  const std::string words = head.substr(subject + 9, head.find("\nDate:") - subject - 9);
  // Read back, the subject is one line: a mail reader shows no control
  // byte of the visitor's in it.
  EXPECT_EQ(DecodeWords(words),
            "Club: entry added: Eve Bcc: victim@example.com X-Evil: 1 " + std::string(120, 'e'));
  EXPECT_EQ(DecodeQuotedPrintable(composed->substr(head.size() + 1)),
            "Name: Eve\nBcc: victim@example.com\n");
}

// A stored name holds the record file's line break mark where the visitor
// broke the line; in the subject it, and any other control byte, is a blank.
TEST(MailMessage, TheSubjectIsOneLineOfText) {
  // The literals are split after a hex escape because it takes in every hex digit that follows, as
  // the B and c of "Bcc" would be. A run of control bytes becomes one blank, also at the end:
  // "end\n" gives "end ".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Club: entry added: Eve\x02"
       "Bcc: x@example.org",
       "Club: entry added: Eve Bcc: x@example.org"},
      {"a\tb\x7f"
       "c",
       "a b c"},
      {"Grüße\r\n\r\n\x02"
       "end\n",
       "Grüße end "},
      {"Jürgen Ωμέγα", "Jürgen Ωμέγα"}};
  for (const auto& [subject, shown] : cases) {
    const MailMessage mail{.from = "w@example.org",
                           .to = "o@example.org",
                           .replyTo = "",
                           .subject = subject,
                           .body = "b"};
    const std::optional<std::string> composed = ComposeMail(mail, 0, "id");
    ASSERT_TRUE(composed);
    const size_t start = composed->find("Subject: ") + 9;
    EXPECT_EQ(DecodeWords(composed->substr(start, composed->find("\nDate:") - start)), shown);
  }
}

TEST(MailMessage, AnAddressThatIsNotPlainMakesNoMessage) {
  const MailMessage good{
      .from = "w@example.org", .to = "o@example.org", .replyTo = "", .subject = "s", .body = "b"};
  // An empty replyTo is accepted here, although IsPlainAddress refuses an empty string.
  EXPECT_TRUE(ComposeMail(good, 0, "id"));
  MailMessage badTo = good;
  badTo.to = "o@example.org, p@example.org";
  MailMessage badFrom = good;
  badFrom.from = "Web Master";
  MailMessage badReply = good;
  badReply.replyTo = "v@x\nBcc: z@y";
  // Each copy differs from the good message in one address, so that address alone causes the
  // refusal.
  for (const MailMessage& bad : {badTo, badFrom, badReply}) EXPECT_FALSE(ComposeMail(bad, 0, "id"));
  // The id goes into the Message-ID line, where this one would close the angle bracket and begin a
  // header of its own.
  EXPECT_FALSE(ComposeMail(good, 0, "a@b>\nX: y"));
}

}  // namespace
}  // namespace webdir
