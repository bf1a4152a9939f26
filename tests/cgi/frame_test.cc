// The page frame around a request, through the real program: the frame
// alone, the missing-settings page, where the settings file is looked for,
// and settings the record file cannot carry.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/entry_database.h"
#include "front_fixture.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

using namespace front;

const char* const kSettings =
    "[Addresses]\nmain=http://example.org/\nscript=/cgi-bin/dir.cgi\nfile=@RECORDS@\n"
    "[Webmaster]\nemail=admin@example.org\n"
    "[Passwords]\non=0\n"
    "[Fields]\ncount=5\nwidths=20,30,40,20,10\nnames=Name,E-mail,Comment,Date,Password\ncompact=5\n"
    "[Dates]\nformat=1\nexpiry=0\n"
    "[Unused]\n"
    "[Search]\nmax=100\nsort=Name\n"
    "[Pages]\nsite=Club\nheading=All\nlinewidth=70\ntable=Name\nspans=1\n"
    "n=20\ne=20\nc=0,\"3,30\"\nd=12\np=10\n";

TEST(Frame, RequestNamingNoOperationGivesTheFrameAlone) {
  Installation site(kSettings);
  site.Run(CgiRequest::Get(""));  // creates the record file
  CgiResult result = site.Run(CgiRequest::Get("act=nothing"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, FrameStart("Club") + kFrameEnd);
}

// Requests whose last item names no action: no items at all, an action
// name in other letter case, an action item without '=' (an empty value),
// a POST without a body.
TEST(Frame, EveryRequestWithoutAnActionGivesTheFrameAlone) {
  Site site;
  const std::vector<CgiRequest> requests = {
      CgiRequest::Get(""),
      CgiRequest::Get("act=Search"),
      CgiRequest::Get("act=DISPLAY"),
      CgiRequest::Get("act=add+x"),
      CgiRequest::Get("keyword=x&act"),
      CgiRequest::Get("act=display&Name=Ann"),
      CgiRequest::Post(""),
  };
  for (const CgiRequest& request : requests) {
    SCOPED_TRACE(request.queryString.value_or("(POST) " + request.body));
    CgiResult result = site.installation.Run(request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + kFrameEnd);
    EXPECT_EQ(result.records, HeaderLine());
  }
}

TEST(Frame, SettingsWithoutTheirEighthSectionGiveAnEmptySiteName) {
  SiteParts parts;
  parts.pages = "";
  Site site(SiteSettings(parts));
  CgiResult result = site.Get("act=none");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, "Content-type: text/html\n\n<HTML>\n<HEAD><TITLE> " +
                             std::string(kTitleCredit) + "<BODY BGCOLOR=\"#ffffff\">\n" +
                             kFrameEnd);
}

std::string MissingSettingsPage(int cause) {
  return "Content-type: text/html\n\n<HTML>\n<BODY BGCOLOR=\"#ffffff\">\n<H1><font "
         "color=\"#ff0000\">Sorry, the quillory initiation file is not present!  Contact web "
         "master please!</H1><br>\nThe cause for failure to open the ini file is: " +
         std::to_string(cause) + "</font></BODY></HTML>\n";
}

TEST(Frame, MissingSettingsFileGivesItsCauseAndStatusOne) {
  Installation site(SiteSettings());
  std::filesystem::remove(site.SettingsPath());
  CgiResult result = site.Run(CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page, MissingSettingsPage(ENOENT));
  EXPECT_FALSE(result.recordsExist);
}

TEST(Frame, SettingsBehindAFileGiveTheNotADirectoryCause) {
  Installation site(SiteSettings());
  WriteFile(site.Root() + "/plain", "not a folder");
  CgiRequest request = CgiRequest::Get("act=display");
  request.invocationPath = site.Root() + "/plain/dir.cgi";  // settings: <root>/plain/dir.ini
  CgiResult result = site.Run(request);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page, MissingSettingsPage(ENOTDIR));
}

