// The form tokens and the rate table, called directly: a token is the
// HMAC-SHA-256 of its time and kind under the key, checked for kind, key
// and age; the rate table counts per network over a sliding window of
// sub-buckets, tells when to come back, and keeps one size however many
// networks it has seen.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/form_token.h"
#include "store/memory_files.h"
#include "store/rate_table.h"

namespace webdir {
namespace {

SiteKey KeyOf(char fill) {
  SiteKey key{};
  key.fill(static_cast<unsigned char>(fill));
  return key;
}

// The token written out by hand from libsodium's HMAC, not the unit's own.
TEST(FormToken, IsTheTimeAndAnHmacOfTimeAndKind) {
  const SiteKey key = KeyOf('k');
  const std::string message = "1774952100\nadd";
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), key.data());
  std::string expected = "1774952100.";
  for (unsigned char byte : mac) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    expected += hex;
  }
  EXPECT_EQ(IssueToken(key, "add", 1774952100), expected);
}

TEST(FormToken, IsTakenOnlyForItsKindKeyAndAges) {
  const SiteKey key = KeyOf('k');
  const long issued = 1774952100;
  const std::string token = IssueToken(key, "add", issued);
  std::string flipped = token;
  flipped[12] = flipped[12] == 'a' ? 'b' : 'a';
  std::string retimed = token;
  retimed[9] = retimed[9] == '0' ? '1' : '0';
  struct Case {
    std::string why;
    std::string token;
    std::string kind;
    long age;
    TokenVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"at the least age", token, "add", 3, TokenVerdict::Valid},
      {"at the greatest age", token, "add", 86400, TokenVerdict::Valid},
      {"one second too soon", token, "add", 2, TokenVerdict::TooYoung},
      {"from the future", token, "add", -5, TokenVerdict::TooYoung},
      {"one second too late", token, "add", 86401, TokenVerdict::TooOld},
      {"another kind", token, "delete", 10, TokenVerdict::Forged},
      {"another key", IssueToken(KeyOf('x'), "add", issued), "add", 10, TokenVerdict::Forged},
      {"a MAC digit changed", flipped, "add", 10, TokenVerdict::Forged},
      {"the time changed", retimed, "add", 10, TokenVerdict::Forged},
      {"none", "", "add", 10, TokenVerdict::Missing},
      {"no dot", token.substr(0, 10) + token.substr(11), "add", 10, TokenVerdict::Forged},
      {"a short MAC", token.substr(0, token.size() - 2), "add", 10, TokenVerdict::Forged},
      {"capital hex", "1774952100." + std::string(64, 'A'), "add", 10, TokenVerdict::Forged},
      {"a sign", "-1." + token.substr(11), "add", 10, TokenVerdict::Forged},
      {"a huge time", std::string(19, '9') + token.substr(10), "add", 10, TokenVerdict::Forged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CheckToken(key, c.token, c.kind, issued + c.age, 3, 86400), c.verdict);
  }
}

// The key file: made of 32 random bytes, read back; a file of another size
// reads as missing, so that a new one is made.
TEST(SiteKeyFile, IsMadeReadAndRemadeWhenItIsNoKey) {
  MemoryFileSystem files;
  SiblingFiles siblings("/data/records.dat", files);
  SiteKey key{};
  Status failure;
  EXPECT_EQ(ReadSiteKey(siblings, &key, &failure), KeyRead::Missing);
  SiteKey made{};
  ASSERT_TRUE(MakeSiteKey(siblings, &made).ok());
  EXPECT_EQ(files.Bytes("/data/.records.dat.key").size(), 32U);
  EXPECT_EQ(ReadSiteKey(siblings, &key, &failure), KeyRead::Ready);
  EXPECT_EQ(key, made);
  SiteKey other{};
  ASSERT_TRUE(MakeSiteKey(siblings, &other).ok());
  EXPECT_NE(other, made);  // random, not a fixed key
  files.Put("/data/.records.dat.key", "short");
  EXPECT_EQ(ReadSiteKey(siblings, &key, &failure), KeyRead::Missing);
}

