// What every page of the built program has in common, and how it shows
// texts: the CGI header of every page (failure pages included), cuts that
// never split a UTF-8 character, the delete box under a single result, web
// links that keep their scheme and empty addresses without a link, the
// day-name diagnostic kept out of the page, and the diagnostic line each
// failure page leaves in the web server's error log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "actions_fixture.h"
#include "front_fixture.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

// Spelled out here rather than taken from the fixtures, so the header test has its own copy to
// compare with. The second newline is the blank line that ends a CGI header block.
constexpr char kHeader[] = "Content-type: text/html; charset=UTF-8\n\n";

// Each search resumes one byte after the last match, so overlapping matches would count: "aa" is
// found twice in "aaa". The strings passed here cannot overlap themselves, so for them the result
// is the plain number of occurrences.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// ---- Failure pages and their diagnostic lines --------------------------

std::string MissingSettingsPage(int cause) {
  // Built without FailureFrameStart or a Look, because the site's name and webmaster come from the
  // settings that could not be read. The page gives the bare errno number, while the log line for
  // the same failure gives its strerror text.
  return std::string(kServerErrorLine) + kHeader +
         "<HTML>\n<BODY BGCOLOR=\"#ffffff\">\n<H1><font color=\"#ff0000\">Sorry, the quillory "
         "initiation file is not present!  Contact web master please!</H1><br>\nThe cause for "
         "failure to open the ini file is: " +
         std::to_string(cause) + "</font></BODY></HTML>\n";
}

// Shared ending of the three failure pages below, which are sent when the settings were read and a
// webmaster address is therefore known.
std::string WebmasterAndLink(const Look& look) {
  return "Please contact the <a href=\"mailto:" + look.webmaster + "\">webmaster</a>.\n<HR>\n" +
         "<CENTER>\n" + MainPageLink(look) + "</CENTER>\n";
}

// The reason is inserted byte for byte and must match the program's sentence, final full stop
// included. The same sentence is expected in the log after "is refused: ".
std::string ModelRefusedPage(const std::string& reason, const Look& look = front::kLook) {
  return FailureFrameStart(look.site) +
         "<H1><font color=\"#ff0000\">The settings file describes entries that the database "
         "cannot hold: " +
         reason + "</font></H1>\n" + WebmasterAndLink(look);
}

// Differs from ModelRefusedPage only in its opening sentence: there the database cannot hold the
// entries, here the directory's own forms would not fit the fields. Double quotes in the reason
// are expected in the page as they stand.
std::string FormsRefusedPage(const std::string& reason, const Look& look = front::kLook) {
  return FailureFrameStart(look.site) +
         "<H1><font color=\"#ff0000\">The settings file makes a field too narrow for the "
         "directory's own forms: " +
         reason + "</font></H1>\n" + WebmasterAndLink(look);
}

std::string WriteFailedPage(const Look& look) {
  return FailureFrameStart(look.site) +
         "<H1><font color=\"#ff0000\">Sorry, your entry could not be saved: the database file "
         "could not be written. Nothing was changed.</font></H1>\n" +
         WebmasterAndLink(look);
}

// One failure: how the installation is set up, the request, the page, the
// status and the diagnostic line (built from the installation's paths).
struct Failure {
  std::string what;
  // Runs after the normal settings and records are in place, so it only has to break the one thing
  // the case is about.
  std::function<void(Installation&)> setUp;
  CgiRequest request;
  std::string page;
  // The program's exit status, which is not 1 for every failure: the damaged record file is
  // reported with 0.
  int status;
  // A function and not a string, because the paths in the line are known only once the test has
  // made its Installation.
  std::function<std::string(const Installation&)> log;
};

// A change of "Ann" on the front site, whose record file holds two lines.
std::string ChangeAnn() { return "Name=Ann&Town=Bergen&Comment=&Date=&act=newinfo"; }
std::string TwoLines() { return front::HeaderLine() + front::AddedLine("Ann", "Oslo", "Tea"); }

