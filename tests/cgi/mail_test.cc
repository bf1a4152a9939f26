// The options of the open web through the built program: the owner's mail
// after each write (through a capture script as sendmail, a failing one
// and a slow one), entries kept for approval, and e-mail addresses that no
// page shows (hidden) or that take a message (contact).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "store/form_token.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

constexpr std::array<size_t, 5> kWidths = {20, 30, 16, 20, 10};
constexpr char kNow[] = "2026-04-02 08:00";
constexpr long kNowEpoch = 1775116800;  // kNow in UTC, the tests' time zone
constexpr char kAddress[] = "ann.lee@example.org";

SettingsFile MailSite(const SettingsPasswords& passwords = {}) {
  SettingsFile s;
  s.passwords = passwords;
  s.fields = {
      {"Name", 20, true}, {"E-mail", 30}, {"City", 16}, {"Time Stamp", 20}, {"Password", 10}};
  s.dateFormat = 3;
  s.sort = {"Name"};
  s.table = {"Name", "E-mail", "City"};
  s.spans = {1, 1, 1};
  s.inputs = {InputLine::Box("n", 20), InputLine::Box("e", 30), InputLine::Box("c", 16),
              InputLine::Box("t", 20), InputLine::Box("p", 10)};
  return s;
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string body;
  for (const auto& [name, value] : items) {
    body += (body.empty() ? "" : "&") + FormEncode(name) + "=" + FormEncode(value);
  }
  return body;
}

// The record file's lines, each with its CR LF, the header line first.
std::vector<std::string> RecordLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(bytes.substr(start, end + 2 - start));
  }
  return lines;
}

std::string Line(const std::vector<std::string>& fields) { return RecordLine(kWidths, fields); }
std::string Header() { return Line({"0\x01", "0", "0", "04/01/2026", "0"}); }

// A folder with the mail programs a test can name: `capture` keeps its
// arguments, its environment and the message, one file each per run;
// `failing` exits 1; `slow` sleeps far past the deadline.
struct MailPrograms {
  MailPrograms() {
    WriteScript("capture", "n=$(ls " + Dir() +
                               " | grep -c '^mail-' || true)\n"
                               "echo \"$@\" > " +
                               Dir() +
                               "/args-$n\n"
                               "env > " +
                               Dir() +
                               "/env-$n\n"
                               "cat > " +
                               Dir() + "/mail-$n\n");
    WriteScript("failing", "cat > /dev/null\necho 'no route' >&2\nexit 1\n");
    WriteScript("slow", "sleep 60\n");
  }
  std::string Dir() const { return folder.File("out"); }
  std::string Program(const std::string& name) const { return folder.File(name); }
  std::vector<std::string> Mails() const {
    std::vector<std::string> mails;
    for (int n = 0;; ++n) {
      const std::string path = Dir() + "/mail-" + std::to_string(n);
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0) return mails;
      mails.push_back(ReadFile(path));
    }
  }
  void WriteScript(const std::string& name, const std::string& body) {
    ::mkdir(Dir().c_str(), 0700);
    WriteFile(folder.File(name), "#!/bin/sh\n" + body);
    ::chmod(folder.File(name).c_str(), 0700);
  }
  TempFolder folder{"webdir-mail"};
};

std::string Options(const std::string& lines) { return MailSite().Text() + "[Options]\n" + lines; }

