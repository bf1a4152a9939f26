// Sixty days of a site on the fixed clock. Members add their entries with
// passwords of their own, change and delete them, and undo a delete from
// the delete page's form; the webmaster edits one entry with the master
// password; entries expire after 30 days, and deleted lines are compacted
// away once eight are counted. A model of the site says what the record
// file holds: after every request it must hold exactly that, byte for
// byte. After every day the list of all entries shows exactly the entries
// changed in the last 30 days, and every member's own password still
// changes that member's entry (tried on a copy of the file, so that the
// walk itself is not changed by the trial).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/cgi_run.h"
#include "support/member_site.h"

namespace webdir::testing {
namespace {

using namespace members;

constexpr int kDays = 60;
constexpr int kExpiry = 30;
constexpr int kCompact = 8;
constexpr char kMaster[] = "boss";

SettingsFile WalkSettings() {
  SettingsFile s = Settings(kExpiry, kCompact);
  s.passwords = {.on = "1", .perEntry = true, .master = kMaster};
  return s;
}

Look WalkLook() {
  Look look = kLook;
  // The entry form's labels end one place after the longest name ("Time
  // stamp") and the mark place before each label.
  look.labelColumn = 12;
  look.passwordsOn = true;
  look.deleteBox = true;
  return look;
}

// ---- The clock ---------------------------------------------------------------

// A moment of the walk: `minute` minutes into day `day` after 2026-01-05, as
// WEBDIR_TEST_NOW gives it and as a time stamp of form 3 shows it.
struct Moment {
  int day = 0;
  std::string now;
  std::string stamp;
};

Moment At(int day, int minute) {
  std::tm start{};
  start.tm_year = 2026 - 1900;
  start.tm_mon = 0;
  start.tm_mday = 5;
  const std::time_t t = timegm(&start) + static_cast<std::time_t>(day) * 86400 + minute * 60;
  std::tm when{};
  gmtime_r(&t, &when);
  char now[32];
  char stamp[32];
  std::strftime(now, sizeof now, "%Y-%m-%d %H:%M", &when);
  std::strftime(stamp, sizeof stamp, "%m/%d/%Y, %I:%M", &when);
  return {day, now, stamp};
}

// ---- The model -------------------------------------------------------------------

struct Member {
  std::string name;
  std::string mail;
  std::string comment;
  std::string password;  // as stored
  int day = 0;           // of the last add or change
  std::string stamp;

  std::string LineText() const { return Line({name, mail, comment, stamp, password}); }
};

// What the record file holds: the header line, the entry lines in file order
// (deleted ones marked) and the deleted-line counter.
class Model {
 public:
  explicit Model(std::string header) : header_(std::move(header)) {}

  // The start of every request: entries more than kExpiry days old are
  // marked deleted, then the file is compacted once the counter has
  // reached kCompact, else the counter is stored.
  void StartRequest(int day) {
    for (Entry& e : lines_) {
      if (!e.deleted && day - e.member.day > kExpiry) {
        e.deleted = true;
        ++counter_;
        ++expired_;
      }
    }
    if (counter_ >= kCompact) {
      std::erase_if(lines_, [](const Entry& e) { return e.deleted; });
      ++compactions_;
      counter_ = 0;
      header_[0] = '0';
      header_[1] = '\x01';
    } else {
      StoreCounter();
    }
  }
  void Add(const Member& m) { lines_.push_back({m, false}); }
  void Replace(const Member& m) { Live(m.name)->member = m; }
  void Delete(const std::string& name) {
    Live(name)->deleted = true;
    ++counter_;
    StoreCounter();
  }

  const Member* Find(const std::string& name) const {
    for (const Entry& e : lines_) {
      if (!e.deleted && e.member.name == name) return &e.member;
    }
    return nullptr;
  }
  std::vector<Member> LiveMembers() const {
    std::vector<Member> live;
    for (const Entry& e : lines_) {
      if (!e.deleted) live.push_back(e.member);
    }
    return live;
  }
  int Expired() const { return expired_; }
  int Compactions() const { return compactions_; }
  std::string Bytes() const {
    std::string bytes = header_;
    for (const Entry& e : lines_) {
      std::string line = e.member.LineText();
      if (e.deleted) line[0] = '\x01';
      bytes += line;
    }
    return bytes;
  }