// The table serves two tests: one checks status, log and records as well as the page, the other
// reuses the page for the header check. A case added here is therefore run by both.
std::vector<Failure> Failures() {
  using front::kLook;
  using front::SiteSettings;
  std::vector<Failure> failures;
  failures.push_back({"settings missing",
                      [](Installation& site) { std::filesystem::remove(site.SettingsPath()); },
                      CgiRequest::Get("act=display"), MissingSettingsPage(ENOENT), 1,
                      [](const Installation& site) {
                        return "dir.cgi: cannot read the settings file " + site.SettingsPath() +
                               ": " + std::strerror(ENOENT) + "\n";
                      }});
  failures.push_back(
      {"settings of two fields",
       [](Installation& site) {
         // Fields and inputs are shortened together so that the two lists still match in length,
         // and the field count is what the refusal must name.
         SettingsFile s = SiteSettings();
         s.fields.resize(2);
         s.inputs.resize(2);
         site.WriteSettings(s);
       },
       CgiRequest::Get("act=display"),
       ModelRefusedPage(
           "The number of fields must be between 3 and 20; the settings file gives 2."),
       1,
       [](const Installation& site) {
         return "dir.cgi: the settings file " + site.SettingsPath() +
                " is refused: The number of fields must be between 3 and 20; the settings file "
                "gives 2.\n";
       }});
  // A field keeps one byte less than its width, so the six letters of "search" need a width of 7,
  // and a width of 5 would keep only four of them. Fields are numbered from 1 in the message, so
  // field 4 is fields[3].
  const std::string narrow =
      "Field 4 (Date) is 5 bytes wide, but the action \"search\" of the search form is sent in "
      "its place and would be cut; it needs a width of at least 7.";
  // The log function captures the sentence by value because it is called after Failures has
  // returned, when the local variable no longer exists.
  failures.push_back({"a field too narrow for the forms",
                      [](Installation& site) {
                        SettingsFile s = SiteSettings();
                        s.fields[3].width = 5;
                        site.WriteSettings(s);
                      },
                      CgiRequest::Get("act=display"), FormsRefusedPage(narrow), 1,
                      [narrow](const Installation& site) {
                        return "dir.cgi: the settings file " + site.SettingsPath() +
                               " is refused: " + narrow + "\n";
                      }});
  failures.push_back({"record file in a missing folder",
                      [](Installation& site) {
                        SettingsFile s = SiteSettings();
                        // The folder "nowhere" is never made. Creating a file does not create its
                        // folder, so opening the record file fails with ENOENT even though a
                        // missing record file alone would simply be created.
                        s.recordFile = site.Root() + "/nowhere/records.dat";
                        site.WriteSettings(s);
                      },
                      CgiRequest::Get("act=display"),
                      FailureFrameStart(front::kSite) + CannotOpenMessage(kLook), 1,
                      [](const Installation& site) {
                        return "dir.cgi: the record file cannot be opened or created: opening " +
                               site.Root() + "/nowhere/records.dat: " + std::strerror(ENOENT) +
                               "\n";
                      }});
  // The five extra bytes of "oops\n" make the length 2 * 82 + 5 = 169, which is no multiple of 82.
  // The file must be left as it is, extra bytes included.
  failures.push_back(
      {"damaged record file", [](Installation& site) { site.WriteRecords(TwoLines() + "oops\n"); },
       CgiRequest::Get("act=display"), FailureFrameStart(front::kSite) + DamagedMessage(kLook), 0,
       [](const Installation& site) {
         return "dir.cgi: the record file " + site.RecordsPath() +
                " is damaged: its length is not a whole number of lines of 82 "
                "bytes; nothing was done\n";
       }});
  // With room for only one line the change fails while its journal is being written, before the
  // record file is touched. That is why the log line names the journal and not the record file.
  CgiRequest full = CgiRequest::Post(ChangeAnn());
  full.fileSizeLimit = front::kLineSize;  // the change's journal cannot be written
  failures.push_back(
      {"a change at the file size limit", [](Installation& site) { site.WriteRecords(TwoLines()); },
       full, WriteFailedPage(kLook), 1,
       [](const Installation& site) {
         return "dir.cgi: a write to the record file failed: writing " + site.Root() +
                "/data/.records.dat.journal: " + std::strerror(EFBIG) + "\n";
       }});
  CgiRequest fullAdd = CgiRequest::Post("Name=Bob&Town=Rome&Comment=&Date=&act=add");
  // The header and Ann already take up the two lines allowed, so the appended line for Bob is what
  // exceeds the limit. Unlike the change above, the add is expected to fail on the record file
  // itself.
  fullAdd.fileSizeLimit = 2 * front::kLineSize;
  failures.push_back({"an add at the file size limit",
                      [](Installation& site) { site.WriteRecords(TwoLines()); }, fullAdd,
                      WriteFailedPage(kLook), 1,
                      [](const Installation& site) {
                        return "dir.cgi: a write to the record file failed: writing " +
                               site.RecordsPath() + ": " + std::strerror(EFBIG) + "\n";
                      }});
  // A copy started under another name is named so (the settings it looks
  // for, staff.ini beside it, are missing).
  CgiRequest renamed = CgiRequest::Get("act=display");
  // Two dots in the name show the two rules apart: the settings name is cut at the first dot,
  // giving staff.ini and not staff.v2.ini, while the log line starts with the whole file name,
  // staff.v2.cgi.
  renamed.invocationPath = "./staff.v2.cgi";
  failures.push_back({"a copy started under another name", [](Installation&) {}, renamed,
                      MissingSettingsPage(ENOENT), 1,
                      [](const Installation&) {
                        return "staff.v2.cgi: cannot read the settings file ./staff.ini: " +
                               std::string(std::strerror(ENOENT)) + "\n";
                      }});
  return failures;
}

TEST(FailurePages, EachWritesOneDiagnosticLineAndKeepsItsPage) {
  for (const Failure& f : Failures()) {
    SCOPED_TRACE(f.what);
    Installation site(front::SiteSettings());
    site.WriteRecords(TwoLines());
    f.setUp(site);
    // Read after setUp, since a case may itself change the records, as the damaged file does. The
    // comparison at the end then shows that the failing request left the file exactly as it found
    // it, with no half-written line.
    const std::string before = site.RecordsExist() ? site.ReadRecords() : "";
    CgiResult result = site.Run(f.request);
    EXPECT_EQ(result.status, f.status);
    EXPECT_EQ(result.page, f.page);
    EXPECT_EQ(result.log, f.log(site));
    EXPECT_EQ(result.records, before);
  }
}