struct Site {
  explicit Site(const std::string& settings, const std::string& records) : installation(settings) {
    installation.WriteRecords(records);
  }
  CgiResult Post(const std::vector<std::pair<std::string, std::string>>& items) const {
    return installation.RunFixedClock(kNow, CgiRequest::Post(FormBody(items)));
  }
  CgiResult Get(const std::string& query) const {
    return installation.RunFixedClock(kNow, CgiRequest::Get(query));
  }
  SiteKey Key() const {
    SiteKey key{};
    const std::string bytes = ReadFile(installation.Root() + "/data/.records.dat.key");
    EXPECT_EQ(bytes.size(), key.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
  }
  std::string PendingPath() const { return installation.Root() + "/data/.records.dat.pending"; }
  Installation installation;
};

using Items = std::vector<std::pair<std::string, std::string>>;
Items AddItems(const std::string& name, const std::string& email = "",
               const std::string& password = "") {
  return {{"Name", name},     {"E-mail", email},      {"City", "Rome"},
          {"Time Stamp", ""}, {"password", password}, {"act", "add"}};
}

// The header of a mail, up to its blank line.
std::string HeadOf(const std::string& mail) { return mail.substr(0, mail.find("\n\n") + 1); }

TEST(Notify, EachWriteSendsOneMailAfterItIsDone) {
  MailPrograms programs;
  Site site(Options("notify = owner@example.org\nsendmail = " + programs.Program("capture") + "\n"),
            Header());
  CgiResult added = site.Post(AddItems("Ann Lee", kAddress));
  ASSERT_NE(added.page.find("Your entry has been"), std::string::npos) << added.page;
  CgiResult changed = site.Post({{"Name", "Ann Lee"},
                                 {"E-mail", kAddress},
                                 {"City", "Oslo"},
                                 {"Time Stamp", ""},
                                 {"password", ""},
                                 {"act", "newinfo"}});
  ASSERT_NE(changed.page.find("Ann Lee"), std::string::npos);
  CgiResult deleted = site.Post({{"name", "Ann Lee"}, {"act", "delete"}});
  CgiResult searched = site.Get("keyword=&act=display");
  for (const CgiResult* run : {&added, &changed, &deleted, &searched}) {
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->log, "");
  }
  const std::vector<std::string> mails = programs.Mails();
  ASSERT_EQ(mails.size(), 3U);  // the list of all entries writes nothing
  const std::vector<std::string> actions = {"added", "changed", "deleted"};
  for (size_t k = 0; k < mails.size(); ++k) {
    SCOPED_TRACE(actions[k]);
    const std::string head = HeadOf(mails[k]);
    EXPECT_EQ(head.rfind("From: admin@example.org\nTo: owner@example.org\nSubject: =?UTF-8?B?", 0),
              0U)
        << head;
    EXPECT_NE(head.find("\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"),
              std::string::npos);
    EXPECT_NE(head.find("\nDate: Thu, 02 Apr 2026 08:00:00 +0000\n"), std::string::npos) << head;
    EXPECT_NE(mails[k].find("An entry was " + actions[k] + " in Club"), std::string::npos);
    EXPECT_NE(mails[k].find("Name: Ann Lee"), std::string::npos);
    EXPECT_EQ(ReadFile(programs.Dir() + "/args-" + std::to_string(k)), "-t -i\n");
    // The environment is the program's own, none of the request's.
    const std::string env = ReadFile(programs.Dir() + "/env-" + std::to_string(k));
    EXPECT_EQ(env.find("REQUEST_METHOD"), std::string::npos) << env;
    EXPECT_EQ(env.find("WEBDIR_TEST_NOW"), std::string::npos) << env;
  }
}

// A name with a line break in it stays inside the encoded subject and the
// quoted-printable body: the mail gets no header of the visitor's.
TEST(Notify, ANameWithCrLfAddsNoHeader) {
  MailPrograms programs;
  Site site(Options("notify = owner@example.org\nsendmail = " + programs.Program("capture") + "\n"),
            Header());
  CgiResult added = site.Post(AddItems("Eve\r\nBcc: x@evil.example"));
  EXPECT_EQ(added.status, 0);
  const std::vector<std::string> mails = programs.Mails();
  ASSERT_EQ(mails.size(), 1U);
  const std::string head = HeadOf(mails[0]);
  EXPECT_EQ(head.find("Bcc"), std::string::npos) << head;
  EXPECT_EQ(head.find("evil"), std::string::npos) << head;
  for (size_t at = 0; (at = head.find('\n', at)) != std::string::npos && at + 1 < head.size();) {
    ++at;
    const std::string next = head.substr(at, head.find('\n', at) - at);
    const bool known = next[0] == ' ' || next.rfind("From:", 0) == 0 || next.rfind("To:", 0) == 0 ||
                       next.rfind("Subject:", 0) == 0 || next.rfind("Date:", 0) == 0 ||
                       next.rfind("Message-ID:", 0) == 0 || next.rfind("MIME-Version:", 0) == 0 ||
                       next.rfind("Content-", 0) == 0;
    EXPECT_TRUE(known) << next;
  }
}

