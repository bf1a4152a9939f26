// Hostile and broken input through the real program: odd CONTENT_LENGTH
// values, huge bodies and values, broken escapes, NUL and control bytes,
// too many items, binary bytes, unknown methods, broken settings files and
// broken record files. Each gets its page (or a clear message), ends within
// its time limit, and leaves the record file as it was wherever nothing was
// to be written.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/cgi_run.h"
#include "support/member_site.h"

namespace webdir::testing {
namespace {

using namespace members;

// The not-found page of these settings, under a site name of their own.
std::string NotFoundPage(const std::string& site = "Club") {
  Look look = kLook;
  look.site = site;
  return FrameStart(site) + NotFound(look) + kFrameEnd;
}

const std::string kFrameAlone = FrameStart("Club") + kFrameEnd;
const std::string kUnsupported = FrameStart("Club") + kUnsupportedMethod + SearchForm(kLook);
const std::string kTooMany = FailureFrameStart("Club", kBadRequestLine) + kTooManyItems;
const std::string kNameRequired = FrameStart("Club") + Required("Name") + SearchForm(kLook);

std::string ThreeEntries() {
  const std::string stamp = StampNow();
  return Header() + Line({"Ann Lee", "ann@example.org", "first", stamp, "pw"}) +
         Line({"Bob", "bob@example.org", "second", stamp, "pw"}) +
         Line({"Carl", "carl@example.org", "third", stamp, "pw"});
}

CgiRequest Post(std::string body, std::optional<std::string> length) {
  CgiRequest request;
  request.method = "POST";
  request.contentLength = std::move(length);
  request.body = std::move(body);
  return request;
}

CgiRequest Method(std::optional<std::string> method) {
  CgiRequest request = CgiRequest::Get("keyword=Bob&act=profile");
  request.method = std::move(method);
  return request;
}

constexpr int kTimeLimit = 10;  // seconds; a run that takes longer has hung

struct Case {
  const char* what;
  CgiRequest request;
  // The whole page, or a test of it when the page is not fixed.
  std::string page;
  std::function<void(const CgiResult&)> check = nullptr;
  int status = 0;
  std::optional<std::string> records = std::nullopt;  // the file to start with
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string records = c.records.value_or(ThreeEntries());
    Installation site(Settings());
    site.WriteRecords(records);
    CgiRequest request = c.request;
    request.timeoutSeconds = kTimeLimit;
    CgiResult result = site.Run(request);
    ASSERT_NE(result.status, -2) << "no page within " << kTimeLimit << " s";
    if (c.check) {
      c.check(result);
    } else {
      EXPECT_EQ(result.page, c.page);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.records, records) << "a request that writes nothing changed the file";
    }
  }
}

