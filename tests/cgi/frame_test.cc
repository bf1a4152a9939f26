// The page frame around a request, through the real program: the frame
// alone, the missing-settings page, where the settings file is looked for,
// and settings the record file cannot carry.
#include <gtest/gtest.h>

#include <filesystem>

#include "front_fixture.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

using namespace front;

// Fields of these widths, named by `names` as far as it goes.
std::vector<SettingsField> Fields(const std::vector<int>& widths,
                                  const std::vector<std::string>& names) {
  std::vector<SettingsField> fields;
  for (size_t i = 0; i < widths.size(); ++i) {
    fields.push_back({i < names.size() ? names[i] : "", widths[i]});
  }
  return fields;
}

// A site of its own, whose frame alone is checked.
SettingsFile OwnSettings() {
  SettingsFile s;
  s.fields = {{"Name", 20}, {"E-mail", 30}, {"Comment", 40}, {"Date", 20}, {"Password", 10}};
  s.dateFormat = 1;
  s.sort = {"Name"};
  s.heading = "All";
  s.table = {"Name"};
  s.spans = {1};
  s.inputs = {InputLine::Box("n", 20), InputLine::Box("e", 20), InputLine::Area("c", 3, 30),
              InputLine::Box("d", 12), InputLine::Box("p", 10)};
  return s;
}

TEST(Frame, RequestNamingNoOperationGivesTheFrameAlone) {
  Installation site(OwnSettings());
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
  Site site(SiteSettings().Text(7));
  CgiResult result = site.Get("act=none");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, FrameStart("") + kFrameEnd);
}

std::string MissingSettingsPage(int cause) {
  return std::string(kServerErrorLine) +
         "Content-type: text/html; charset=UTF-8\n\n<HTML>\n<BODY BGCOLOR=\"#ffffff\">\n<H1><font "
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

// A folder where the settings file should be opens but cannot be read:
// no settings at all, not the defaults of an empty file.
TEST(Frame, SettingsThatCannotBeReadGiveTheReadsCause) {
  Installation site(SiteSettings());
  std::filesystem::remove(site.SettingsPath());
  std::filesystem::create_directory(site.SettingsPath());
  CgiResult result = site.Run(CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page, MissingSettingsPage(EISDIR));
  EXPECT_FALSE(result.recordsExist);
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
    SettingsFile settings = SiteSettings();
    settings.recordFile = site.RecordsPath();
    WriteFile(at(c.settings), settings.Text());
    settings.site = "Wrong";
    WriteFile(at(c.decoy), settings.Text());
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
  const std::vector<std::string> five = {"Name", "Town", "Comment", "Date", "Password"};
  struct Case {
    std::vector<SettingsField> fields;
    std::string why;
    std::string says = {};  // a part of the message, where it matters
  };
  const std::string outOfRange = "The width of field 2 must be a whole number from 0 to 65535.";
  const std::vector<Case> refused = {
      // A width the slot cannot hold is refused, not read as another number
      // (-5 would be 65531, and 2147483647 65535).
      {Fields({10, -5, 30, 12, 8}, five), "a negative width", outOfRange},
      {Fields({10, 65536, 30, 12, 8}, five), "a width of 65536", outOfRange},
      {Fields({10, 2147483647, 30, 12, 8}, five), "a width of 2147483647", outOfRange},
      {Fields({10, 12}, {"Name", "Date"}), "two fields"},
      {Fields(std::vector<int>(21, 5), {"Name"}), "21 fields"},
      {{}, "no fields"},
      {Fields({2, 20, 30, 12, 8}, five), "name slot of 2"},
      {Fields({10, 1, 30, 12, 8}, five), "a slot of 1"},
      {Fields({10, 20, 30, 12, 1}, five), "password of 1"},
      {Fields({10, 20, 0, 12, 8}, five), "a slot of 0"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.why);
    SettingsFile settings = SiteSettings();
    settings.fields = c.fields;
    Installation site(settings);
    CgiResult result = site.Run(CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.page.rfind(FailureFrameStart(kSite), 0), 0u) << result.page;
    const std::string message = result.page.substr(FailureFrameStart(kSite).size());
    EXPECT_NE(message.find_first_not_of(" \n"), std::string::npos) << "no message";
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find("</body></html>"), std::string::npos);
    EXPECT_FALSE(result.recordsExist);
  }

  // A settings file without any section: no site name, no fields.
  Installation empty("");
  CgiResult result = empty.Run(CgiRequest::Get("act=display"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page.rfind(FailureFrameStart(""), 0), 0u) << result.page;
  EXPECT_GT(result.page.size(), FailureFrameStart("").size());

  struct Accepted {
    std::vector<SettingsField> fields;
    size_t width;
    std::string why;
  };
  const std::vector<Accepted> accepted = {
      // The smallest slots that the directory's own forms still fit.
      {Fields({8, 8, 8}, {"Name", "Date", "Password"}), 24, "three fields, smallest slots"},
      {Fields({8, 8, 5, 7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 12, 8}, {"Name"}), 76,
       "20 fields"},
      {Fields({10, 20, 30, 7, 8}, five), 75, "a time stamp narrower than its date"},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(c.why);
    SettingsFile settings = SiteSettings();
    settings.fields = c.fields;
    Installation site(settings);
    CgiResult created = site.Run(CgiRequest::Get("act=display"));
    EXPECT_EQ(created.status, 0);
    EXPECT_EQ(created.page, FrameStart(kSite) + CreatedMessage(kLook));
    EXPECT_EQ(created.records.size(), c.width + 2);
  }
}

// With the smallest slots the header line still has its exact bytes.
TEST(Frame, SmallestSlotsHoldTheHeaderLine) {
  SettingsFile settings = SiteSettings();
  settings.fields = Fields({8, 8, 8}, {"Name", "Date", "Password"});
  Installation site(settings);
  EXPECT_EQ(site.Run(CgiRequest::Get("")).status, 0);
  EXPECT_EQ(site.ReadRecords(), Slot("0\x01", 8) + Slot("", 8) + Slot("0", 8) + "\r\n");
}

}  // namespace
}  // namespace webdir::testing