 private:
  struct Entry {
    Member member;
    bool deleted = false;
  };
  Entry* Live(const std::string& name) {
    for (Entry& e : lines_) {
      if (!e.deleted && e.member.name == name) return &e;
    }
    ADD_FAILURE() << "the model holds no live entry " << name;
    static Entry none;
    return &none;
  }
  // The counter's digits and the field end mark over the header's start.
  void StoreCounter() {
    const std::string front = std::to_string(counter_) + '\x01';
    header_.replace(0, front.size(), front);
  }

  std::string header_;
  std::vector<Entry> lines_;
  int counter_ = 0;
  int expired_ = 0;
  int compactions_ = 0;
};

// ---- Requests and pages --------------------------------------------------------

std::string EntryBody(const Member& m, const std::string& typed, const std::string& act) {
  return "Name=" + FormEncode(m.name) + "&E-mail=" + FormEncode(m.mail) +
         "&Comment=" + FormEncode(m.comment) + "&Time+stamp=&password=" + FormEncode(typed) +
         "&act=" + act;
}

std::string DeleteBody(const std::string& name, const std::string& typed) {
  return "name=" + FormEncode(name) + "&password=" + FormEncode(typed) + "&act=delete";
}

// The entry form of these settings: Name alone in its row (33 + 43 columns
// would pass 70), E-mail and Comment in the next, then the time stamp.
std::string Form(const Member& m, Posts posts, const std::string& deleteName) {
  const Look look = WalkLook();
  const std::string cells = Label("Name", look) + TextBox("Name", 20, m.name) + "<br>" +
                            Label("E-mail", look) + TextBox("E-mail", 30, m.mail) +
                            Label("Comment", look) + TextArea("Comment", 3, 40, m.comment) +
                            "<br><br>" + Label("Time stamp", look) +
                            TextBox("Time stamp", 20, m.stamp) + "<br>";
  return EntryFormWith(cells, posts, look, deleteName);
}

std::string Page(const std::string& body) { return FrameStart("Club") + body + kFrameEnd; }

// The list of all entries: one result shows its form, none the not-found page.
std::string DisplayPage(std::vector<Member> live) {
  const Look look = WalkLook();
  if (live.empty()) return Page(NotFound(look));
  if (live.size() == 1) return Page(kOneFound + Form(live[0], Posts::Change, live[0].name));
  std::sort(live.begin(), live.end(),
            [](const Member& a, const Member& b) { return a.name < b.name; });
  std::string rows;
  for (const Member& m : live) {
    rows += NameCell(m.name, 1, RowLink::Plain, look) +
            "<td colspan=\"1\"><a href=\"mailto:" + m.mail + "\">" + m.mail +
            "</a></td>\n<td colspan=\"1\"><b>Comment:</b>" + m.comment + "</td>\n";
  }
  return Page(ResultList(ListHeading::Everyone, rows, live.size(), look));
}

std::string Unescape(std::string text) {
  const std::pair<std::string, std::string> entities[] = {
      {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, byte] : entities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, entity.size(), byte);
    }
  }
  return text;
}

// The attribute `name` of an HTML tag (its letter case ignored); none when
// the tag has none.
std::optional<std::string> Attribute(const std::string& tag, const std::string& name) {
  std::string lower = tag;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t at = lower.find(" " + name + "=\"");
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + name.size() + 3;
  return Unescape(tag.substr(from, tag.find('"', from) - from));
}

// What a browser posts from the first form after `heading` on `page`: each
// named input and text area in order, a password box holding `typed`.
std::string PostedFrom(const std::string& page, const std::string& heading,
                       const std::string& typed) {
  const size_t start = page.find("<FORM", page.find(heading));
  const std::string form = page.substr(start, page.find("</FORM>", start) - start);
  std::string body;
  for (size_t at = 0; at < form.size();) {
    const size_t input = form.find("<INPUT ", at);
    const size_t area = form.find("<textarea ", at);
    const size_t tagAt = std::min(input, area);
    if (tagAt == std::string::npos) break;
    const size_t tagEnd = form.find('>', tagAt);
    const std::string tag = form.substr(tagAt, tagEnd - tagAt);
    at = tagEnd + 1;
    const std::optional<std::string> name = Attribute(tag, "name");
    if (!name) continue;  // the submit button
    std::string value;
    if (tagAt == area) {
      const size_t close = form.find("</textarea>", at);
      value = Unescape(form.substr(at, close - at));
      at = close;
    } else if (Attribute(tag, "type") == "password") {
      value = typed;
    } else {
      value = Attribute(tag, "value").value_or("");
    }
    body += (body.empty() ? "" : "&") + FormEncode(*name) + "=" + FormEncode(value);
  }
  return body;
}