TEST(BadInput, RequestsThatWriteNothing) {
  const std::string profile = "keyword=Nobody&act=profile";
  const std::string big(10 << 20, 'x');
  const std::string oneMb(1 << 20, 'y');
  std::string items10000 = "a=1";
  for (int i = 1; i < 10000; ++i) items10000 += "&a=1";
  std::string items21 = "a=1";
  for (int i = 1; i < 21; ++i) items21 += "&a=1";
  const auto frameOrNotFound = [](const CgiResult& r) {
    EXPECT_TRUE(r.page == NotFoundPage() || r.page == kFrameAlone) << r.page;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.records, ThreeEntries());
  };

  std::vector<Case> cases;
  cases.push_back({"CONTENT_LENGTH missing", Post(profile, std::nullopt), kFrameAlone});
  cases.push_back({"CONTENT_LENGTH negative", Post(profile, "-5"), kFrameAlone});
  cases.push_back({"CONTENT_LENGTH garbage", Post(profile, "abc"), kFrameAlone});
  cases.push_back({"CONTENT_LENGTH huge", Post(profile, "99999999999999999999"), NotFoundPage()});
  cases.push_back({"CONTENT_LENGTH larger than the body", Post(profile, "1000"), NotFoundPage()});
  cases.push_back({"CONTENT_LENGTH smaller than the body",
                   Post(profile + "&act=delete", std::to_string(profile.size())), NotFoundPage()});
  cases.push_back({"CONTENT_LENGTH cutting the action",
                   Post(profile, std::to_string(profile.size() - 3)), kFrameAlone});
  // Past the limit of 4 MiB (the fields are narrow) nothing is read further.
  cases.push_back({"a body of 10 MB", CgiRequest::Post("keyword=" + big + "&act=profile"),
                   FailureFrameStart("Club", kTooLargeLine) + "The request is too large.", nullptr,
                   1});
  const std::string fits(4 * 1024 * 1024 - 20, 'x');
  cases.push_back({"a body just within the limit",
                   CgiRequest::Post("keyword=" + fits + "&act=profile"),
                   FrameStart("Club") + TruncationWarning(std::string(19, 'x'), 19) +
                       NotFoundPage().substr(FrameStart("Club").size())});

  cases.push_back(
      {"a truncated escape at the end", CgiRequest::Get(profile + "%"), "", frameOrNotFound});
  cases.push_back({"a truncated escape of one digit at the end", CgiRequest::Get(profile + "%4"),
                   "", frameOrNotFound});
  cases.push_back({"%00 in an item name", CgiRequest::Get("key%00word=Bob&act=profile"),
                   kNameRequired, nullptr, 1});
  // The value ends at the NUL: "Nob" is not an entry's name.
  cases.push_back(
      {"%00 in a value", CgiRequest::Get("keyword=Nob%00ody&act=profile"), NotFoundPage()});
  cases.push_back({"%00 ends a value at the right place",
                   CgiRequest::Get("keyword=Bob%00xyz&act=profile"), "", [](const CgiResult& r) {
                     EXPECT_TRUE(Contains(r.page, "Here is the entry you're looking for:"))
                         << r.page;
                     EXPECT_TRUE(EndsWith(r.page, kFrameEnd));
                     EXPECT_EQ(r.records, ThreeEntries());
                   }});
  cases.push_back(
      {"%01 in a value", CgiRequest::Get("keyword=%01Bob&act=profile"), NotFoundPage()});
  cases.push_back({"21 items", CgiRequest::Get(items21), kTooMany, nullptr, 1});
  cases.push_back({"10,000 items", CgiRequest::Post(items10000), kTooMany, nullptr, 1});
  cases.push_back({"a value of 1 MB where items have no limit",
                   CgiRequest::Post("keyword=Nobody&a=1&b=2&c=3&d=4&big=" + oneMb + "&act=profile"),
                   NotFoundPage()});
  for (const char* method : {"PUT", "get", "HEAD", "", "POST ", "GET\x01"}) {
    cases.push_back({"unknown method", Method(method), kUnsupported});
  }
  cases.push_back({"no REQUEST_METHOD", Method(std::nullopt), kUnsupported});
  RunCases(cases);
}

TEST(BadInput, WritesOfHostileValuesKeepTheLineFormat) {
  const std::string zs(1 << 20, 'z');
  struct Write {
    const char* what;
    std::string body;
    std::string name;     // as stored
    std::string comment;  // as stored
  };
  const Write writes[] = {
      {"%01 in names and values", "Name=%01Dan&E-ma%01il=d%01@x&Comment=%01&Time+stamp=&act=add",
       "Dan", ""},
      {"a lone LF, encoded and raw",
       "Name=Fay&E-mail=f&Comment=one%0Atwo\nthree&Time+stamp=&act=add", "Fay",
       "one\x02two\x02three"},
      {"control and high bytes",
       "Name=G%02u%1F%7F%FF&E-mail=%80&Comment=%0D%0A%09&Time+stamp=&act=add", "G\x02u\x1f\x7f\xff",
       "\x02\t"},
      {"a name of 1 MB", "Name=" + zs + "&E-mail=&Comment=&Time+stamp=&act=add",
       std::string(19, 'z'), ""},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    Installation site(Settings());
    site.WriteRecords(ThreeEntries());
    CgiRequest request = CgiRequest::Post(w.body);
    request.timeoutSeconds = kTimeLimit;
    CgiResult result = site.Run(request);
    ASSERT_NE(result.status, -2);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.page, kAdded)) << result.page;
    EXPECT_TRUE(EndsWith(result.page, kFrameEnd));
    ASSERT_EQ(result.records.size(), ThreeEntries().size() + kLineSize);
    EXPECT_EQ(result.records.substr(0, ThreeEntries().size()), ThreeEntries());
    const RecordLines lines = LinesOf(result.records);
    const std::string& added = lines.entries.back();
    EXPECT_EQ(SlotOf(added, 0), Slot(w.name, kWidths[0]));
    EXPECT_EQ(SlotOf(added, 2), Slot(w.comment, kWidths[2]));
    EXPECT_EQ(added.substr(kRecordWidth), "\r\n");
    EXPECT_EQ(Named(lines, w.name), 1);
  }
}

