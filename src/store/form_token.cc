/*
 * Signs form tokens, checks them when they come back, and reads or makes the key for both. Issuing
 * and checking go through the same Sign, so they agree on the bytes signed. A check goes from the
 * token's form to its MAC and then to its age, so a time is judged only once its signature has
 * matched.
 */
#include "store/form_token.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>

namespace webdir {
namespace {

// libsodium picks its implementations once; every use goes through here.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

using Mac = std::array<unsigned char, crypto_auth_hmacsha256_BYTES>;

Mac Sign(const SiteKey& key, std::string_view kind, std::string_view issued) {
  static_assert(kSiteKeySize == crypto_auth_hmacsha256_KEYBYTES);
  // The time and the kind with a separator neither holds, so that no two
  // pairs sign the same bytes.
  std::string message(issued);
  // Without it, time 12 with kind "3x" and time 1 with kind "23x" would both sign "123x".
  message += '\n';
  message += kind;
  Mac mac{};
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), key.data());
  return mac;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Takes lower-case digits only, as IssueToken writes them; a MAC sent in capitals gives -1 and is
// refused.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

KeyRead ReadSiteKey(const SiblingFiles& siblings, SiteKey* key, Status* failure) {
  std::string bytes;
  bool foreign = false;
  if (Status read = siblings.Read(kKeySuffix, &bytes, &foreign); !read.ok()) {
    *failure = read;
    return KeyRead::Unusable;
  }
  // The size is settled before the copy below, which takes exactly kSiteKeySize bytes.
  if (foreign || bytes.size() != kSiteKeySize) return KeyRead::Missing;
  std::memcpy(key->data(), bytes.data(), kSiteKeySize);
  // Wipes this second copy of the key before the string gives up its memory.
  sodium_memzero(bytes.data(), bytes.size());
  return KeyRead::Ready;
}

Status MakeSiteKey(const SiblingFiles& siblings, SiteKey* key) {
  if (!SodiumReady()) return Status::Failed(Status::Step::Create, EIO, siblings.PathOf(kKeySuffix));
  randombytes_buf(key->data(), key->size());
  return siblings.Write(kKeySuffix,
                        std::string_view(reinterpret_cast<const char*>(key->data()), key->size()));
}

std::string IssueToken(const SiteKey& key, std::string_view kind, std::time_t issued) {
  const std::string time = std::to_string(static_cast<long long>(issued));
  const Mac mac = Sign(key, kind, time);
  std::string token = time + ".";
  for (unsigned char byte : mac) {
    // High half first: byte 0xa7 becomes "a7".
    token += kHexDigits[byte >> 4];
    token += kHexDigits[byte & 15];
  }
  return token;
}

TokenVerdict CheckToken(const SiteKey& key, std::string_view token, std::string_view kind,
                        std::time_t now, long minAge, long maxAge) {
  if (token.empty()) return TokenVerdict::Missing;
  const size_t dot = token.find('.');
  // At most 18 digits: a time that fits in 64 bits, with no sign.
  if (dot == std::string_view::npos || dot == 0 || dot > 18 ||
      token.size() - dot - 1 != 2 * sizeof(Mac)) {
    return TokenVerdict::Forged;
  }
  long long issued = 0;
  for (char c : token.substr(0, dot)) {
    if (c < '0' || c > '9') return TokenVerdict::Forged;
    issued = issued * 10 + (c - '0');
  }
  Mac sent{};
  for (size_t k = 0; k < sent.size(); ++k) {
    // With the dot at index 10, byte 0 comes from 11 and 12, and byte 31 from 73 and 74, the end
    // of a 75-character token.
    const int high = HexValue(token[dot + 1 + 2 * k]);
    const int low = HexValue(token[dot + 2 + 2 * k]);
    if (high < 0 || low < 0) return TokenVerdict::Forged;
    sent[k] = static_cast<unsigned char>(high * 16 + low);
  }
  // Signs the digits as sent, not the parsed number, so a time with leading zeros added does not
  // match.
  const Mac expected = Sign(key, kind, token.substr(0, dot));
  if (crypto_verify_32(sent.data(), expected.data()) != 0) return TokenVerdict::Forged;
  // Issued at 1000 and sent at 1003, a token is 3 seconds old: too young for a `minAge` of 5.
  const long long age = static_cast<long long>(now) - issued;
  if (age < minAge) return TokenVerdict::TooYoung;
  if (age > maxAge) return TokenVerdict::TooOld;
  return TokenVerdict::Valid;
}

}  // namespace webdir
