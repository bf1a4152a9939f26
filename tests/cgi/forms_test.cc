// The fixed forms and messages through the real program: the record-file
// messages of every code, the name forms and their password boxes, the
// required-field page by mode, and the delete confirmation.
#include <gtest/gtest.h>

#include <filesystem>

#include "front_fixture.h"
#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

using namespace front;

// A missing record file is created with its header line; the request that
// found it missing is not served, whatever it is, and the run ends with 0.
TEST(FileMessages, MissingFileIsCreatedAndTheRequestWaits) {
  std::string twentyOne;
  for (int i = 0; i < 21; ++i) twentyOne += "x=1&";
  const std::vector<CgiRequest> requests = {
      CgiRequest::Get("act=display"),
      NoQueryString(),
      CgiRequest::Get(twentyOne),
      CgiRequest::Post("Name=Ann&Town=Oslo&Comment=Tea&Date=&act=add"),
  };
  for (const CgiRequest& request : requests) {
    SCOPED_TRACE(request.queryString.value_or("(no query string) " + request.body));
    Installation site(SiteSettings());
    CgiResult result = site.Run(request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + CreatedMessage(kLook));
    EXPECT_EQ(result.records, HeaderLine());
  }
}

// A file shorter than one line is replaced by a fresh one.
TEST(FileMessages, FileShorterThanALineIsCreatedAnew) {
  for (size_t size : {size_t{1}, kLineSize - 1}) {
    SCOPED_TRACE(size);
    Installation site(SiteSettings());
    site.WriteRecords(std::string(size, '7'));
    CgiResult result = site.Run(CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + CreatedMessage(kLook));
    EXPECT_EQ(result.records, HeaderLine());
  }
}

// A length that is not a whole number of lines, with a tail that cannot be
// a line cut off while it was added, is reported, and the file is left
// exactly as it was, also by a request that would write.
TEST(FileMessages, DamagedFileIsReportedAndLeftAlone) {
  const std::string entry = Line({"Ann", "Oslo", "Tea", "", "add"});
  for (const std::string& bytes : {HeaderLine() + "x\n", HeaderLine() + entry + "\n"}) {
    Installation site(SiteSettings());
    site.WriteRecords(bytes);
    CgiResult result = site.Run(CgiRequest::Get("Name=Bob&Town=&Comment=&Date=&act=add"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FailureFrameStart(kSite) + DamagedMessage(kLook));
    EXPECT_EQ(result.records, bytes);
  }
}

// A record file that can be neither opened nor created ends the run with
// status 1: a path in a missing folder, or no path at all.
TEST(FileMessages, UnopenableFileEndsTheRunWithStatusOne) {
  Installation site(SiteSettings());
  for (const std::string& path : {site.Root() + "/missing/records.dat", std::string()}) {
    SCOPED_TRACE(path);
    SettingsFile settings = SiteSettings();
    settings.recordFile = path;
    site.WriteSettings(settings);
    CgiResult result = site.Run(CgiRequest::Get("act=display"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.page, FailureFrameStart(kSite) + CannotOpenMessage(kLook));
  }
  EXPECT_FALSE(std::filesystem::exists(site.Root() + "/missing"));
}

// A header line that does not start with a digit gets "0" and the field
// end mark in its first two bytes; the message comes first, then the
// request's warnings and its page, and the run ends normally; also on a
// site whose entries expire, where a reader runs the day's pass after the
// repair.
TEST(FileMessages, CounterIsResetAndTheRequestServed) {
  for (const auto& [first, expiryDays] :
       std::vector<std::pair<char, int>>{{' ', 0}, {'\x01', 0}, {'x', 0}, {'x', 30}, {' ', 1}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(first)) + " expiry " + std::to_string(expiryDays));
    SettingsFile settings = SiteSettings();
    settings.expiryDays = expiryDays;
    Site site(settings);
    std::string damaged = HeaderLine();
    damaged[0] = first;
    damaged[1] = 'y';
    site.installation.WriteRecords(damaged);
    CgiResult result = site.Get("Christophers=x&act=display");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + CounterResetMessage(kLook) +
                               TruncationWarning("Christoph", 9) + NotFound(kLook) + kFrameEnd);
    EXPECT_EQ(result.records, HeaderLine());
  }
}