// The settings file is the invocation path with its last component cut
// before that component's first '.', then ".ini"; a last component without
// '.' gets ".ini" after the whole path. A settings file where a cut at the
// first '.' of the whole path would look holds another site name, so
// reading the wrong file shows in the title.
TEST(Frame, SettingsFileIsNamedAfterTheLastPathComponent) {
  struct Case {
    std::string folder;      // below the installation's root
    std::string invocation;  // argv[0]; relative ones resolve in the cgi folder
    std::string settings;    // where the settings must be read from
    std::string decoy;       // where a whole-path cut would read them from
  };
  const std::vector<Case> cases = {
      {"cgi.d", "@ROOT@/cgi.d/dir.cgi", "@ROOT@/cgi.d/dir.ini", "@ROOT@/cgi.ini"},
      {"cgi.d", "@ROOT@/cgi.d/dir", "@ROOT@/cgi.d/dir.ini", "@ROOT@/cgi.ini"},
      {"cgi", "@ROOT@/cgi/dir.test.cgi", "@ROOT@/cgi/dir.ini", "@ROOT@/cgi/dir.test.ini"},
      {"cgi", "./dir.cgi", "@ROOT@/cgi/dir.ini", "@ROOT@/cgi/.ini"},
      {"cgi", "dir.cgi", "@ROOT@/cgi/dir.ini", "@ROOT@/cgi/dir.cgi.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invocation);
    Installation site(SiteSettings());
    auto at = [&](std::string path) {
      if (path.rfind("@ROOT@", 0) == 0) path.replace(0, 6, site.Root());
      return path;
    };
    std::filesystem::remove(site.SettingsPath());
    std::filesystem::create_directories(site.Root() + "/" + c.folder);
    std::string settings = SiteSettings();
    settings.replace(settings.find("@RECORDS@"), 9, site.RecordsPath());
    WriteFile(at(c.settings), settings);
    std::string decoy = settings;
    decoy.replace(decoy.find("site=Club"), 9, "site=Wrong");
    WriteFile(at(c.decoy), decoy);
    site.WriteRecords(HeaderLine());

    CgiRequest request = CgiRequest::Get("act=none");
    request.invocationPath = at(c.invocation);
    CgiResult result = site.Run(request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + kFrameEnd);
  }
}

// Settings the record layout cannot carry are refused after the title and
// body lines, before the record file is touched, with status 1; the limits
// themselves are accepted (a first run then creates the record file).
TEST(Frame, SettingsOutsideTheDataModelAreRefused) {
  struct Case {
    std::string fields;
    std::string why;
  };
  const std::vector<Case> refused = {
      {"count=2\nwidths=10,12\nnames=Name,Date", "two fields"},
      {"count=21\nwidths=5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5\nnames=Name", "21 fields"},
      {"count=0\nwidths=\nnames=", "no fields"},
      {"count=5\nwidths=2,20,30,12,8\nnames=Name,Town,Comment,Date,Password", "name slot of 2"},
      {"count=5\nwidths=10,1,30,12,8\nnames=Name,Town,Comment,Date,Password", "a slot of 1"},
      {"count=5\nwidths=10,20,30,12,1\nnames=Name,Town,Comment,Date,Password", "password of 1"},
      {"count=5\nwidths=10,20,0,12,8\nnames=Name,Town,Comment,Date,Password", "a slot of 0"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.why);
    SiteParts parts;
    parts.fields = "[Fields]\n" + c.fields + "\ncompact=5\n";
    Installation site(SiteSettings(parts));
    CgiResult result = site.Run(CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.page.rfind(FrameStart(kSite), 0), 0u) << result.page;
    const std::string message = result.page.substr(FrameStart(kSite).size());
    EXPECT_NE(message.find_first_not_of(" \n"), std::string::npos) << "no message";
    EXPECT_EQ(message.find("</body></html>"), std::string::npos);
    EXPECT_FALSE(result.recordsExist);
  }

  // A settings file without any section: no site name, no fields.
  Installation empty("");
  CgiResult result = empty.Run(CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page.rfind(FrameStart(""), 0), 0u) << result.page;
  EXPECT_GT(result.page.size(), FrameStart("").size());

  struct Accepted {
    std::string fields;
    size_t width;
    std::string why;
  };
  const std::vector<Accepted> accepted = {
      {"count=3\nwidths=3,12,2\nnames=Name,Date,Password", 17, "three fields, smallest slots"},
      {"count=20\nwidths=3,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,12,2\nnames=Name", 51, "20 fields"},
      {"count=5\nwidths=10,20,30,0,8\nnames=Name,Town,Comment,Date,Password", 68,
       "a time stamp of 0"},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(c.why);
    SiteParts parts;
    parts.fields = "[Fields]\n" + c.fields + "\ncompact=5\n";
    Installation site(SiteSettings(parts));
    CgiResult created = site.Run(CgiRequest::Get("act=display"));
    EXPECT_EQ(created.status, 0);
    EXPECT_EQ(created.page, FrameStart(kSite) + CreatedMessage());
    EXPECT_EQ(created.records.size(), c.width + 2);
  }
}

// With the smallest slots the header line still has its exact bytes.
TEST(Frame, SmallestSlotsHoldTheHeaderLine) {
  SiteParts parts;
  parts.fields = "[Fields]\ncount=3\nwidths=3,12,2\nnames=Name,Date,Password\ncompact=5\n";
  Installation site(SiteSettings(parts));
  EXPECT_EQ(site.Run(CgiRequest::Get("")).status, 0);
  EXPECT_EQ(site.ReadRecords(), std::string("0\x01\x01", 3) + Slot("", 12) + Slot("0", 2) + "\r\n");
}

}  // namespace
}  // namespace webdir::testing
