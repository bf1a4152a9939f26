// The signed time tokens of the forms that write, and the site key that
// signs them. A token is "<issue time>.<MAC>": the issue time in seconds
// since the epoch, and 64 hex digits of HMAC-SHA-256 under the site key over
// that time and the form's kind (its action word), so a token is taken back
// only by a form of its own kind, only within its ages, and cannot be made
// without the key.
//
// The key is 32 random bytes in ".NAME.key" beside the record file (mode
// 0600), read and written only through the sibling-files door: a link or
// anything else that is no regular file there is never read or followed.
// It is made at first use, by a run that holds the record file's exclusive
// lock, and never shown or logged.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>

#include "core/status.h"
#include "store/sibling_files.h"

namespace webdir {

inline constexpr size_t kSiteKeySize = 32;
using SiteKey = std::array<unsigned char, kSiteKeySize>;

// What the key file held when read.
enum class KeyRead {
  Ready,     // a key was read into `*key`
  Missing,   // nothing there, no regular file there, or not a key's size: one is to be made
  Unusable,  // a regular file there that cannot be read (the Status says why)
};

// Reads the site key beside the record file.
KeyRead ReadSiteKey(const SiblingFiles& siblings, SiteKey* key, Status* failure);
// Makes a new site key of random bytes and writes it; the caller holds the
// record file's exclusive lock.
Status MakeSiteKey(const SiblingFiles& siblings, SiteKey* key);

// Why a token is taken or not.
enum class TokenVerdict {
  Valid,
  Missing,   // no token was sent
  Forged,    // not of the form, or not signed for this form's kind by this key
  TooYoung,  // sent sooner than the form's least age (or issued in the future)
  TooOld,    // sent later than the form's greatest age
};

// The token of a form of `kind` issued at `issued`.
std::string IssueToken(const SiteKey& key, std::string_view kind, std::time_t issued);

// Checks a token sent back at `now` by a form of `kind`: valid when signed
// for that kind and `minAge` to `maxAge` seconds old, both included.
TokenVerdict CheckToken(const SiteKey& key, std::string_view token, std::string_view kind,
                        std::time_t now, long minAge, long maxAge);

// The tokens of one run: its key and its time.
class FormTokens {
 public:
  FormTokens(const SiteKey& key, std::time_t now) : key_(key), now_(now) {}
  std::string Issue(std::string_view kind) const { return IssueToken(key_, kind, now_); }
  TokenVerdict Check(std::string_view token, std::string_view kind, long minAge,
                     long maxAge) const {
    return CheckToken(key_, token, kind, now_, minAge, maxAge);
  }

 private:
  SiteKey key_;
  std::time_t now_;
};

}  // namespace webdir