// A mail that cannot go is a line in the error log; the page is the page
// of the same add without the option, byte for byte.
TEST(Notify, AFailedOrSlowMailLeavesThePageAsItIs) {
  MailPrograms programs;
  Site plain(MailSite().Text(), Header());
  const CgiResult expected = plain.Post(AddItems("Ann Lee", kAddress));
  struct Case {
    std::string program;
    std::string logged;
  };
  for (const Case& c : {Case{programs.Program("failing"), "exited with status 1"},
                        Case{programs.Program("slow"), "did not end within 5000 ms"},
                        Case{programs.folder.File("missing"), "could not be run"}}) {
    SCOPED_TRACE(c.program);
    Site site(Options("notify = owner@example.org\nsendmail = " + c.program + "\n"), Header());
    const auto start = std::chrono::steady_clock::now();
    CgiResult result = site.Post(AddItems("Ann Lee", kAddress));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, expected.page);
    EXPECT_EQ(result.records, expected.records);
    EXPECT_NE(result.log.find("dir.cgi: a mail to owner@example.org could not be sent through " +
                              c.program + ": it " + c.logged),
              std::string::npos)
        << result.log;
  }
}

TEST(Moderation, ANewEntryWaitsAndNoPageShowsIt) {
  MailPrograms programs;
  const std::string live = Line({"Ann", "", "Rome", "03/01/2026", ""});
  Site site(Options("moderation = on\nnotify = owner@example.org\nsendmail = " +
                    programs.Program("capture") + "\n"),
            Header() + live);
  CgiResult added = site.Post(AddItems("Ann", "pending@example.net", "pw"));
  EXPECT_EQ(added.status, 0);
  EXPECT_NE(added.page.find("will appear once the directory's owner has approved it"),
            std::string::npos)
      << added.page;
  EXPECT_EQ(added.records, Header() + live);
  const std::string pending = ReadFile(site.PendingPath());
  EXPECT_EQ(pending.size(), 2 * 0 + 96U + 2U);  // one line of the record width
  EXPECT_EQ(pending.substr(0, 4), "Ann\x01");   // the name as given, not yet numbered
  struct stat info {};
  ASSERT_EQ(::stat(site.PendingPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  for (const char* query : {"keyword=&act=display", "keyword=pending&act=search",
                            "keyword=Ann&act=profile", "keyword=Ann-1&act=profile"}) {
    CgiResult shown = site.Get(query);
    EXPECT_EQ(shown.page.find("pending@"), std::string::npos) << query;
  }
  const std::vector<std::string> mails = programs.Mails();
  ASSERT_EQ(mails.size(), 1U);
  const std::string settings = site.installation.Root() + "/cgi/dir.ini";
  EXPECT_NE(mails[0].find("webdir-admin approve " + settings + " --line 1"), std::string::npos)
      << mails[0];
  EXPECT_NE(mails[0].find("webdir-admin reject " + settings + " --line 1"), std::string::npos);
}

// Every way a page could carry an address, for an address `a`.
std::vector<std::string> Traces(const std::string& a) {
  std::string entities;
  std::string percent;
  for (char c : a) {
    entities += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
    percent += "%" + std::string(1, "0123456789ABCDEF"[(c >> 4) & 15]) + "0123456789ABCDEF"[c & 15];
  }
  return {a,
          "mailto:",
          entities,
          percent,
          FormEncode(a),
          a.substr(0, a.find('@')) + "&#64;",
          a.substr(0, a.find('@')) + "%40"};
}

// Under both themes: the modern rows' h-card and schema.org markup carry no
// e-mail property then either.
TEST(EmailDisplay, HiddenAddressesAppearInNoPageKind) {
  MailPrograms programs;
  const std::string ann = Line({"Ann Lee", kAddress, "Rome", "03/01/2026", "pw"});
  const std::string twin = Line({"Ann Lee-1", kAddress, "Oslo", "03/01/2026", "pw"});
  for (const char* theme : {"classic", "modern"}) {
    for (const char* display : {"hidden", "contact"}) {
      SCOPED_TRACE(std::string(theme) + " " + display);
      Site site(Options(std::string("theme = ") + theme +
                        "\nvcard = on\nemail-display = " + display + "\n"),
                Header() + ann + twin);
      std::vector<CgiResult> pages = {
          site.Get("keyword=&act=display"),
          site.Get("keyword=lee&search+field=all&sort+option=Name&act=search"),
          site.Get("keyword=Rome&search+field=all&sort+option=Name&act=search"),
          site.Get("keyword=Ann+Lee&act=profile"),
          site.Get("keyword=Ann+Lee&act=vcard"),
          site.Get("keyword=Ann+Lee&act=contact"),
          site.Post(AddItems("Ann Lee")),
          site.Post({{"Name", "Ann Lee"},
                     {"E-mail", ""},
                     {"City", "Pisa"},
                     {"Time Stamp", ""},
                     {"password", "pw"},
                     {"act", "newinfo"}}),
          site.Post({{"name", "Ann Lee-1"}, {"password", "pw"}, {"act", "delete"}}),
          site.Post({{"name", "Nobody"}, {"act", "profile"}}),
      };
      int found = 0;
      for (const CgiResult& page : pages) {
        EXPECT_EQ(page.status, 0);
        std::vector<std::string> traces = Traces(kAddress);
        traces.insert(traces.end(), {"u-email", "itemprop=\"email\""});
        for (const std::string& trace : traces) {
          if (page.page.find(trace) != std::string::npos) {
            ++found;
            ADD_FAILURE() << trace << " in\n" << page.page;
          }
        }
      }
      std::printf("theme = %s, email-display = %s: %zu pages, %d traces of the address found\n",
                  theme, display, pages.size(), found);
      // The change with a blank box kept the stored address (the password
      // goes, as every change without passwords on drops it).
      EXPECT_NE(pages[7].records.find(Line({"Ann Lee", kAddress, "Pisa", "04/02/2026, 08:00", ""})),
                std::string::npos)
          << pages[7].records;
      // The profile's form has an empty box and says what a blank does.
      EXPECT_NE(pages[3].page.find("leave its box blank to keep the stored address"),
                std::string::npos);
      const bool contact = std::string(display) == "contact";
      EXPECT_EQ(pages[0].page.find("act=contact\">Send a message") != std::string::npos, contact);
    }
  }
}

// The undo of a delete: the add form of the deleted copy shows no address
// and its password box is empty; sent as it is, the entry comes back with
// the address and password it had.
TEST(EmailDisplay, TheUndoBringsBackTheHiddenAddressAndPassword) {
  const std::string ann = Line({"Ann Lee", kAddress, "Rome", "03/01/2026", "pw"});
  SettingsPasswords own{.on = "1", .perEntry = true};
  Site site(MailSite(own).Text() + "[Options]\nemail-display = hidden\n", Header() + ann);
  CgiResult deleted = site.Post({{"name", "Ann Lee"}, {"password", "pw"}, {"act", "delete"}});
  ASSERT_EQ(deleted.page.find(kAddress), std::string::npos);
  CgiResult undone = site.Post(AddItems("Ann Lee"));
  const std::vector<std::string> lines = RecordLines(undone.records);
  ASSERT_EQ(lines.size(), 3U) << undone.page;
  EXPECT_EQ(lines[2], Line({"Ann Lee", kAddress, "Rome", "04/02/2026, 08:00", "pw"}));
}

// A required e-mail field that pages hide is required all the same, but a
// form that never showed the address sends its box blank: a change keeps
// the stored address, the undo takes the deleted copy's, and only an add
// that has neither is refused.
TEST(EmailDisplay, ARequiredHiddenAddressIsKeptOrGivenBackAndElseRequired) {
  const std::string ann = Line({"Ann Lee", kAddress, "Rome", "03/01/2026", "pw"});
  SettingsPasswords own{.on = "1", .perEntry = true};
  SettingsFile settings = MailSite(own);
  settings.fields[1].required = true;
  settings.fields[2].required = true;
  Site site(settings.Text() + "[Options]\nemail-display = hidden\n", Header() + ann);

  CgiResult changed = site.Post({{"Name", "Ann Lee"},
                                 {"E-mail", ""},
                                 {"City", "Oslo"},
                                 {"Time Stamp", ""},
                                 {"password", "pw"},
                                 {"act", "newinfo"}});
  std::vector<std::string> lines = RecordLines(changed.records);
  ASSERT_EQ(lines.size(), 2U) << changed.page;
  EXPECT_EQ(lines[1], Line({"Ann Lee", kAddress, "Oslo", "04/02/2026, 08:00", "pw"}))
      << changed.page;

  const CgiResult fresh = site.Post(AddItems("Bo Kim", "", "pw2"));
  EXPECT_EQ(fresh.records, changed.records) << fresh.page;
  EXPECT_NE(fresh.page.find("required"), std::string::npos) << fresh.page;
  // A refused add gives back what the visitor typed, their address too:
  // it is no stored address.
  Items noCity = AddItems("Bo Kim", "bo@example.org", "pw2");
  noCity[2].second = "";
  const CgiResult refused = site.Post(noCity);
  EXPECT_EQ(refused.records, changed.records) << refused.page;
  EXPECT_NE(refused.page.find("value=\"bo@example.org\""), std::string::npos) << refused.page;
  EXPECT_EQ(refused.page.find("keep the stored address"), std::string::npos) << refused.page;

  site.Post({{"name", "Ann Lee"}, {"password", "pw"}, {"act", "delete"}});
  Items undo = AddItems("Ann Lee");
  undo[2].second = "Oslo";
  const CgiResult undone = site.Post(undo);
  lines = RecordLines(undone.records);
  ASSERT_EQ(lines.size(), 3U) << undone.page;
  EXPECT_EQ(lines[2], Line({"Ann Lee", kAddress, "Oslo", "04/02/2026, 08:00", "pw"}));
}

TEST(EmailDisplay, ContactSendsToTheStoredAddressOnlyWhenBothArePlain) {
  MailPrograms programs;
  const std::string ann = Line({"Ann Lee", kAddress, "Rome", "03/01/2026", ""});
  const std::string two = Line({"Bob", "bob@x.org, eve@y.org", "Rome", "03/01/2026", ""});
  for (const char* program : {"capture", "failing"}) {
    SCOPED_TRACE(program);
    Site site(Options("email-display = contact\nsendmail = " + programs.Program(program) + "\n"),
              Header() + ann + two);
    CgiResult form = site.Get("keyword=Ann+Lee&act=contact");
    EXPECT_NE(form.page.find("name=\"message\""), std::string::npos) << form.page;
    CgiResult sent = site.Post({{"name", "Ann Lee"},
                                {"reply", "vic@example.net"},
                                {"message", "Hello\r\nBcc: z@evil.example"},
                                {"act", "contact"}});
    EXPECT_EQ(sent.status, 0);
    const bool capture = std::string(program) == "capture";
    EXPECT_EQ(sent.page.find("has been sent") != std::string::npos, capture) << sent.page;
    EXPECT_EQ(sent.page.find("could not be sent") != std::string::npos, !capture);
    EXPECT_EQ(sent.page.find(kAddress), std::string::npos);
    EXPECT_EQ(sent.log.empty(), capture) << sent.log;
    for (const Items& refused : {Items{{"name", "Ann Lee"},
                                       {"reply", "a@x.org, b@y.org"},
                                       {"message", "hi"},
                                       {"act", "contact"}},
                                 Items{{"name", "Ann Lee"},
                                       {"reply", "a@x.org\r\nBcc: b@y.org"},
                                       {"message", "hi"},
                                       {"act", "contact"}},
                                 Items{{"name", "Bob"},
                                       {"reply", "vic@example.net"},
                                       {"message", "hi"},
                                       {"act", "contact"}}}) {
      CgiResult page = site.Post(refused);
      EXPECT_NE(page.page.find("could not be sent"), std::string::npos) << page.page;
    }
  }
  const std::vector<std::string> mails = programs.Mails();
  ASSERT_EQ(mails.size(), 1U);  // the failing program keeps none; the refused are never piped
  const std::string head = HeadOf(mails[0]);
  EXPECT_EQ(head.rfind("From: admin@example.org\nTo: ann.lee@example.org\n"
                       "Reply-To: vic@example.net\nSubject: ",
                       0),
            0U)
      << head;
  EXPECT_EQ(head.find("evil"), std::string::npos);
}

// A contact message is gated as a write is: under spam-guard its form
// carries a token of its own kind, a message sent without one (or with the
// trap filled) comes back in its form and is not mailed, and the rate limit
// counts every message sent, refused or not.
TEST(EmailDisplay, ContactMessagesPassTheSpamGuardAndTheRateLimit) {
  MailPrograms programs;
  Site site(Options("email-display = contact\nspam-guard = on\nspam-min-seconds = 0\n"
                    "rate-limit = 4/hour\nsendmail = " +
                    programs.Program("capture") + "\n"),
            Header() + Line({"Ann Lee", kAddress, "Rome", "03/01/2026", ""}));
  const CgiResult form = site.Get("keyword=Ann+Lee&act=contact");
  const std::string start = "name=\"wd-token\" value=\"";
  const size_t at = form.page.find(start);
  ASSERT_NE(at, std::string::npos) << form.page;
  const size_t value = at + start.size();
  const std::string token = form.page.substr(value, form.page.find('"', value) - value);
  EXPECT_NE(form.page.find("name=\"wd-homepage\""), std::string::npos);

  const Items message = {{"name", "Ann Lee"},
                         {"reply", "vic@example.net"},
                         {"message", "Hello Ann"},
                         {"act", "contact"}};
  const auto guarded = [&](const std::string& sentToken, const std::string& trap) {
    Items items = message;
    items.insert(items.begin(), {"wd-token", sentToken});
    items.emplace_back("wd-homepage", trap);
    return site.Post(items);
  };
  struct Case {
    std::string what;
    CgiResult result;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"no token", site.Post(message), false},
      {"trap filled", guarded(token, "http://spam.example"), false},
      {"a token of the add form", guarded(IssueToken(site.Key(), "add", kNowEpoch), ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.status, 0);
    EXPECT_EQ(c.result.page.rfind("Status: 400 Bad Request\n", 0), 0U) << c.result.page;
    EXPECT_NE(c.result.page.find("Please check your entry and send it again."), std::string::npos);
    EXPECT_NE(c.result.page.find(">Hello Ann</textarea>"), std::string::npos) << c.result.page;
    EXPECT_EQ(c.result.page.find(kAddress), std::string::npos);
  }
  EXPECT_TRUE(programs.Mails().empty());
  const CgiResult sent = guarded(token, "");
  EXPECT_NE(sent.page.find("has been sent"), std::string::npos) << sent.page;
  ASSERT_EQ(programs.Mails().size(), 1U);
  // The three refused messages and the sent one used up the hour's limit.
  const CgiResult limited = guarded(token, "");
  EXPECT_EQ(limited.page.rfind("Status: 429 Too Many Requests\nRetry-After: ", 0), 0U)
      << limited.page;
  EXPECT_EQ(programs.Mails().size(), 1U);
}

TEST(EmailDisplay, OptionValuesAreChecked) {
  for (const char* bad : {"notify = a@b.org, c@d.org", "notify = owner", "sendmail = sendmail",
                          "email-display = shown", "moderation = yes"}) {
    Site site(Options(std::string(bad) + "\n"), Header());
    CgiResult result = site.Get("keyword=&act=display");
    EXPECT_EQ(result.status, 1) << bad;
    EXPECT_NE(result.log.find("is refused"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace webdir::testing