// The profile form has a password box when a search password is set; the
// delete form when a change password is set or entries carry their own.
TEST(Forms, NameFormsAskForThePasswordsInForce) {
  struct Case {
    std::string why;
    SettingsPasswords passwords;
    std::string request;
    std::string searchPassword;  // what the look shows of the settings
    bool deleteBox;
  };
  const std::vector<Case> cases = {
      {"passwords off", {}, "act=display", "", false},
      {"search password", kSearchPasswordOnly, "password=seek&act=display", "seek", false},
      {"change password", {.on = "1", .change = "alter"}, "act=display", "", true},
      {"per-entry passwords without a change password", kPerEntryOnly, "act=display", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SettingsFile settings = SiteSettings();
    settings.passwords = c.passwords;
    Site site(settings);
    Look look = kLook;
    look.searchPassword = c.searchPassword;
    look.deleteBox = c.deleteBox;
    CgiResult result = site.Get(c.request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, FrameStart(kSite) + NotFound(look) + kFrameEnd);
  }
}

// The required page ends with the entry form (filled with what was sent)
// in modes Add and Change, with the search form in the other modes. An
// empty name ends the run with status 1; a wrong password is a normal end.
TEST(Forms, RequiredPageEndsWithTheFormOfItsMode) {
  Site site;
  struct Case {
    std::string request;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"name=&act=profile", 1, Required("Name") + SearchForm(kLook)},
      {"name=&act=delete", 1, Required("Name") + SearchForm(kLook)},
      {"keyword=&search+field=Name&sort+option=Name&act=search", 1,
       Required("Name") + SearchForm(kLook)},
      {"Name=&Town=Oslo&Comment=a%0D%0Ab&Date=&act=newinfo", 1,
       Required("Name") + EntryForm("", "Oslo",
                                    "a\x02"
                                    "b",
                                    Posts::Change, "")},
      {"Name=+&Town=Oslo&Comment=hi&Date=&act=add", 1,
       Required("Name") + EntryForm("", "Oslo", "hi", Posts::Add, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    CgiResult result = site.Post(c.request);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.page, FrameStart(kSite) + c.body);
    EXPECT_EQ(result.records, HeaderLine());
  }

  SettingsFile guardedSettings = SiteSettings();
  guardedSettings.passwords = kSearchPasswordOnly;
  Site guarded(guardedSettings);
  Look guardedLook = kLook;
  guardedLook.searchPassword = "seek";
  CgiResult refused =
      guarded.Post("keyword=x&search+field=all&sort+option=Name&password=nope&act=search");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.page,
            FrameStart(kSite) + Required("Password") + SearchForm(guardedLook) + kFrameEnd);
}

// The delete confirmation under the entry form shows the first item's
// value escaped, so a name with a double quote comes back unchanged; its
// password box shows with per-entry passwords even without a change
// password.
TEST(Forms, DeleteConfirmationShowsTheNameAndTheBoxesInForce) {
  Site site;
  CgiResult quoted = site.Get("Name=A%22B&Town=&Comment=&Date=&act=add");
  EXPECT_EQ(quoted.status, 0);
  EXPECT_EQ(quoted.page, FrameStart(kSite) + Added("A\"B", "", "") + kFrameEnd);

  SettingsFile perEntrySettings = SiteSettings();
  perEntrySettings.passwords = kPerEntryOnly;
  Site perEntry(perEntrySettings);
  CgiResult added = perEntry.Post("Name=Ann&Town=Oslo&Comment=Tea&Date=&password=pw&act=add");
  EXPECT_EQ(added.status, 0);
  Look perEntryLook = kLook;
  perEntryLook.passwordsOn = true;
  perEntryLook.deleteBox = true;
  // The password item stands at the last field's place, 8 wide: its name
  // is held to 7 bytes like any item there.
  EXPECT_EQ(added.page, FrameStart(kSite) + TruncationWarning("passwor", 7) +
                            Added("Ann", "Oslo", "Tea", perEntryLook) + kFrameEnd);
  EXPECT_EQ(added.records, HeaderLine() + Line({"Ann", "Oslo", "Tea", "", "pw"}));
}

}  // namespace
}  // namespace webdir::testing