// ---- The walk --------------------------------------------------------------------

class Walk {
 public:
  Walk() : site_(WalkSettings()), probe_(WalkSettings()), model_(HeaderAt(At(0, 8 * 60))) {}

  // The first request creates the record file.
  void Create() {
    CgiResult result = site_.RunFixedClock(At(0, 8 * 60).now, CgiRequest::Get("act=display"));
    EXPECT_EQ(result.page, FrameStart("Club") + CreatedMessage(WalkLook()));
    EXPECT_EQ(result.records, model_.Bytes());
  }

  // Runs `body` at `when` and checks its page and the record file.
  CgiResult Post(const Moment& when, const std::string& body, const std::string& page,
                 const std::string& what) {
    CgiResult result = site_.RunFixedClock(when.now, CgiRequest::Post(body));
    EXPECT_EQ(result.status, 0) << what << " on day " << when.day;
    EXPECT_EQ(result.page, page) << what << " on day " << when.day;
    EXPECT_EQ(result.records, model_.Bytes()) << what << " on day " << when.day;
    EXPECT_EQ(result.log, "") << what << " on day " << when.day;
    return result;
  }

  void Add(const Moment& when, Member m) {
    m.day = when.day;
    m.stamp = when.stamp;
    model_.StartRequest(when.day);
    model_.Add(m);
    Post(when, EntryBody(m, m.password, "add"), Page(kAdded + Form(m, Posts::Change, m.name)),
         "the add of " + m.name);
  }

  // The member changes the comment with the own password, or the webmaster
  // with the master password; the entry keeps the member's password.
  void Change(const Moment& when, const std::string& name, const std::string& comment,
              bool byMaster = false) {
    model_.StartRequest(when.day);
    const Member* found = model_.Find(name);
    ASSERT_NE(found, nullptr) << name << " on day " << when.day;
    Member m = *found;
    m.comment = comment;
    m.day = when.day;
    m.stamp = when.stamp;
    model_.Replace(m);
    Post(when, EntryBody(m, byMaster ? kMaster : m.password, "newinfo"),
         Page(Changed(name) + Form(m, Posts::Change, name)), "the change of " + name);
  }

  // A change with a password that is neither the member's nor the master's.
  void WrongChange(const Moment& when, const std::string& name) {
    model_.StartRequest(when.day);
    const Member* found = model_.Find(name);
    ASSERT_NE(found, nullptr) << name << " on day " << when.day;
    Member shown = *found;
    shown.comment = "Not mine";
    shown.stamp = when.stamp;
    const std::string body = EntryBody(shown, "guess", "newinfo");
    Post(when, body, Page(Required("Password") + Form(shown, Posts::Change, name)),
         "a change of " + name + " with a wrong password");
  }

  // The member deletes the entry; returns the page, whose form undoes it.
  std::string Delete(const Moment& when, const std::string& name) {
    model_.StartRequest(when.day);
    const Member* found = model_.Find(name);
    EXPECT_NE(found, nullptr) << name << " on day " << when.day;
    if (found == nullptr) return "";
    const Member copy = *found;
    model_.Delete(name);
    deleted_.push_back(copy);
    return Post(when, DeleteBody(name, copy.password),
                Page(kDeleted + Form(copy, Posts::Add, name)), "the delete of " + name)
        .page;
  }

  // The member posts the delete page's form, typing the own password again.
  void Undo(const Moment& when, const std::string& deletePage, const std::string& name) {
    auto copy = std::find_if(deleted_.begin(), deleted_.end(),
                             [&](const Member& m) { return m.name == name; });
    ASSERT_NE(copy, deleted_.end()) << name;
    const std::string body = PostedFrom(deletePage, "was deleted!", copy->password);
    EXPECT_EQ(body, "Name=" + FormEncode(copy->name) + "&E-mail=" + FormEncode(copy->mail) +
                        "&Comment=" + FormEncode(copy->comment) +
                        "&Time+stamp=" + FormEncode(copy->stamp) +
                        "&password=" + FormEncode(copy->password) + "&act=add");
    Member back = *copy;
    back.day = when.day;
    back.stamp = when.stamp;
    model_.StartRequest(when.day);
    model_.Add(back);
    Post(when, body, Page(kAdded + Form(back, Posts::Change, name)), "the undo of " + name);
  }