TEST(BadInput, RandomBytesEverywhere) {
  std::mt19937 random(7);
  auto bytes = [&](size_t size, bool nul) {
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(nul ? random() % 256 : 1 + random() % 255);
    return text;
  };
  const std::string records = ThreeEntries();
  Installation site(Settings());
  site.WriteRecords(records);
  int runs = 0;
  for (int i = 0; i < 40; ++i) {
    CgiRequest request;
    if (i % 2 == 0) {
      request.queryString = bytes(1 + random() % 4096, false);  // an environment holds no NUL
    } else {
      request = CgiRequest::Post(bytes(1 + random() % 65536, true));
      if (i % 4 == 1) request.contentLength = bytes(1 + random() % 30, false);
    }
    request.timeoutSeconds = kTimeLimit;
    CgiResult result = site.Run(request);
    ++runs;
    SCOPED_TRACE("random request " + std::to_string(i));
    ASSERT_NE(result.status, -2);
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
    // Only a request of a 21st item or one too large names a status.
    std::string_view page = result.page;
    for (std::string_view status : {kBadRequestLine, kTooLargeLine}) {
      if (page.substr(0, status.size()) == status) page.remove_prefix(status.size());
    }
    EXPECT_EQ(page.substr(0, FrameStart("Club").size()), FrameStart("Club"));
    EXPECT_EQ(result.records, records);
  }
  for (int i = 0; i < 10; ++i) {
    CgiRequest request = Method(bytes(1 + random() % 64, false));
    CgiResult result = site.Run(request);
    ++runs;
    EXPECT_EQ(result.page, kUnsupported);
    EXPECT_EQ(result.records, records);
  }
  EXPECT_EQ(runs, 50);
}

TEST(BadInput, BrokenSettingsFiles) {
  const std::string records = ThreeEntries();
  std::mt19937 random(11);
  auto check = [&](const std::string& settings, const std::string& what,
                   const std::function<void(const CgiResult&)>& more) {
    SCOPED_TRACE(what);
    Installation site(settings);
    site.WriteRecords(records);
    CgiRequest request = CgiRequest::Get("keyword=Nobody&act=profile");
    request.timeoutSeconds = kTimeLimit;
    CgiResult result = site.Run(request);
    ASSERT_NE(result.status, -2);
    // A refused settings file's page names its status first.
    const size_t header =
        result.page.rfind(kServerErrorLine, 0) == 0 ? sizeof kServerErrorLine - 1 : 0;
    EXPECT_EQ(result.page.substr(header, 47), "Content-type: text/html; charset=UTF-8\n\n<HTML>\n");
    EXPECT_EQ(result.records, records);
    more(result);
  };
  // Settings that describe no usable entry are refused after the title and
  // body lines, with status 1.
  const auto refused = [](const CgiResult& r) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.page.substr(0, FailureFrameStart("").size()), FailureFrameStart(""));
    EXPECT_FALSE(EndsWith(r.page, kFrameEnd));
  };
  check("", "an empty settings file", refused);
  for (int i = 0; i < 10; ++i) {
    std::string noise(100 + random() % 20000, '\0');
    for (char& c : noise) c = static_cast<char>(random() % 256);
    check(noise, "random bytes " + std::to_string(i),
          [](const CgiResult& r) { EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status; });
  }
  // A line of 100 KB is read in pieces of 4999 bytes, each taken as a line:
  // the site name is the first piece after its '=', the pieces after it
  // fill the values that follow.
  SettingsFile longSite = Settings();
  longSite.site = std::string(100 << 10, 'S');
  check(longSite.Text(), "a 100 KB site name", [](const CgiResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.page, NotFoundPage(std::string(4999 - 5, 'S')));
  });
  SettingsFile longNote = Settings();
  longNote.unused = {std::string(100 << 10, 'n')};
  check(longNote.Text(), "a 100 KB line in the unread section", [](const CgiResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.page, NotFoundPage());
  });
}