// The writing actions on the front site's two lines.
std::vector<std::string> ReadOnlyWrites() {
  // Each body needs a write on these records: Bob is new and would be appended, while Ann is on
  // file and would be changed or deleted.
  return {"Name=Bob&Town=Rome&Comment=&Date=&act=add", ChangeAnn(), "name=Ann&act=delete"};
}

// Makes a file unwritable for the program: mode 0400, or for root (whom
// permission bits do not stop) the immutable attribute.
class Unwritable {
 public:
  explicit Unwritable(std::string path) : path_(std::move(path)) {
    // For an ordinary user, mode 0400 still lets the owner read, so the program gets as far as the
    // write. Either way ok_ tells whether the protection was really set; a file system without the
    // attribute, or a root without the right to set it, leaves it false.
    ok_ = ::geteuid() != 0 ? ::chmod(path_.c_str(), 0400) == 0 : SetImmutable(true);
  }
  ~Unwritable() {
    // An immutable file cannot be changed or deleted even by root, so the attribute must be gone
    // before the installation's files can be removed. The tests declare the Unwritable after the
    // Installation, so it is destroyed first. Mode 0400 needs no undoing, because deleting a file
    // depends on the permissions of its folder.
    if (ok_ && ::geteuid() == 0) SetImmutable(false);
  }
  bool ok() const { return ok_; }

 private:
  bool SetImmutable(bool on) {
    // Read-only access is enough for both ioctls, and it is needed when the attribute is taken
    // off, since an immutable file cannot be opened for writing.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      // The flags are read first and only this one bit is changed, so other attributes of the file
      // survive. Writing FS_IMMUTABLE_FL alone would clear them.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::string path_;
  bool ok_ = false;
};

// A record file the program may read but not write: each writing action
// gives the failure page and one diagnostic line naming the file.
TEST(FailurePages, ReadOnlyRecordFileGivesTheFailurePageAndOneLine) {
  for (const std::string& body : ReadOnlyWrites()) {
    SCOPED_TRACE(body);
    Installation site(front::SiteSettings());
    site.WriteRecords(TwoLines());
    Unwritable unwritable(site.RecordsPath());
    // GTEST_SKIP returns from the whole test, so the remaining bodies are not tried either. They
    // would meet the same obstacle.
    if (!unwritable.ok()) GTEST_SKIP() << "the record file cannot be made unwritable here";
    CgiResult result = site.Run(CgiRequest::Post(body));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.page, WriteFailedPage(front::kLook));
    EXPECT_EQ(result.records, TwoLines());
    EXPECT_EQ(Count(result.log, "\n"), 1) << result.log;
    // Calling rfind with position 0 tests only whether the log starts with this text. The reason
    // after the colon is left open here because it depends on how the file was protected; the next
    // test checks it.
    EXPECT_EQ(
        result.log.rfind(
            "dir.cgi: a write to the record file failed: writing " + site.RecordsPath() + ": ", 0),
        0U)
        << result.log;
  }
}

// The reason in that line is why the file may not be written (permission,
// as the creation and the compaction of such a file say), not the error of
// a write through the descriptor opened for reading only (EBADF, "Bad file
// descriptor").
TEST(FailurePages, ReadOnlyRecordFileNamesWhyItCannotBeWritten) {
  for (const std::string& body : ReadOnlyWrites()) {
    SCOPED_TRACE(body);
    Installation site(front::SiteSettings());
    site.WriteRecords(TwoLines());
    Unwritable unwritable(site.RecordsPath());
    if (!unwritable.ok()) GTEST_SKIP() << "the record file cannot be made unwritable here";
    CgiResult result = site.Run(CgiRequest::Post(body));
    const std::string line =
        "dir.cgi: a write to the record file failed: writing " + site.RecordsPath() + ": ";
    // Which of the two appears depends on Unwritable: mode 0400 gives EACCES to an ordinary user,
    // and the immutable attribute gives EPERM to root. Whole-string equality also ensures that
    // nothing follows the line.
    EXPECT_TRUE(result.log == line + std::strerror(EACCES) + "\n" ||
                result.log == line + std::strerror(EPERM) + "\n")
        << result.log;
  }
}

// A request that succeeds writes nothing to the error log.
TEST(FailurePages, ServedRequestsWriteNoDiagnosticLine) {
  // One installation serves all four requests in turn, so the list at the end also includes the
  // Bob added just before it.
  front::Site site;
  site.installation.WriteRecords(TwoLines());
  for (const std::string& query :
       {std::string("act=nothing"), std::string("Name=Ann&act=profile"),
        std::string("Name=Bob&Town=Rome&Comment=&Date=&act=add"), std::string("act=display")}) {
    CgiResult result = site.Get(query);
    EXPECT_EQ(result.status, 0) << query;
    EXPECT_EQ(result.log, "") << query;
  }
}