TEST(ClientNetwork, GroupsIpv4By24AndIpv6By64) {
  const auto same = [](const char* a, const char* b) {
    return ClientNetwork(a) == ClientNetwork(b);
  };
  EXPECT_TRUE(same("10.1.2.3", "10.1.2.254"));
  EXPECT_FALSE(same("10.1.2.3", "10.1.3.3"));
  EXPECT_TRUE(same("10.1.2.3", "::ffff:10.1.2.9"));
  EXPECT_TRUE(same("2001:db8:1:2::1", "2001:db8:1:2:8000::1"));
  EXPECT_FALSE(same("2001:db8:1:2::1", "2001:db8:1:3::1"));
  EXPECT_FALSE(same("2001:db8:1:2::1", "10.1.2.3"));
  EXPECT_TRUE(same(nullptr, "garbage"));
  EXPECT_TRUE(same("", "10.1.2.3.4"));
  EXPECT_FALSE(same(nullptr, "0.0.0.1"));
}

// A day's window of 2-hour sub-buckets: the limit holds over the day, and
// Retry-After is when enough of the oldest counts have left it.
TEST(RateTable, SlidesOverItsWindowAndTellsWhenToComeBack) {
  RateTable table("", 86400);
  const std::time_t day = 1774915200;  // a midnight, a sub-bucket's start
  const std::string net = ClientNetwork("192.0.2.1");
  EXPECT_TRUE(table.Charge(net, day + 60, 3).allowed);
  EXPECT_TRUE(table.Charge(net, day + 7200, 3).allowed);
  EXPECT_TRUE(table.Charge(net, day + 7300, 3).allowed);
  RateCharge refused = table.Charge(net, day + 10000, 3);
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retryAfter, 86400 - 10000);  // the first count leaves at the next midnight
  EXPECT_TRUE(table.Charge(ClientNetwork("192.0.3.1"), day + 10000, 3).allowed);
  EXPECT_TRUE(table.Charge(net, day + 86400, 3).allowed);
  refused = table.Charge(net, day + 86401, 3);
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retryAfter, 7200 - 1);  // the two counts of 2:00 leave at 2:00 the next day
  // A table of another window starts anew.
  RateTable hourly(table.Bytes(), 3600);
  EXPECT_TRUE(hourly.Charge(net, day + 86401, 1).allowed);
  EXPECT_FALSE(hourly.Charge(net, day + 86402, 1).allowed);
}

// However many networks write, the table keeps its size. Networks that
// write a minute apart (60 in a window) each get their own slot and are
// all let through; 100000 at once share the 4096 slots, and the shared
// counts refuse sooner, never later: at most 5 writes per slot get in.
TEST(RateTable, KeepsOneSizeAfter100000Networks) {
  MemoryFileSystem files;
  SiblingFiles siblings("/data/records.dat", files);
  const std::time_t now = 1774952100;
  // Network k: the /24 (k even) or the /64 (k odd) of its own.
  const auto network = [](int k) {
    char address[64];
    if (k % 2 == 0) {
      std::snprintf(address, sizeof address, "%d.%d.%d.1", 10 + (k >> 16), (k >> 8) & 255, k & 255);
    } else {
      std::snprintf(address, sizeof address, "2001:db8:%x:%x::1", k >> 16, k & 0xffff);
    }
    const std::string net = ClientNetwork(address);
    EXPECT_NE(net, ClientNetwork(nullptr)) << address;
    return net;
  };
  RateTable spread("", 3600);
  int refusedSpread = 0;
  for (int k = 0; k < 100000; ++k) {
    for (int w = 0; w < 5; ++w)
      refusedSpread += spread.Charge(network(k), now + 60L * k, 5).allowed ? 0 : 1;
  }
  EXPECT_EQ(refusedSpread, 0);
  EXPECT_EQ(spread.Bytes().size(), RateTable::kFileSize);
  RateTable table("", 3600);
  long allowed = 0;
  for (int k = 0; k < 100000; ++k) allowed += table.Charge(network(k), now, 5).allowed ? 1 : 0;
  EXPECT_LE(allowed, 4096 * 5);
  EXPECT_GE(allowed, 4096);
  ASSERT_TRUE(siblings.Write(kRateSuffix, spread.Bytes()).ok());
  const size_t size = files.Bytes("/data/.records.dat.rate").size();
  std::printf("the rate table after 100000 networks: %zu bytes\n", size);
  EXPECT_EQ(size, RateTable::kFileSize);
  EXPECT_EQ(size, 147488U);
  const std::string last = ClientNetwork("192.0.2.77");
  Status failure;
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(ChargeRate(siblings, last, now + 6000000, 5, 3600, &failure).allowed);
  }
  EXPECT_TRUE(failure.ok());
  EXPECT_FALSE(ChargeRate(siblings, last, now + 6000000, 5, 3600, &failure).allowed);
  EXPECT_EQ(files.Bytes("/data/.records.dat.rate").size(), 147488U);
}

}  // namespace
}  // namespace webdir