TEST(BadInput, BrokenRecordFiles) {
  std::mt19937 random(13);
  auto noise = [&](size_t size) {
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    return text;
  };
  const std::string damaged = FailureFrameStart("Club") + DamagedMessage(kLook);
  std::vector<Case> cases;
  for (int i = 0; i < 5; ++i) {
    // Not a whole number of lines: refused, and not touched.
    std::string bytes = noise(kLineSize * (1 + random() % 50) + 1 + random() % 121);
    cases.push_back({"random bytes of a broken length", CgiRequest::Get("act=display"), damaged,
                     nullptr, 0, bytes});
  }
  for (int i = 0; i < 5; ++i) {
    // Whole lines of random bytes whose first line does not end where this
    // width ends a line: a file of another width, refused and not touched.
    std::string bytes = noise(kLineSize * (1 + random() % 50));
    bytes[kLineSize - 2] = 'x';
    cases.push_back({"random whole lines of another width", CgiRequest::Get("act=display"), damaged,
                     nullptr, 0, bytes});
  }
  for (int i = 0; i < 5; ++i) {
    // Whole lines of random bytes, the header line ending in its CR LF and
    // its first byte not a digit: the counter is reset in place and the
    // request is served.
    std::string bytes = noise(kLineSize * (1 + random() % 50));
    bytes[0] = 'x';
    bytes[kLineSize - 2] = '\r';
    bytes[kLineSize - 1] = '\n';
    std::string repaired = bytes;
    repaired[0] = '0';
    repaired[1] = '\x01';
    const auto served = [repaired](const CgiResult& r) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.page.substr(0, FrameStart("Club").size()), FrameStart("Club"));
      EXPECT_TRUE(Contains(r.page, kCounterReset)) << r.page;
      EXPECT_TRUE(EndsWith(r.page, kFrameEnd)) << r.page;
      EXPECT_EQ(r.records, repaired);
    };
    cases.push_back(
        {"random whole lines, listed", CgiRequest::Get("act=display"), "", served, 0, bytes});
    cases.push_back({"random whole lines, searched",
                     CgiRequest::Get("keyword=a+b&search+field=all&sort+option=E-mail&act=search"),
                     "", served, 0, bytes});
  }
  RunCases(cases);
}

TEST(BadInput, StrayLineEndInsideALineStopsTheCompactionNotTheFile) {
  // A line end inside a line (a file edited by hand) splits that line in
  // two when the lines are read one by one. The compaction that is due must
  // then leave the file as it is rather than write lines of other lengths.
  const std::string stamp = StampNow();
  std::string bob = Line({"Bob", "bob@example.org", "two\nlines", stamp, "pw"});
  std::string gone = Line({"Carl", "carl@example.org", "third", stamp, "pw"});
  gone[0] = '\x01';
  const std::string records =
      Header(1) + Line({"Ann Lee", "ann@example.org", "first", stamp, "pw"}) + bob + gone;
  Installation site(Settings(36500, 1));
  site.WriteRecords(records);
  CgiResult result = site.Run(CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(Contains(result.page, kDamaged));
  EXPECT_TRUE(EndsWith(result.page, kFrameEnd)) << result.page;
  EXPECT_EQ(result.records, records);
  CgiResult again = site.Run(CgiRequest::Get("act=display"));
  EXPECT_FALSE(Contains(again.page, kDamaged)) << again.page;
}

}  // namespace
}  // namespace webdir::testing