// ---- The CGI header ------------------------------------------------------

TEST(Header, EveryPageStartsWithTheCharsetHeader) {
  using front::kLook;
  using front::kSite;
  struct Case {
    std::string what;
    std::function<void(Installation&)> setUp;
    CgiRequest request;
    std::string page;
  };
  std::vector<Case> cases;
  // Failures come first and bring their own pages; the cases added below are answers of a running
  // site, among them two that also carry a Status line.
  for (const Failure& f : Failures()) cases.push_back({f.what, f.setUp, f.request, f.page});
  const auto keep = [](Installation&) {};
  // The page ends with the message: no list and no kFrameEnd follow, although the request asked
  // for a display.
  cases.push_back({"record file created",
                   [](Installation& site) { std::filesystem::remove(site.RecordsPath()); },
                   CgiRequest::Get("act=display"), FrameStart(kSite) + CreatedMessage(kLook)});
  cases.push_back({"counter reset",
                   [](Installation& site) {
                     std::string bytes = TwoLines();
                     // The header line starts with the counter, so an 'x' in its first byte leaves
                     // no number to read. The length is unchanged; otherwise the file would count
                     // as damaged and give a different page.
                     bytes[0] = 'x';
                     site.WriteRecords(bytes);
                   },
                   CgiRequest::Get("act=nothing"),
                   FrameStart(kSite) + CounterResetMessage(kLook) + kFrameEnd});
  cases.push_back({"no query string", keep, front::NoQueryString(),
                   FrameStart(kSite) + kComeOn + SearchForm(kLook)});
  CgiRequest put = CgiRequest::Get("act=display");
  // An unsupported method is answered with an ordinary page and the search form. It has no Status
  // line, and the display asked for in the query is not carried out.
  put.method = "PUT";
  cases.push_back({"unsupported method", keep, put,
                   FrameStart(kSite) + kUnsupportedMethod + SearchForm(kLook)});
  std::string items;
  // Together with "act=x" this makes 22 items. The refusal is a failure page with a Status line,
  // and its text follows the frame start directly.
  for (int k = 0; k < 21; ++k) items += "a=b&";
  cases.push_back({"too many items", keep, CgiRequest::Get(items + "act=x"),
                   FailureFrameStart(kSite, kBadRequestLine) + kTooManyItems});
  cases.push_back({"request too large", keep,
                   CgiRequest::Post("act=display&x=" + std::string(5 << 20, 'x')),
                   FailureFrameStart(kSite, kTooLargeLine) + "The request is too large."});
  cases.push_back(
      {"frame alone", keep, CgiRequest::Get("act=nothing"), FrameStart(kSite) + kFrameEnd});
  cases.push_back({"one result", keep, CgiRequest::Get("Name=Ann&act=profile"),
                   FrameStart(kSite) + kProfileFound +
                       front::EntryForm("Ann", "Oslo", "Tea", Posts::Change, "Ann") + kFrameEnd});
  cases.push_back({"not found", keep, CgiRequest::Get("Name=Zed&act=profile"),
                   FrameStart(kSite) + NotFound(kLook) + kFrameEnd});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(front::SiteSettings());
    site.WriteRecords(TwoLines());
    c.setUp(site);
    CgiResult result = site.Run(c.request);
    // A failure's page names its HTTP status in the header's first line;
    // no other page has a Status line.
    const size_t status = result.page.rfind("Status: ", 0) == 0 ? result.page.find('\n') + 1 : 0;
    // The offset skips a leading Status line, newline included, and is 0 without one. The
    // subtraction leaves out the terminating zero that sizeof counts in an array.
    EXPECT_EQ(result.page.substr(status, sizeof kHeader - 1), kHeader);
    // The counts cover the whole page, so a header printed a second time in the body would be
    // caught as well.
    EXPECT_EQ(Count(result.page, "Status: "), status == 0 ? 0 : 1);
    EXPECT_EQ(Count(result.page, "Content-type:"), 1);
    // The full comparison comes last. Its expected text is built from shared fixture constants, so
    // the checks above, which use kHeader from this file, would still notice a mistake in those
    // constants.
    EXPECT_EQ(result.page, c.page);
  }
}

// ---- Cuts never split a character ---------------------------------------

