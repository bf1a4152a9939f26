// spam-guard and rate-limit through the built program: the guard items in
// every form that writes, a valid token taken, each kind of refusal refused
// with its page and status and no record byte changed, a settings file of
// 20 fields with the guard on, the site key's file, act=new with and
// without the option, and the rate limit over its window on the fixed
// clock (IPv4 /24 and IPv6 /64 networks, Retry-After).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cgi/actions_fixture.h"
#include "store/form_token.h"

namespace webdir::testing::actions {
namespace {

// The trap box as every guarded form shows it, and the token's item up to
// its value.
constexpr std::string_view kTrap =
    "<div style=\"position:absolute;left:-10000px;top:auto;width:1px;height:1px;"
    "overflow:hidden\"><label>Leave this box empty (it is for catching robots): <input "
    "type=\"text\" name=\"wd-homepage\" value=\"\" autocomplete=\"off\" tabindex=\"-1\"></label>"
    "</div>\n";
constexpr std::string_view kTokenStart = "<input type=\"hidden\" name=\"wd-token\" value=\"";

constexpr char kCheckAgain[] = "<H2>Please check your entry and send it again.</H2>\n";

// A page with its guard items taken out, and the tokens they held.
struct Unguarded {
  std::string page;
  std::vector<std::string> tokens;
};

Unguarded TakeGuardItems(std::string page) {
  Unguarded out;
  for (size_t at = page.find(kTrap); at != std::string::npos; at = page.find(kTrap, at)) {
    const size_t token = at + kTrap.size();
    EXPECT_EQ(page.compare(token, kTokenStart.size(), kTokenStart), 0) << page.substr(at, 400);
    const size_t value = token + kTokenStart.size();
    const size_t end = page.find("\">\n", value);
    out.tokens.push_back(page.substr(value, end - value));
    page.erase(at, end + 3 - at);
  }
  out.page = std::move(page);
  return out;
}

std::string WithOptions(const std::string& options, const SettingsFile& s = SiteSettings()) {
  return s.Text() + "[Options]\n" + options;
}

const Entry kAnn{"Ann", "ann@example.org", "ann.example.org", "Hello", kStamp, ""};
const Entry kBob{"Bob", "bob@example.org", "", "Hi", kStamp, ""};

struct GuardSite {
  explicit GuardSite(const std::string& settings) : installation(settings) {
    installation.WriteRecords(Records({Line(kAnn)}));
  }
  std::string KeyPath() const { return installation.Root() + "/data/.records.dat.key"; }
  SiteKey Key() const {
    SiteKey key{};
    const std::string bytes = ReadFile(KeyPath());
    EXPECT_EQ(bytes.size(), key.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
  }
  CgiResult Get(const std::string& now, const std::string& query) const {
    return installation.RunFixedClock(now, CgiRequest::Get(query));
  }
  CgiResult Post(const std::string& now, const std::string& body,
                 const char* remote = "192.0.2.10") const {
    CgiRequest request = CgiRequest::Post(body);
    if (remote != nullptr) request.extraEnv["REMOTE_ADDR"] = remote;
    return installation.RunFixedClock(now, request);
  }
  Installation installation;
};

constexpr char kT0[] = "2026-03-31 10:15:00";
constexpr long kT0Epoch = 1774952100;  // kT0 in UTC, the tests' time zone

std::string Guarded(const std::string& body, const std::string& token,
                    const std::string& trap = "") {
  return "wd-token=" + FormEncode(token) + "&" + body + "&wd-homepage=" + FormEncode(trap);
}

// act=new and the profile page carry a token in each form that writes,
// each of its form's kind and of the request's time; a token is taken
// back from spam-min-seconds on, and the write is done as without guard.
TEST(SpamGuard, FormsCarryTokensAndAValidTokenIsTaken) {
  GuardSite site(WithOptions("spam-guard = on\n"));
  const CgiResult fresh = site.Get(kT0, "act=new");
  EXPECT_EQ(fresh.status, 0);
  const Unguarded form = TakeGuardItems(fresh.page);
  EXPECT_EQ(form.page, Page(EntryForm({}, Posts::Add, kOpenLook, "")));
  ASSERT_EQ(form.tokens.size(), 2U);  // the add form and the delete form under it
  const SiteKey key = site.Key();
  EXPECT_EQ(CheckToken(key, form.tokens[0], "add", kT0Epoch, 0, 0), TokenVerdict::Valid);
  EXPECT_EQ(CheckToken(key, form.tokens[1], "delete", kT0Epoch, 0, 0), TokenVerdict::Valid);

  const Unguarded profile = TakeGuardItems(site.Get(kT0, "name=Ann&act=profile").page);
  ASSERT_EQ(profile.tokens.size(), 2U);
  EXPECT_EQ(CheckToken(key, profile.tokens[0], "newinfo", kT0Epoch, 0, 0), TokenVerdict::Valid);

  const CgiResult added =
      site.Post("2026-03-31 10:15:03", Guarded(EntryBody(kBob, "add", false), form.tokens[0]));
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.page.rfind(FrameStart(kSite), 0), 0U) << added.page;
  EXPECT_EQ(added.records, Records({Line(kAnn), Line(kBob)}));