  // The end of a day: the list shows exactly the entries of the last
  // kExpiry days, the master password lies in no entry, and each member's
  // own password changes the member's entry on a copy of the file.
  void CheckDay(int day) {
    const Moment evening = At(day, 21 * 60);
    model_.StartRequest(day);
    CgiResult result = site_.RunFixedClock(evening.now, CgiRequest::Get("act=display"));
    const std::vector<Member> live = model_.LiveMembers();
    EXPECT_EQ(result.page, DisplayPage(live)) << "day " << day;
    EXPECT_EQ(result.records, model_.Bytes()) << "day " << day;
    for (const Member& m : live) {
      EXPECT_LE(day - m.day, kExpiry) << m.name << " on day " << day;
    }
    EXPECT_EQ(result.records.find(kMaster), std::string::npos) << "day " << day;

    probe_.WriteRecords(result.records);
    Model probe = model_;
    for (const Member& m : live) {
      Member changed = m;
      changed.day = day;
      changed.stamp = evening.stamp;
      probe.StartRequest(day);
      probe.Replace(changed);
      CgiResult tried = probe_.RunFixedClock(
          evening.now, CgiRequest::Post(EntryBody(changed, m.password, "newinfo")));
      EXPECT_EQ(tried.page, Page(Changed(m.name) + Form(changed, Posts::Change, m.name)))
          << "the own password of " << m.name << " on day " << day;
      EXPECT_EQ(tried.records, probe.Bytes()) << m.name << " on day " << day;
    }
    ++checkedDays_;
    livePeak_ = std::max(livePeak_, live.size());
  }

  const Model& model() const { return model_; }
  int checkedDays() const { return checkedDays_; }
  size_t livePeak() const { return livePeak_; }

 private:
  static std::string HeaderAt(const Moment& when) {
    return Line({std::string("0\x01", 2), "0", "0", when.stamp, "0"});
  }

  Installation site_;
  Installation probe_;
  Model model_;
  std::vector<Member> deleted_;
  int checkedDays_ = 0;
  size_t livePeak_ = 0;
};

Member Newcomer(int day, const std::string& suffix = "") {
  char name[32];
  std::snprintf(name, sizeof name, "Member %02d%s", day, suffix.c_str());
  const std::string mailbox = "m" + std::to_string(day) + (suffix.empty() ? "" : "b");
  return {name,
          mailbox + "@example.org",
          "Joined on day " + std::to_string(day),
          "pw" + std::to_string(day) + (suffix.empty() ? "" : "b"),
          day,
          ""};
}

std::string NameOf(int day) { return Newcomer(day).name; }

TEST(SiteLife, SixtyDaysOfAddsChangesDeletesAndExpiry) {
  Walk walk;
  walk.Create();
  std::string keptDeletePage;  // undone three days later
  for (int day = 0; day < kDays; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    int minute = 9 * 60;
    auto next = [&] { return At(day, minute++); };

    walk.Add(next(), Newcomer(day));
    if (day % 3 == 0) walk.Add(next(), Newcomer(day, " b"));
    // Some members keep their entries young.
    if (day % 4 == 1 && day >= 21 && walk.model().Find(NameOf(day - 21)) != nullptr) {
      walk.Change(next(), NameOf(day - 21), "Still here on day " + std::to_string(day));
    }
    if (day == 25) walk.Change(next(), NameOf(3), "Fixed by the webmaster", true);
    if (day >= 1) walk.WrongChange(next(), NameOf(day - 1));
    // Deletes: some undone at once, one three days later.
    if (day % 7 == 2) {
      const std::string page = walk.Delete(next(), NameOf(day - 2));
      if (day == 16 || day == 44) walk.Undo(next(), page, NameOf(day - 2));
      if (day == 23) keptDeletePage = page;
    }
    if (day == 26) walk.Undo(next(), keptDeletePage, NameOf(21));

    walk.CheckDay(day);
    // Added on day 3, kept by the webmaster's edit of day 25 past day 34.
    if (day == 50) {
      EXPECT_NE(walk.model().Find(NameOf(3)), nullptr);
    }
    if (::testing::Test::HasFailure()) break;  // one day's faults say enough
  }
  EXPECT_EQ(walk.checkedDays(), kDays);
  // The walk reached what it is about: entries expired and were compacted
  // away while others were kept young.
  EXPECT_GT(walk.model().Expired(), 20);
  EXPECT_GT(walk.model().Compactions(), 2);
  EXPECT_GT(walk.livePeak(), 30U);
}

}  // namespace
}  // namespace webdir::testing