// Adds on the front site: Name keeps 9 bytes, Town 19, Comment 29.
TEST(Cuts, ItemsAreCutAtTheStartOfACharacterThatDoesNotFit) {
  using front::AddedLine;
  using front::HeaderLine;
  struct Case {
    std::string what;
    // Also the index into the arrays of posted and stored values in the loop.
    int field;  // 0 Name, 1 Town, 2 Comment
    std::string posted;
    std::string cut;
    // The number of bytes the warning must name, which is the field's width less one. It is the
    // limit and not the length kept: the first case keeps 8 bytes and still reports 9.
    int limit;
  };
  // One byte short of the limits 19 and 29. The two-byte character would end at byte 20 and the
  // three-byte one at 31, so neither fits and exactly the plain letters remain.
  const std::string a18(18, 'a');
  const std::string a28(28, 'c');
  // With a limit of 9, "abcdefgh" and a two-byte character make 10 bytes, so the character goes as
  // a whole and 8 bytes stay. Six letters and a three-byte character make exactly 9, so only the
  // 'x' after them is lost. Bytes that form no valid sequence get no such care: 0xE9 could lead
  // three bytes, but "xy" does not continue it, so it is kept as the ninth byte.
  const std::vector<Case> cases = {
      {"two-byte character across the cut", 0, "abcdefgh\xC3\xA9", "abcdefgh", 9},
      {"three-byte character across the cut", 0, "abcdefg\xE2\x82\xAC", "abcdefg", 9},
      {"three-byte character, two bytes in", 0,
       "abcdef\xE2\x82\xAC"
       "x",
       "abcdef\xE2\x82\xAC", 9},
      {"four-byte character across the cut", 0, "abcdef\xF0\x9F\x98\x80x", "abcdef", 9},
      {"four-byte character, one byte in", 0, "abcdefgh\xF0\x9F\x98\x80", "abcdefgh", 9},
      {"a character that ends at the cut stays", 0, "abcdefg\xC3\xA9!", "abcdefg\xC3\xA9", 9},
      {"a continuation byte without its lead is cut where it stands", 0, "abcdefghi\x80\x80",
       "abcdefghi", 9},
      {"a byte that leads no sequence (0xC0) is cut where it stands", 0, "abcdefgh\xC0\x80",
       "abcdefgh\xC0", 9},
      {"a byte past the leads (0xF5) is cut where it stands", 0, "abcdefgh\xF5\x80\x80\x80",
       "abcdefgh\xF5", 9},
      {"a Latin-1 byte is a byte", 0, "abcdefgh\xE9xy", "abcdefgh\xE9", 9},
      {"the town field", 1, a18 + "\xC3\xBC", a18, 19},
      {"the text area", 2, a28 + "\xE2\x82\xAC", a28, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    front::Site site;
    std::string values[3] = {"Ann", "Oslo", "Tea"};
    // Only the field under test differs from a short, plain entry, so the page must carry a single
    // warning and the other two values must be stored unchanged.
    values[c.field] = c.posted;
    std::string stored[3] = {"Ann", "Oslo", "Tea"};
    stored[c.field] = c.cut;
    // Encoding lets bytes such as 0x80 or 0xF5, and the '!' in one case, reach the program
    // unchanged inside the form body.
    CgiResult result =
        site.Post("Name=" + FormEncode(values[0]) + "&Town=" + FormEncode(values[1]) +
                  "&Comment=" + FormEncode(values[2]) + "&Date=&act=add");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(front::kSite) + TruncationWarning(c.cut, c.limit) +
                               front::Added(stored[0], stored[1], stored[2]) + kFrameEnd);
    EXPECT_EQ(result.records, HeaderLine() + AddedLine(stored[0], stored[1], stored[2]));
  }
}

// A numbered name keeps at most the name width less 5 bytes of its base:
// 5 on the front site, cut at the start of a character that would not fit.
TEST(Cuts, NumberedNameIsCutAtTheStartOfACharacter) {
  struct Case {
    std::string what;
    std::string name;
    // The base and its suffix must fit the 9 bytes a name keeps, so a base of 5 leaves 4 for the
    // hyphen and the number.
    std::string numbered;
    std::string link;  // the name as the same-name row's link has it
  };
  // The first name is 7 bytes long and its fifth byte is only the first half of a character, so
  // the base shrinks to "abcd". In the other two the fifth byte ends a character or stands alone,
  // and all 5 bytes stay. The literals are split before "f" because it is a hexadecimal digit and
  // would otherwise be read as part of the escape.
  const std::vector<Case> cases = {
      {"a two-byte character across the cut",
       "abcd\xC3\xA9"
       "f",
       "abcd-1", "abcd%C3%A9f"},
      {"a Latin-1 byte is a byte",
       "abcd\xE9"
       "f",
       "abcd\xE9-1", "abcd%E9f"},
      {"a character that ends at the cut stays",
       "abc\xC3\xA9"
       "f",
       "abc\xC3\xA9-1", "abc%C3%A9f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    front::Site site;
    // An entry with the same name must already be on file, since that is what makes the add number
    // the new one.
    const std::string first = front::Line({c.name, "Oslo", "", "", ""});
    site.installation.WriteRecords(front::HeaderLine() + first);
    CgiResult result =
        site.Post("Name=" + FormEncode(c.name) + "&Town=Rome&Comment=&Date=&act=add");
    // The row shows the older entry under its full name, raw in the text and percent-encoded in
    // the link. Cutting applies only to the name given to the new entry.
    const std::string row = "<tr>\n<td rowspan=\"1\"><p align=\"center\"><a href=\"" +
                            std::string(front::kLook.script) + "?keyword=" + c.link +
                            "&act=profile\">" + c.name + "</a>\n";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(front::kSite) + OneSameName(c.name) + kSameNameTable + row +
                               "</table>\n<hr>" +
                               front::EntryForm(c.numbered, "Rome", "", Posts::Change, c.numbered) +
                               kFrameEnd);
    // The new line is appended after the older one, which must not change.
    EXPECT_EQ(result.records,
              front::HeaderLine() + first + front::AddedLine(c.numbered, "Rome", ""));
  }
}