  Entry changed = kAnn;
  changed.comment = "Changed";
  const CgiResult change = site.Post(
      "2026-03-31 10:16", Guarded(EntryBody(changed, "newinfo", false), profile.tokens[0]));
  EXPECT_EQ(change.status, 0);
  EXPECT_EQ(change.records, Records({Line(changed), Line(kBob)}));
  const CgiResult deleted =
      site.Post("2026-03-31 10:17", Guarded(NameBody("Bob", "delete"), profile.tokens[1]));
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(deleted.records, Records({Line(changed), DeletedLine(kBob)}, HeaderLine("1")));
}

// Every kind of refusal: nothing is written, and the form that sent the
// write comes back filled with what was sent, a fresh token in it, status
// 400 and exit status 0.
TEST(SpamGuard, EachRefusalGivesBackItsFormAndWritesNothing) {
  GuardSite site(WithOptions("spam-guard = on\nspam-min-seconds = 3\nspam-max-hours = 24\n"));
  const std::vector<std::string> tokens = TakeGuardItems(site.Get(kT0, "act=new").page).tokens;
  ASSERT_EQ(tokens.size(), 2U);
  const std::string& addToken = tokens[0];
  const std::string& deleteToken = tokens[1];
  SiteKey otherKey = site.Key();
  otherKey[0] ^= 1;
  std::string altered = addToken;
  altered.back() = altered.back() == '0' ? '1' : '0';
  const std::string records = site.installation.ReadRecords();

  struct Case {
    std::string why;
    std::string now;
    std::string body;
    long at;  // the request's time, in seconds after kT0
  };
  const std::string add = EntryBody(kBob, "add", false);
  const std::vector<Case> cases = {
      {"no token", "2026-03-31 10:16", add + "&wd-homepage=", 60},
      {"no guard items at all", "2026-03-31 10:16", add, 60},
      {"sent at once", kT0, Guarded(add, addToken), 0},
      {"sent too soon", "2026-03-31 10:15:02", Guarded(add, addToken), 2},
      {"sent too late", "2026-04-01 10:15:01", Guarded(add, addToken), 86401},
      {"an altered token", "2026-03-31 10:16", Guarded(add, altered), 60},
      {"signed by another key", "2026-03-31 10:16",
       Guarded(add, IssueToken(otherKey, "add", kT0Epoch)), 60},
      {"the delete form's token", "2026-03-31 10:16", Guarded(add, deleteToken), 60},
      {"a token of the future", "2026-03-31 10:16",
       Guarded(add, IssueToken(site.Key(), "add", kT0Epoch + 3600)), 60},
      {"the trap filled", "2026-03-31 10:16", Guarded(add, addToken, "http://spam.example"), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const CgiResult result = site.Post(c.now, c.body);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.records, records);
    Entry shown = kBob;
    shown.stamp = c.now.substr(0, 10) == "2026-04-01" ? "04/01/2026" : kStamp;
    const Unguarded page = TakeGuardItems(result.page);
    EXPECT_EQ(page.page, FailureFrameStart(kSite, kBadRequestLine) + kCheckAgain +
                             EntryForm(shown, Posts::Add, kOpenLook, "Bob") + kFrameEnd);
    ASSERT_EQ(page.tokens.size(), 2U);
    // The fresh tokens are of the request's time.
    EXPECT_EQ(page.tokens[0], IssueToken(site.Key(), "add", kT0Epoch + c.at));
    EXPECT_EQ(page.tokens[1], IssueToken(site.Key(), "delete", kT0Epoch + c.at));
  }

  // The change and the delete come back as their own forms.
  const CgiResult change =
      site.Post(kT0, Guarded(EntryBody(kAnn, "newinfo", false),
                             TakeGuardItems(site.Get(kT0, "name=Ann&act=profile").page).tokens[0]));
  EXPECT_EQ(change.records, records);
  EXPECT_EQ(TakeGuardItems(change.page).page,
            FailureFrameStart(kSite, kBadRequestLine) + kCheckAgain +
                EntryForm(kAnn, Posts::Change, kOpenLook, "Ann") + kFrameEnd);
  const CgiResult del = site.Post("2026-03-31 10:16", NameBody("Ann", "delete"));
  EXPECT_EQ(del.status, 0);
  EXPECT_EQ(del.records, records);
  EXPECT_EQ(TakeGuardItems(del.page).page, FailureFrameStart(kSite, kBadRequestLine) + kCheckAgain +
                                               DeleteConfirm("Ann", kOpenLook) + kFrameEnd);
}

// The guard's two items take no slot: with 20 fields the add form posts 19
// fields and its action, 22 items in all, and every field lands in its slot.
TEST(SpamGuard, TwentyFieldsStillFitWithTheGuardItems) {
  SettingsFile s;
  std::vector<size_t> widths;
  std::vector<std::string> values;
  for (int k = 0; k < 20; ++k) {
    const std::string name = k == 18 ? "Date" : k == 19 ? "Password" : "F" + std::to_string(k);
    s.fields.push_back({name, k == 18 ? 12 : 8});
    s.inputs.push_back(InputLine::Box("f", 8));
    widths.push_back(k == 18 ? 12 : 8);
  }
  s.dateFormat = 1;
  s.sort = {"F0"};
  s.table = {"F0"};
  s.spans = {1};
  Installation site(WithOptions("spam-guard = on\n", s));
  ASSERT_EQ(site.RunFixedClock(kT0, CgiRequest::Get("act=display")).status, 0);  // creates the file
  const CgiResult fresh = site.RunFixedClock(kT0, CgiRequest::Get("act=new"));
  const std::vector<std::string> tokens = TakeGuardItems(fresh.page).tokens;
  ASSERT_EQ(tokens.size(), 2U) << fresh.page;
  std::string body = "wd-token=" + FormEncode(tokens[0]);
  for (int k = 0; k < 19; ++k) {
    const std::string value = k == 18 ? "" : "v" + std::to_string(k);
    body += "&" + s.fields[static_cast<size_t>(k)].name + "=" + value;
    values.push_back(k == 18 ? kStamp : value);
  }
  body += "&wd-homepage=&act=add";
  values.push_back("");
  const CgiResult added = site.RunFixedClock("2026-03-31 10:16", CgiRequest::Post(body));
  EXPECT_EQ(added.status, 0) << added.page;
  EXPECT_EQ(added.page.find("Too many"), std::string::npos) << added.page;
  EXPECT_EQ(added.records.substr(added.records.size() - (RecordLine(widths, values).size())),
            RecordLine(widths, values));
}

// The key: 32 bytes, mode 0600, made at the first request that needs it. A
// link planted at its path is never read or followed: a token signed with
// the bytes it points to is refused, the link's target stays as it was,
// and a key of the program's own takes the link's place.
TEST(SpamGuard, TheKeyFileIsTheProgramsOwnRegularFile) {
  {
    GuardSite site(WithOptions("spam-guard = on\n"));
    EXPECT_EQ(site.Get(kT0, "act=display").status, 0);
    struct stat info {};
    ASSERT_EQ(::lstat(site.KeyPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    EXPECT_EQ(info.st_size, 32);
    // Nothing of the key shows on a page or in the log.
    const CgiResult profile = site.Get(kT0, "name=Ann&act=profile");
    EXPECT_EQ(profile.page.find(ReadFile(site.KeyPath())), std::string::npos);
    EXPECT_EQ(profile.log, "");
  }
  GuardSite site(WithOptions("spam-guard = on\n"));
  const std::string planted = site.installation.Root() + "/planted-key";
  const std::string known(32, 'k');
  WriteFile(planted, known);
  ASSERT_EQ(::symlink(planted.c_str(), site.KeyPath().c_str()), 0);
  SiteKey knownKey{};
  knownKey.fill('k');
  const std::string records = site.installation.ReadRecords();
  const CgiResult forged =
      site.Post("2026-03-31 10:16",
                Guarded(EntryBody(kBob, "add", false), IssueToken(knownKey, "add", kT0Epoch)));
  EXPECT_EQ(forged.status, 0);
  EXPECT_EQ(forged.records, records);
  EXPECT_EQ(forged.page.rfind(FailureFrameStart(kSite, kBadRequestLine), 0), 0U) << forged.page;
  EXPECT_NE(forged.log.find("no regular file at " + site.KeyPath() + " was removed"),
            std::string::npos)
      << forged.log;
  EXPECT_EQ(ReadFile(planted), known);
  struct stat info {};
  ASSERT_EQ(::lstat(site.KeyPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_NE(ReadFile(site.KeyPath()), known);
}

// Without spam-guard, act=new is an unknown action (the frame alone) and
// the guard's item names are items like any other.
TEST(SpamGuard, WithoutTheOptionActNewIsUnknown) {
  for (const std::string& settings :
       {SiteSettings().Text(), WithOptions("spam-guard = off\n"), WithOptions("vcard = on\n")}) {
    GuardSite site(settings);
    const CgiResult result = site.Get(kT0, "act=new");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + kFrameEnd);
    EXPECT_EQ(site.Get(kT0, "name=Ann&act=profile").page.find("wd-token"), std::string::npos);
  }
  GuardSite site(WithOptions("spam-guard = on\n"));
  EXPECT_EQ(site.Get(kT0, "act=NEW").page, FrameStart(kSite) + kFrameEnd);
}

std::string RateLimited(long retryAfter, const std::string& minutes) {
  return FailureFrameStart(kSite, "Status: 429 Too Many Requests\nRetry-After: " +
                                      std::to_string(retryAfter) + "\n") +
         "<H1>Too many changes from your network</H1>\n<H2>The directory takes no more "
         "entries, changes or deletions from your network for now. Please come back in " +
         minutes + ".</H2>\n<HR>\n" + SearchForm(kOpenLook) + kFrameEnd;
}

// rate-limit = 2/hour: two writes per /24 (IPv4) or /64 (IPv6) network in
// the hour; a third is refused with 429 and Retry-After until the first
// twelfth of the hour that counted them has left the window.
TEST(RateLimit, CountsWritesPerNetworkOverASlidingHour) {
  GuardSite site(WithOptions("rate-limit = 2/hour\n"));
  Entry entry = kBob;
  int added = 0;
  const auto add = [&](const std::string& now, const char* remote) {
    entry.name = "P" + std::to_string(++added);
    return site.Post(now, EntryBody(entry, "add", false), remote);
  };
  struct Step {
    std::string now;
    const char* remote;
    long retryAfter;  // 0: written
    std::string minutes = "";
  };
  const std::vector<Step> steps = {
      {kT0, "10.1.2.3", 0},
      {"2026-03-31 10:20:00", "10.1.2.200", 0},
      {"2026-03-31 10:21:00", "10.1.2.7", 3240, "54 minutes"},
      {"2026-03-31 10:21:00", "::ffff:10.1.2.9", 3240, "54 minutes"},
      {"2026-03-31 10:21:00", "10.1.3.7", 0},
      {"2026-03-31 11:14:59", "10.1.2.7", 1, "1 minute"},
      // The first write left the window; the second is still in it.
      {"2026-03-31 11:15:00", "10.1.2.7", 0},
      {"2026-03-31 11:15:00", "10.1.2.8", 300, "5 minutes"},
      {kT0, "2001:db8:1:2::1", 0},
      {kT0, "2001:db8:1:2:ffff:ffff:ffff:ffff", 0},
      {kT0, "2001:db8:1:2::9", 3600, "60 minutes"},
      {kT0, "2001:db8:1:3::1", 0},
      {kT0, nullptr, 0},
      {kT0, "not an address", 0},
      {kT0, "", 3600, "60 minutes"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now + " " + (step.remote != nullptr ? step.remote : "(unset)"));
    const std::string before = site.installation.ReadRecords();
    const CgiResult result = add(step.now, step.remote);
    EXPECT_EQ(result.status, 0);
    if (step.retryAfter == 0) {
      EXPECT_EQ(result.records.size(), before.size() + kLineSize);
      EXPECT_EQ(result.page.rfind(FrameStart(kSite), 0), 0U) << result.page;
    } else {
      EXPECT_EQ(result.records, before);
      EXPECT_EQ(result.page, RateLimited(step.retryAfter, step.minutes));
    }
  }
  struct stat info {};
  ASSERT_EQ(::lstat((site.installation.Root() + "/data/.records.dat.rate").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);
  EXPECT_EQ(info.st_size, 32 + 4096 * 36);
}

}  // namespace
}  // namespace webdir::testing::actions