// ---- The delete box under a single result --------------------------------

namespace act = actions;

const act::Entry kAnn{"Ann Lee", "ann@example.org", "ann.example.org", "Tea", "01/02/2026", ""};
// The texts are chosen so that "PARIS", "carl" and "spring" each match Carl and nothing in Ann's
// entry. A change to either entry must keep it so, or the single-result tests would find none or
// two.
const act::Entry kCarl{"Carl Diaz",       "carl@example.org", "carl.example.org",
                       "Paris in spring", "02/03/2026",       ""};

TEST(DeleteBox, OneResultOfASearchOrAListHoldsTheEntrysName) {
  struct Case {
    std::string what;
    SettingsPasswords passwords;
    std::vector<std::string> lines;
    std::string body;
    // Must belong to the same site as the passwords above, because the expected form is drawn with
    // it.
    const Look* look;
  };
  // A named variable because SearchBody takes the password by address; cases without a password
  // leave the argument out.
  const std::string seek = "seek";
  // Both ways to a single result are covered: a search that only Carl matches, and a list in which
  // Ann's line is marked deleted and so is not counted.
  const std::vector<Case> cases = {
      {"a search in all fields",
       act::kPasswordsOff,
       {act::Line(kAnn), act::Line(kCarl)},
       act::SearchBody("PARIS"),
       &act::kOpenLook},
      {"a search in the name field",
       act::kPasswordsOff,
       {act::Line(kAnn), act::Line(kCarl)},
       act::SearchBody("carl", "Name"),
       &act::kOpenLook},
      {"a search with the search password",
       act::kPasswordsGuarded,
       {act::Line(kAnn), act::Line(kCarl)},
       act::SearchBody("spring", "all", "Name", &seek),
       &act::kGuardedLook},
      {"a list of one live entry",
       act::kPasswordsOff,
       {act::DeletedLine(kAnn), act::Line(kCarl)},
       "act=display",
       &act::kOpenLook},
      {"a list of one live entry with the search password",
       act::kPasswordsGuarded,
       {act::DeletedLine(kAnn), act::Line(kCarl)},
       "password=seek&act=display",
       &act::kGuardedLook},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(act::SiteSettings(c.passwords));
    const std::string records = act::Records(c.lines);
    site.WriteRecords(records);
    CgiResult result = act::PostAt(site, c.body);
    EXPECT_EQ(result.status, 0);
    // The delete box must read "Carl Diaz" as stored, and not the search word, so that deleting
    // from this form names the entry itself.
    EXPECT_EQ(result.page,
              act::Page(kOneFound + act::EntryForm(kCarl, Posts::Change, *c.look, "Carl Diaz")));
    EXPECT_EQ(result.records, records);
  }
}

// Elsewhere the delete box holds the first item as it came.
TEST(DeleteBox, ProfileAndChangeHoldTheFirstItem) {
  Installation site(act::SiteSettings());
  site.WriteRecords(act::Records({act::Line(kAnn), act::Line(kCarl)}));
  // The name is found whatever its case and spacing. The form shows the stored "Carl Diaz", while
  // the delete box keeps the letters as typed, with the two spaces reduced to one.
  CgiResult result = act::PostAt(site, act::NameBody("carl  DIAZ", "profile"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, act::Page(kProfileFound + act::EntryForm(kCarl, Posts::Change,
                                                                  act::kOpenLook, "carl DIAZ")));

  const act::Entry posted{"CARL diaz", "carl@new.org", "", "Moved", "", ""};
  // A change replaces the whole entry: the name takes the posted spelling, the homepage left empty
  // is cleared, and the stamp is the program's own, although none was posted.
  const act::Entry stored{"CARL diaz", "carl@new.org", "", "Moved", act::kStamp, ""};
  result = act::PostAt(site, act::EntryBody(posted, "newinfo", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            act::Page(Changed("CARL diaz") +
                      act::EntryForm(stored, Posts::Change, act::kOpenLook, "CARL diaz")));
  // The changed entry stays in its place on the second line; nothing is appended and Ann's line is
  // untouched.
  EXPECT_EQ(result.records, act::Records({act::Line(kAnn), act::Line(stored)}));
}

// ---- Web and mail links ----------------------------------------------------

// One entry's rows on the actions site, with its e-mail and homepage cells
// as given.
std::string RowWith(const std::string& name, const std::string& mailCell,
                    const std::string& homeCell, const std::string& comment) {
  // The name cell spans two rows because the comment has a line of its own below the mail and
  // homepage cells, whose two columns it covers. Cells and comment go in as given, so callers pass
  // text that is already escaped.
  return NameCell(name, 2, RowLink::Plain, act::kOpenLook) + mailCell + homeCell + "</tr>\n" +
         "<td colspan=\"2\"><b>Comment:</b>" + comment + "</td>\n";
}

std::string Linked(const std::string& href, const std::string& shown) {
  return "<td colspan=\"1\"><a href=\"" + href + "\">" + shown + "</a></td>\n";
}

TEST(Links, HomepageWithItsSchemeIsLinkedAsItStands) {
  Installation site(act::SiteSettings());
  const std::vector<act::Entry> entries = {
      {"Carol", "carol@example.de", "https://carol.example.de", "A", "01/02/2026", ""},
      {"Dan", "dan@example.org", "HTTP://dan.example.org", "B", "01/02/2026", ""},
      {"Eve", "eve@example.net", "Https://eve.example/?a=1&b=2", "C", "01/02/2026", ""},
      {"Finn", "finn@example.com", "finn.example.com/~finn", "D", "01/02/2026", ""},
      {"Gus", "", "", "E", "01/02/2026", ""},
      {"Hal", "hal@example.org", "httpx.example.org", "F", "01/02/2026", ""},
      {"Ida", "", "https:/ida.example.org", "G", "01/02/2026", ""},
  };
  std::vector<std::string> lines;
  for (const act::Entry& e : entries) lines.push_back(act::Line(e));
  site.WriteRecords(act::Records(lines));
  // An empty address still gets its cell, which keeps the columns in line, but no anchor.
  const std::string empty = "<td colspan=\"1\"></td>\n";
  const std::string rows =
      RowWith("Carol", Linked("mailto:carol@example.de", "carol@example.de"),
              Linked("https://carol.example.de", "https://carol.example.de"), "A") +
      RowWith("Dan", Linked("mailto:dan@example.org", "dan@example.org"),
              Linked("HTTP://dan.example.org", "HTTP://dan.example.org"), "B") +
      RowWith("Eve", Linked("mailto:eve@example.net", "eve@example.net"),
              Linked("Https://eve.example/?a=1&amp;b=2", "Https://eve.example/?a=1&amp;b=2"), "C") +
      RowWith("Finn", Linked("mailto:finn@example.com", "finn@example.com"),
              Linked("http://finn.example.com/~finn", "http://finn.example.com/~finn"), "D") +
      RowWith("Gus", empty, empty, "E") +
      RowWith("Hal", Linked("mailto:hal@example.org", "hal@example.org"),
              Linked("http://httpx.example.org", "http://httpx.example.org"), "F") +
      RowWith("Ida", empty,
              Linked("http://https:/ida.example.org", "http://https:/ida.example.org"), "G");
  CgiResult result = act::RunAt(site, CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, act::Page(testing::ResultList(ListHeading::Everyone, rows, entries.size(),
                                                       act::kOpenLook)));
}

// An added homepage with "https://" is stored with it (only "http://" is
// dropped) and linked with it in the same-name table.
TEST(Links, AddedHttpsHomepageKeepsItsScheme) {
  Installation site(act::SiteSettings());
  const act::Entry carol{"Carol", "carol@example.de", "https://carol.example.de",
                         "",      kAnn.stamp,         ""};
  site.WriteRecords(act::Records({act::Line(carol)}));
  // The scheme is in capitals to show that it is recognised in any case and stored with the
  // spelling that was posted.
  const act::Entry posted{"Carol", "c2@example.de", "HTTPS://carol.example.de/2", "", "", ""};
  const act::Entry stored{"Carol-1", "c2@example.de", "HTTPS://carol.example.de/2",
                          "",        act::kStamp,     ""};
  CgiResult result = act::PostAt(site, act::EntryBody(posted, "add", false));
  EXPECT_EQ(result.status, 0);
  // The table lists the Carol already on file, and the form below it belongs to the new Carol-1.
  EXPECT_EQ(result.page,
            act::Page(OneSameName("Carol") + kSameNameTable +
                      RowWith("Carol", Linked("mailto:carol@example.de", "carol@example.de"),
                              Linked("https://carol.example.de", "https://carol.example.de"), "") +
                      "</table>\n<hr>" +
                      act::EntryForm(stored, Posts::Change, act::kOpenLook, "Carol-1")));
  EXPECT_EQ(result.records, act::Records({act::Line(carol), act::Line(stored)}));
}

// ---- The day-name diagnostic -------------------------------------------

// Date format 2 ("Tue, 12/31/24") needs a stamp slot of 14 bytes.
constexpr std::array<size_t, 5> kDayWidths = {10, 20, 30, 16, 8};

SettingsFile DayNameSettings() {
  SettingsFile s = front::SiteSettings();
  // Must equal the fourth entry of kDayWidths, from which the tests build their lines. If the two
  // differed, the line length would no longer match the settings and the file would be taken for
  // damaged.
  s.fields[3].width = 16;
  s.dateFormat = 2;
  // With 30 days, the test's entries of 87 and 116 days are purged, and those of 28 and later 29
  // days stay.
  s.expiryDays = 30;
  return s;
}

std::string DayLine(const std::string& name, const std::string& stamp,
                    const std::string& town = "Oslo") {
  return RecordLine(kDayWidths, {name, town, "", stamp, ""});
}

std::string DayHeader(const std::string& counter = "0") {
  std::string line = RecordLine(kDayWidths, {"0\x01", "0", "0", "Tue, 03/03/26", "0"});
  const std::string front = counter + '\x01';
  // Overwrites as many bytes as it inserts, so the line keeps its length. With "2", the two bytes
  // "2\x01" take the place of "0\x01". A counter must fit the first slot of 10 bytes with its end
  // mark.
  line.replace(0, front.size(), front);
  return line;
}

TEST(DayNameStamps, DiagnosticGoesToTheLogOncePerRunNeverToThePage) {
  Installation site(DayNameSettings());
  const std::string ann = DayLine("Ann", "Fri, 12/05/25");  // 116 days old
  const std::string bob = DayLine("Bob", "Mon, 03/30/26");
  const std::string cid = DayLine("Cid", "Sat, 01/03/26");  // 87 days old
  const std::string dot = DayLine("Dot", "Tue, 03/03/26");  // 28 days old
  site.WriteRecords(DayHeader() + ann + bob + cid + dot);
  // The first number is the end of the stamp of the first live entry, Ann's "12/05/25". The second
  // is the current year without its century: 2026 / 100 is 20 in whole numbers, and 2026 - 2000 is
  // 26. Four entries are examined, yet the line must appear once.
  const std::string note =
      "dir.cgi: atoi(TimeStamp.Right(2))=25(CurrentTime.GetYear() - CurrentTime.GetYear() / 100 "
      "* 100)=26\n";

  CgiResult result = site.RunFixedClock("2026-03-31 10:00", CgiRequest::Get("act=display"));
  std::string deletedAnn = ann;
  // A deletion overwrites only the first byte of the name with 0x01. The rest of the line stays,
  // so the file keeps its length and the later entries keep their places.
  deletedAnn[0] = '\x01';
  std::string deletedCid = cid;
  deletedCid[0] = '\x01';
  // The header's counter goes from 0 to 2, one for each purged entry, while its own stamp stays as
  // it was.
  const std::string purged = DayHeader("2") + deletedAnn + bob + deletedCid + dot;
  EXPECT_EQ(result.status, 0);
  // The purge comes before the listing within one request, so Ann and Cid are already absent from
  // this page.
  EXPECT_EQ(result.page, FrameStart(front::kSite) +
                             front::MatchList({"Bob", "Dot"}, ListHeading::Everyone) + kFrameEnd);
  EXPECT_EQ(result.page.find("atoi("), std::string::npos);
  EXPECT_EQ(result.log, note);
  EXPECT_EQ(result.records, purged);

  // The same day the pass is not made again: nothing to say.
  result = site.RunFixedClock("2026-03-31 18:00", CgiRequest::Get("act=nothing"));
  EXPECT_EQ(result.page, FrameStart(front::kSite) + kFrameEnd);
  EXPECT_EQ(result.log, "");
  EXPECT_EQ(result.records, purged);

  // The next day's pass looks at the first live entry, Bob, and purges Dot
  // (29 days) not yet.
  result = site.RunFixedClock("2026-04-01 09:00", CgiRequest::Get("act=nothing"));
  EXPECT_EQ(result.page, FrameStart(front::kSite) + kFrameEnd);
  // Ann is now marked deleted, so the first number comes from Bob's "03/30/26". The line is
  // written even though both numbers agree and nothing is purged.
  EXPECT_EQ(result.log,
            "dir.cgi: atoi(TimeStamp.Right(2))=26(CurrentTime.GetYear() - CurrentTime.GetYear() "
            "/ 100 * 100)=26\n");
  EXPECT_EQ(result.records, purged);
}

// An add stamps the new entry in the day-name form; the page shows the
// stamp, never the diagnostic.
TEST(DayNameStamps, AddShowsTheStampAndNoDiagnostic) {
  Installation site(DayNameSettings());
  // One day old, so the pass made during the add purges nothing and the only change to the file is
  // the new line.
  const std::string ann = DayLine("Ann", "Mon, 03/30/26");
  site.WriteRecords(DayHeader() + ann);
  CgiResult result = site.RunFixedClock(
      "2026-03-31 10:00", CgiRequest::Post("Name=Bob&Town=Rome&Comment=&Date=&act=add"));
  // The cells are written out one by one because this form must show a stamp with the day name,
  // "Tue, 03/31/26", the fixed clock's date.
  const std::string cells = Label("Name", front::kLook) + TextBox("Name", 10, "Bob") +
                            Label("Town", front::kLook) + TextBox("Town", 10, "Rome") +
                            Label("Comment", front::kLook) + TextArea("Comment", 3, 30, "") +
                            "<br><br>" + Label("Date", front::kLook) +
                            TextBox("Date", 12, "Tue, 03/31/26") + "<br>";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, FrameStart(front::kSite) + kAdded +
                             EntryFormWith(cells, Posts::Change, front::kLook, "Bob") + kFrameEnd);
  // The line comes from the entry already on file, Ann's "03/30/26", and not from the one being
  // added.
  EXPECT_EQ(result.log,
            "dir.cgi: atoi(TimeStamp.Right(2))=26(CurrentTime.GetYear() - CurrentTime.GetYear() "
            "/ 100 * 100)=26\n");
  // The counter is still 0: an add appends its line and leaves the header alone.
  EXPECT_EQ(result.records, DayHeader() + ann + DayLine("Bob", "Tue, 03/31/26", "Rome"));
}

}  // namespace
}  // namespace webdir::testing
