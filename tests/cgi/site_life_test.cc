// A site over its lifetime, through the built program: expired entries go
// wherever they stand; passwords are stored only where they belong (never
// an action word, never the master password); settings under which the
// program's own forms cannot work are refused; maxMatches limits keyword
// searches alone; numbering never hands out a name that is taken; and
// deleted lines leave the disk once enough of them are counted.
#include <gtest/gtest.h>

#include <array>

#include "actions_fixture.h"
#include "front_fixture.h"

namespace webdir::testing {
namespace {

namespace act = actions;
using act::DeletedLine;
using act::Entry;
using act::HeaderLine;
using act::kStamp;
using act::Line;
using act::Records;

// ---- Expiry --------------------------------------------------------------

// The fixed clock is 2026-03-31; entries expire after 30 days.
Entry Dated(const std::string& name, const std::string& stamp) {
  return {name, name + "@example.org", "", "", stamp, ""};
}

TEST(Expiry, EveryExpiredEntryGoesWhereverItStands) {
  SettingsFile settings = act::SiteSettings();
  settings.expiryDays = 30;
  Installation site(settings);
  const Entry abe = Dated("Abe", "01/15/2026");  // 75 days
  const Entry bea = Dated("Bea", "03/30/2026");  // changed yesterday
  const Entry cal = Dated("Cal", "02/01/2026");  // 58 days, behind a young entry
  const Entry dee = Dated("Dee", "");            // no stamp
  const Entry eli = Dated("Eli", "1/5/2026");    // of no known length
  const Entry fay = Dated("Fay", "13/45/2025");  // no valid date
  const Entry gil = Dated("Gil", "03/01/2026");  // 30 days: not older than the expiry
  const Entry hal = Dated("Hal", "02/28/2026");  // 31 days
  const Entry ivy = Dated("Ivy", "12/31/2025");  // 90 days, last in the file
  const Entry jon = Dated("Jon", "01/01/2026");  // deleted before: counted once
  site.WriteRecords(Records({Line(abe), Line(bea), Line(cal), Line(dee), Line(eli), Line(fay),
                             Line(gil), Line(hal), Line(ivy), DeletedLine(jon)},
                            HeaderLine("1")));

  CgiResult result = act::RunAt(site, CgiRequest::Get("act=nothing"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, act::Page(""));
  const std::string purged =
      Records({DeletedLine(abe), Line(bea), DeletedLine(cal), Line(dee), Line(eli), Line(fay),
               Line(gil), DeletedLine(hal), DeletedLine(ivy), DeletedLine(jon)},
              HeaderLine("5"));
  EXPECT_EQ(result.records, purged);

  // The list shows what is left.
  result = act::RunAt(site, CgiRequest::Get("act=display"));
  EXPECT_EQ(result.page, act::Page(act::ResultList(ListHeading::Everyone, {bea, dee, eli, fay, gil},
                                                   act::kOpenLook)));
  EXPECT_EQ(result.records, purged);
}

// A change gives an entry today's stamp in place: it stays while the
// entries around it, as old as it was, go.
TEST(Expiry, ChangedEntryStaysWhileItsNeighboursGo) {
  SettingsFile settings = act::SiteSettings();
  settings.expiryDays = 30;
  Installation site(settings);
  const Entry ann = Dated("Ann", "02/20/2026");
  const Entry bob = Dated("Bob", "02/20/2026");
  const Entry cid = Dated("Cid", "02/20/2026");
  site.WriteRecords(Records({Line(ann), Line(bob), Line(cid)}));
  const Entry changed{"Bob", "bob@new.org", "", "", "", ""};
  CgiResult result = site.RunFixedClock(
      "2026-03-01 08:00", CgiRequest::Post(act::EntryBody(changed, "newinfo", false)));
  const Entry young{"Bob", "bob@new.org", "", "", "03/01/2026", ""};
  EXPECT_EQ(result.records, Records({Line(ann), Line(young), Line(cid)}));
  result = act::RunAt(site, CgiRequest::Get("act=nothing"));  // 03/31: 39 and 30 days
  EXPECT_EQ(result.page, act::Page(""));
  EXPECT_EQ(result.records,
            Records({DeletedLine(ann), Line(young), DeletedLine(cid)}, HeaderLine("2")));
}

// ---- Passwords in the entries ----------------------------------------------

const Entry kCarl{"Carl Diaz", "carl@example.org", "", "Paris", "02/03/2026", "tulip"};

// With passwords off the password slot takes the form's action item: it is
// stored empty, whatever the entry held before.
TEST(StoredPasswords, PasswordsOffStoreAnEmptySlot) {
  struct Case {
    std::string what;
    std::string stored;  // the entry's password before
    std::string act;
  };
  const std::vector<Case> cases = {
      {"an add", "", "add"},
      {"a change of an entry without a password", "", "newinfo"},
      {"a change of an entry that holds \"add\"", "add", "newinfo"},
      {"a change of an entry that holds \"newinfo\"", "newinfo", "newinfo"},
      {"a change of an entry that held a password when passwords were on", "tulip", "newinfo"},
  };
  const Entry ann{"Ann Lee", "ann@example.org", "", "", "01/02/2026", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(act::SiteSettings());
    Entry before = kCarl;
    before.password = c.stored;
    const std::vector<std::string> lines =
        c.act == "add" ? std::vector{Line(ann)} : std::vector{Line(ann), Line(before)};
    site.WriteRecords(Records(lines));
    const Entry posted{"Carl Diaz", "carl@new.org", "", "Moved", "", ""};
    const Entry stored{"Carl Diaz", "carl@new.org", "", "Moved", kStamp, ""};
    CgiResult result = act::PostAt(site, act::EntryBody(posted, c.act, false));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page,
              act::Page((c.act == "add" ? std::string(kAdded) : Changed("Carl Diaz")) +
                        act::EntryForm(stored, Posts::Change, act::kOpenLook, "Carl Diaz")));
    EXPECT_EQ(result.records, Records({Line(ann), Line(stored)}));
  }
}

// Per-entry passwords and a master password.
const SettingsPasswords kOwnAndMaster{.on = "1", .perEntry = true, .master = "boss"};

// A file from before kept the action word of a form without a password box
// in the password slot: that is no password, and such an entry opens only
// with the master password.
TEST(StoredPasswords, LegacyActionWordIsNoPassword) {
  Installation site(act::SiteSettings(kOwnAndMaster));
  const Entry ann{"Ann Lee", "ann@example.org", "", "Tea", "01/02/2026", "add"};
  const Entry bob{"Bob Ray", "bob@example.org", "", "Flat", "01/03/2026", "newinfo"};
  const std::string records = Records({Line(ann), Line(bob)});
  site.WriteRecords(records);
  const Entry posted{"Ann Lee", "ann@new.org", "", "Moved", "", ""};
  for (const std::string typed : {"add", "newinfo", ""}) {
    SCOPED_TRACE("password \"" + typed + "\"");
    const Entry shown{"Ann Lee", "ann@new.org", "", "Moved", kStamp, typed};
    CgiResult result = act::PostAt(site, act::EntryBody(posted, "newinfo", true, typed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page,
              act::Page(Required("Password") +
                        act::EntryForm(shown, Posts::Change, act::kPerEntryLook, "Ann Lee")));
    for (const std::string name : {"Ann Lee", "Bob Ray"}) {
      result = act::PostAt(site, act::NameBody(name, "delete", &typed));
      EXPECT_EQ(result.status, 0) << name;
      EXPECT_EQ(result.page, act::Page(Required("Password") + SearchForm(act::kPerEntryLook)))
          << name;
    }
    EXPECT_EQ(site.ReadRecords(), records);
  }

  // The master password opens both; the change keeps what the slot held.
  const Entry changed{"Ann Lee", "ann@new.org", "", "Moved", kStamp, "add"};
  CgiResult result = act::PostAt(site, act::EntryBody(posted, "newinfo", true, "BOSS"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            act::Page(Changed("Ann Lee") +
                      act::EntryForm(changed, Posts::Change, act::kPerEntryLook, "Ann Lee")));
  const std::string master = "boss";
  result = act::PostAt(site, act::NameBody("Bob Ray", "delete", &master));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            act::Page(kDeleted + act::EntryForm(bob, Posts::Add, act::kPerEntryLook, "Bob Ray")));
  EXPECT_EQ(result.records, Records({Line(changed), DeletedLine(bob)}, HeaderLine("1")));
}

// A change opened by the master password keeps the member's own password,
// so the member's password still opens the entry, and the master password
// lands in no entry.
TEST(StoredPasswords, MasterChangeKeepsTheMembersPassword) {
  Installation site(act::SiteSettings(kOwnAndMaster));
  site.WriteRecords(Records({Line(kCarl)}));
  const Entry byMaster{"Carl Diaz", "carl@master.org", "", "Fixed", "", ""};
  const Entry afterMaster{"Carl Diaz", "carl@master.org", "", "Fixed", kStamp, "tulip"};
  CgiResult result = act::PostAt(site, act::EntryBody(byMaster, "newinfo", true, "boss"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            act::Page(Changed("Carl Diaz") +
                      act::EntryForm(afterMaster, Posts::Change, act::kPerEntryLook, "Carl Diaz")));
  EXPECT_EQ(result.records, Records({Line(afterMaster)}));

  const Entry byOwner{"Carl Diaz", "carl@own.org", "", "Mine", "", ""};
  const Entry afterOwner{"Carl Diaz", "carl@own.org", "", "Mine", kStamp, "tulip"};
  result = act::PostAt(site, act::EntryBody(byOwner, "newinfo", true, "tulip"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            act::Page(Changed("Carl Diaz") +
                      act::EntryForm(afterOwner, Posts::Change, act::kPerEntryLook, "Carl Diaz")));
  EXPECT_EQ(result.records, Records({Line(afterOwner)}));
  EXPECT_EQ(result.records.find("boss"), std::string::npos);
}

// An add the master password allows stores no password; one the add
// password allows stores the add password, as before.
TEST(StoredPasswords, MasterAddStoresNoPassword) {
  const SettingsPasswords passwords{.on = "1", .add = "join", .perEntry = true, .master = "boss"};
  Installation site(act::SiteSettings(passwords));
  site.WriteRecords(Records({}));
  const Entry dora{"Dora Kim", "dora@example.org", "", "", "", ""};
  const Entry ed{"Ed Fox", "ed@example.org", "", "", "", ""};
  Entry doraStored = dora;
  doraStored.stamp = kStamp;
  Entry edStored = ed;
  edStored.stamp = kStamp;
  edStored.password = "join";
  CgiResult result = act::PostAt(site, act::EntryBody(dora, "add", true, "Boss"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, act::Page(kAdded + act::EntryForm(doraStored, Posts::Change,
                                                           act::kPerEntryLook, "Dora Kim")));
  result = act::PostAt(site, act::EntryBody(ed, "add", true, "join"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, act::Page(kAdded + act::EntryForm(edStored, Posts::Change,
                                                           act::kPerEntryLook, "Ed Fox")));
  EXPECT_EQ(result.records, Records({Line(doraStored), Line(edStored)}));
  // Dora's entry opens with the master password only.
  for (const std::string typed : {"", "join"}) {
    Entry shown = doraStored;
    shown.password = typed;
    result = act::PostAt(site, act::EntryBody(dora, "newinfo", true, typed));
    EXPECT_EQ(result.page,
              act::Page(Required("Password") +
                        act::EntryForm(shown, Posts::Change, act::kPerEntryLook, "Dora Kim")))
        << typed;
  }
  result = act::PostAt(site, act::EntryBody(dora, "newinfo", true, "boss"));
  EXPECT_EQ(result.page,
            act::Page(Changed("Dora Kim") +
                      act::EntryForm(doraStored, Posts::Change, act::kPerEntryLook, "Dora Kim")));
  EXPECT_EQ(result.records, Records({Line(doraStored), Line(edStored)}));
}

// A per-entry password longer than its field is cut like any item; the
// warning shows its bytes as stars, and the member's password, cut the same
// way every time it is typed, keeps opening the entry.
TEST(StoredPasswords, LongOwnPasswordIsWarnedAboutInStars) {
  struct Case {
    std::string what;
    std::string typed;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"twelve bytes into nine", "abcdefghijkl", "abcdefghi"},
      {"a character across the cut", "abcdefgh\xE2\x82\xAC", "abcdefgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(act::SiteSettings(act::kPasswordsPerEntry));
    site.WriteRecords(Records({}));
    const Entry dora{"Dora Kim", "dora@example.org", "", "", "", ""};
    Entry stored = dora;
    stored.stamp = kStamp;
    stored.password = c.stored;
    const std::string stars = TruncationWarning(std::string(c.stored.size(), '*'), 9);
    CgiResult result = act::PostAt(site, act::EntryBody(dora, "add", true, c.typed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page,
              act::Page(stars + kAdded +
                        act::EntryForm(stored, Posts::Change, act::kPerEntryLook, "Dora Kim")));
    EXPECT_EQ(result.records, Records({Line(stored)}));
    EXPECT_EQ(result.page.find(c.stored), std::string::npos);

    const Entry moved{"Dora Kim", "dora@new.org", "", "", "", ""};
    Entry movedStored = moved;
    movedStored.stamp = kStamp;
    movedStored.password = c.stored;
    result = act::PostAt(site, act::EntryBody(moved, "newinfo", true, c.typed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, act::Page(stars + Changed("Dora Kim") +
                                     act::EntryForm(movedStored, Posts::Change, act::kPerEntryLook,
                                                    "Dora Kim")));
    EXPECT_EQ(result.records, Records({Line(movedStored)}));
  }
}

// ---- Settings the forms cannot work under -----------------------------------

std::string FormsRefusedPage(const std::string& reason) {
  return FailureFrameStart(front::kSite) +
         "<H1><font color=\"#ff0000\">The settings file makes a field too narrow for the "
         "directory's own forms: " +
         reason +
         "</font></H1>\nPlease contact the <a href=\"mailto:admin@example.org\">webmaster</a>."
         "\n<HR>\n<CENTER>\n" +
         MainPageLink(front::kLook) + "</CENTER>\n";
}

// The header line of a new record file of these settings' widths.
std::string HeaderOf(const SettingsFile& settings) {
  std::vector<int> widths;
  for (const SettingsField& field : settings.fields) widths.push_back(field.width);
  return RecordLine(widths, {"0\x01", "0", "0", "", "0"});
}

TEST(FormsFit, SettingsTooNarrowForTheFormsAreRefused) {
  struct Case {
    std::string what;
    SettingsPasswords passwords;
    std::string thirdName;  // the third field's name
    int field;              // 1-based
    int refused;            // a width that is too narrow
    int needed;             // the narrowest that works
    std::string reason;     // at the refused width
  };
  const std::vector<Case> cases = {
      {"the search action in the fourth field",
       {},
       "Comment",
       4,
       5,
       7,
       "Field 4 (Date) is 5 bytes wide, but the action \"search\" of the search form is sent "
       "in its place and would be cut; it needs a width of at least 7."},
      {"the profile action in the second field",
       {},
       "Note",
       2,
       6,
       8,
       "Field 2 (Town) is 6 bytes wide, but the action \"profile\" of the profile form and "
       "links is sent in its place and would be cut; it needs a width of at least 8."},
      {"the delete action in the second field (profile moved by the search password)",
       {.on = "1", .search = "seek"},
       "Note",
       2,
       6,
       8,
       "Field 2 (Town) is 6 bytes wide, but the action \"delete\" of the delete form is sent in "
       "its place and would be cut; it needs a width of at least 7."},
      {"the change action in the password field, passwords off",
       {},
       "Comment",
       5,
       4,
       8,
       "Field 5 (Password) is 4 bytes wide, but the action \"newinfo\" of the entry form is "
       "sent in its place and would be cut; it needs a width of at least 8."},
      {"the list-all action in the name field",
       {},
       "Comment",
       1,
       7,
       8,
       "Field 1 (Name) is 7 bytes wide, but the action \"display\" of the list-all link is sent "
       "in its place and would be cut; it needs a width of at least 8."},
      {"the search password in the fourth field",
       {.on = "1", .search = "seek"},
       "Comment",
       4,
       4,
       5,
       "Field 4 (Date) is 4 bytes wide, but the search password typed in the search form is "
       "sent in its place; it needs a width of at least 5."},
      {"the master password in the entry form's password box",
       {.on = "1", .perEntry = true, .master = "masterpass1234"},
       "Comment",
       5,
       8,
       15,
       "Field 5 (Password) is 8 bytes wide, but the master password typed in the entry form is "
       "sent in its place; it needs a width of at least 15."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsFile settings = front::SiteSettings();
    settings.passwords = c.passwords;
    settings.fields[2].name = c.thirdName;
    settings.fields[static_cast<size_t>(c.field - 1)].width = c.refused;
    front::Site site(settings);
    CgiResult result = site.Get("act=display");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.page, FormsRefusedPage(c.reason));
    EXPECT_EQ(result.log, "dir.cgi: the settings file " + site.installation.SettingsPath() +
                              " is refused: " + c.reason + "\n");
    EXPECT_EQ(result.records, front::HeaderLine());
    // Passwords are named, never shown.
    if (!c.passwords.search.empty()) {
      EXPECT_EQ(result.page.find(c.passwords.search), std::string::npos);
    }
    EXPECT_EQ(result.log.find("masterpass1234"), std::string::npos);

    // One byte wider is still refused until the width needed; at it the
    // settings are served.
    for (int width = c.refused + 1; width <= c.needed; ++width) {
      settings.fields[static_cast<size_t>(c.field - 1)].width = width;
      site.installation.WriteSettings(settings);
      site.installation.WriteRecords(HeaderOf(settings));
      result = site.Get("act=nothing");
      EXPECT_EQ(result.status, width < c.needed ? 1 : 0) << width;
      EXPECT_EQ(result.page == FrameStart(front::kSite) + kFrameEnd, width == c.needed) << width;
    }
    EXPECT_EQ(result.log, "");
  }
}

// Settings exactly wide enough for every item of the forms: the forms
// work, page by page, and the file holds what they sent.
TEST(FormsFit, ExactlyWideEnoughSettingsServeEveryForm) {
  constexpr std::array<int, 5> kNarrow = {8, 8, 30, 7, 8};
  SettingsFile settings = front::SiteSettings();
  for (size_t i = 0; i < kNarrow.size(); ++i) settings.fields[i].width = kNarrow[i];
  Installation site(settings);
  site.WriteRecords(RecordLine(kNarrow, {"0\x01", "0", "0", "", "0"}));
  const std::string header = RecordLine(kNarrow, {"0\x01", "0", "0", "", "0"});
  const std::string ann = RecordLine(kNarrow, {"Ann", "Oslo", "Tea", "", ""});
  const std::string bob = RecordLine(kNarrow, {"Bob", "Rome", "", "", ""});
  const std::string page = FrameStart(front::kSite);

  CgiResult result = site.Run(CgiRequest::Post("Name=Ann&Town=Oslo&Comment=Tea&Date=&act=add"));
  EXPECT_EQ(result.page, page + front::Added("Ann", "Oslo", "Tea") + kFrameEnd);
  result = site.Run(CgiRequest::Post("Name=Bob&Town=Rome&Comment=&Date=&act=add"));
  EXPECT_EQ(result.records, header + ann + bob);
  result = site.Run(CgiRequest::Post("Name=Ann&Town=Bergen&Comment=Tea&Date=&act=newinfo"));
  EXPECT_EQ(result.page, page + Changed("Ann") +
                             front::EntryForm("Ann", "Bergen", "Tea", Posts::Change, "Ann") +
                             kFrameEnd);
  const std::string ann2 = RecordLine(kNarrow, {"Ann", "Bergen", "Tea", "", ""});
  EXPECT_EQ(result.records, header + ann2 + bob);
  // Item names are cut like their values: the search form's second item
  // name, "search field", is cut to field 2's 7 bytes with a warning, and
  // the search goes on.
  result =
      site.Run(CgiRequest::Post("keyword=bergen&search+field=all&sort+option=Name&act=search"));
  EXPECT_EQ(result.page, page + TruncationWarning("search ", 7) + kOneFound +
                             front::EntryForm("Ann", "Bergen", "Tea", Posts::Change, "Ann") +
                             kFrameEnd);
  result = site.Run(CgiRequest::Get("act=display"));
  EXPECT_EQ(result.page,
            page + front::MatchList({"Ann", "Bob"}, ListHeading::Everyone) + kFrameEnd);
  result = site.Run(CgiRequest::Post("name=Bob&act=profile"));
  EXPECT_EQ(result.page, page + kProfileFound +
                             front::EntryForm("Bob", "Rome", "", Posts::Change, "Bob") + kFrameEnd);
  result = site.Run(CgiRequest::Post("name=Bob&act=delete"));
  EXPECT_EQ(result.page,
            page + kDeleted + front::EntryForm("Bob", "Rome", "", Posts::Add, "Bob") + kFrameEnd);
  std::string deletedBob = bob;
  deletedBob[0] = '\x01';
  std::string counted = header;
  counted[0] = '1';
  EXPECT_EQ(result.records, counted + ann2 + deletedBob);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.log, "");
}

// ---- maxMatches --------------------------------------------------------------

const Entry kAnn{"Ann Lee", "ann@example.org", "", "Tea", "01/02/2026", ""};
const Entry kCarlOne{"Carl Diaz", "carl@example.org", "", "Paris", "02/03/2026", ""};
const Entry kCarlTwo{"carl diaz", "other@example.org", "", "Rome", "02/04/2026", ""};

// maxMatches limits what a keyword search shows; a lookup by name sees every
// entry of the name, so a name two live entries bear is found by neither
// profile, change nor delete, and a unique one is acted on.
TEST(MaxMatches, LimitsKeywordSearchesNotNameLookups) {
  for (int most : {0, 1}) {
    SCOPED_TRACE("maxMatches " + std::to_string(most));
    SettingsFile settings = act::SiteSettings();
    settings.maxMatches = most;
    Installation site(settings);
    const std::string records = Records({Line(kAnn), Line(kCarlOne), Line(kCarlTwo)});
    site.WriteRecords(records);

    CgiResult result = act::PostAt(site, act::SearchBody("example"));
    EXPECT_EQ(result.page,
              act::Page(most == 0 ? NotFound(act::kOpenLook)
                                  : kOneFound + act::EntryForm(kAnn, Posts::Change, act::kOpenLook,
                                                               "Ann Lee")));
    result = act::RunAt(site, CgiRequest::Get("act=display"));
    EXPECT_EQ(result.page, act::Page(act::ResultList(ListHeading::Everyone,
                                                     {kAnn, kCarlOne, kCarlTwo}, act::kOpenLook)));

    const Entry posted{"Carl Diaz", "carl@new.org", "", "", "", ""};
    for (const std::string& body :
         {act::NameBody("Carl Diaz", "profile"), act::EntryBody(posted, "newinfo", false),
          act::NameBody("Carl Diaz", "delete")}) {
      result = act::PostAt(site, body);
      EXPECT_EQ(result.status, 0) << body;
      EXPECT_EQ(result.page, act::Page(NotFound(act::kOpenLook))) << body;
      EXPECT_EQ(result.records, records) << body;
    }

    result = act::PostAt(site, act::NameBody("ann lee", "profile"));
    EXPECT_EQ(result.page, act::Page(kProfileFound + act::EntryForm(kAnn, Posts::Change,
                                                                    act::kOpenLook, "ann lee")));
    const Entry moved{"Ann Lee", "ann@new.org", "", "Moved", "", ""};
    const Entry movedStored{"Ann Lee", "ann@new.org", "", "Moved", kStamp, ""};
    result = act::PostAt(site, act::EntryBody(moved, "newinfo", false));
    EXPECT_EQ(result.page,
              act::Page(Changed("Ann Lee") +
                        act::EntryForm(movedStored, Posts::Change, act::kOpenLook, "Ann Lee")));
    result = act::PostAt(site, act::NameBody("Ann Lee", "delete"));
    EXPECT_EQ(result.page, act::Page(kDeleted + act::EntryForm(movedStored, Posts::Add,
                                                               act::kOpenLook, "Ann Lee")));
    EXPECT_EQ(result.records,
              Records({DeletedLine(movedStored), Line(kCarlOne), Line(kCarlTwo)}, HeaderLine("1")));
  }
}

// The same-name table after an add shows at most maxMatches rows, but the
// number comes from every entry of the name.
TEST(MaxMatches, NumberingSeesEveryEntryOfTheName) {
  SettingsFile settings = act::SiteSettings();
  settings.maxMatches = 2;
  Installation site(settings);
  const Entry ann{"Ann", "a0@example.org", "", "", "01/02/2026", ""};
  const Entry ann1{"Ann-1", "a1@example.org", "", "", "01/03/2026", ""};
  const Entry ann2{"Ann-2", "a2@example.org", "", "", "01/04/2026", ""};
  site.WriteRecords(Records({Line(ann), Line(ann1), Line(ann2)}));
  const Entry posted{"Ann", "a3@example.org", "", "", "", ""};
  const Entry ann3{"Ann-3", "a3@example.org", "", "", kStamp, ""};
  CgiResult result = act::PostAt(site, act::EntryBody(posted, "add", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            act::Page(SeveralSameName("Ann") + kSameNameTable + act::Row(ann, RowLink::Plain) +
                      act::Row(ann1, RowLink::Plain) + "</table>\n<hr>" +
                      act::EntryForm(ann3, Posts::Change, act::kOpenLook, "Ann-3")));
  EXPECT_EQ(result.records, Records({Line(ann), Line(ann1), Line(ann2), Line(ann3)}));
}

// A long name's number goes after its base cut to the name width less 5
// (15 bytes here), and the entries numbered from that base are of its
// family: repeated adds of the name give base-1, base-2, never a shorter
// base.
TEST(Numbering, LongNameKeepsOneBase) {
  Installation site(act::SiteSettings());
  const Entry first{"Bartholomew Quincy", "b0@example.org", "", "", "01/02/2026", ""};
  site.WriteRecords(Records({Line(first)}));
  const Entry posted{"Bartholomew Quincy", "b1@example.org", "", "", "", ""};
  const Entry second{"Bartholomew Qui-1", "b1@example.org", "", "", kStamp, ""};
  CgiResult result = act::PostAt(site, act::EntryBody(posted, "add", false));
  EXPECT_EQ(result.page,
            act::Page(OneSameName("Bartholomew Quincy") + kSameNameTable +
                      act::Row(first, RowLink::Plain) + "</table>\n<hr>" +
                      act::EntryForm(second, Posts::Change, act::kOpenLook, second.name)));
  EXPECT_EQ(result.records, Records({Line(first), Line(second)}));

  const Entry posted2{"Bartholomew Quincy", "b2@example.org", "", "", "", ""};
  const Entry third{"Bartholomew Qui-2", "b2@example.org", "", "", kStamp, ""};
  result = act::PostAt(site, act::EntryBody(posted2, "add", false));
  EXPECT_EQ(result.page,
            act::Page(SeveralSameName("Bartholomew Quincy") + kSameNameTable +
                      act::Row(first, RowLink::Plain) + act::Row(second, RowLink::Plain) +
                      "</table>\n<hr>" +
                      act::EntryForm(third, Posts::Change, act::kOpenLook, third.name)));
  EXPECT_EQ(result.records, Records({Line(first), Line(second), Line(third)}));

  // Every name the three bear is one entry's: each profile finds one.
  for (const Entry& e : {first, second, third}) {
    result = act::PostAt(site, act::NameBody(e.name, "profile"));
    EXPECT_EQ(result.page,
              act::Page(kProfileFound + act::EntryForm(e, Posts::Change, act::kOpenLook, e.name)))
        << e.name;
  }
}

// The names that repeated adds of one name are stored under, through the
// program: a name that a live entry already bears (as lookups compare) is
// numbered within the family of its base, and a long name of several-byte
// characters keeps one base, cut between characters.
TEST(Numbering, RepeatedAddsNeverStoreANameALiveEntryBears) {
  struct Case {
    std::string what;
    std::vector<std::string> live;  // names of the entries there before
    std::string added;              // the name posted, again and again
    std::vector<std::string> stored;
  };
  // 15 bytes of the base: seven two-byte letters (a cut never splits one).
  const std::string greek = "Παπαδοπούλου Αικατερίνη";
  const std::string greekBase = "Παπαδοπ";
  const std::string greekStored = greek.substr(0, 18);  // nine letters: the slot holds 19 bytes
  const std::vector<Case> cases = {
      {"Bob and Bob-1 live, Bob-1 added", {"Bob", "Bob-1"}, "Bob-1", {"Bob-2", "Bob-3"}},
      {"Bob-1 alone live, Bob-1 added", {"Bob-1"}, "Bob-1", {"Bob-2", "Bob-3"}},
      {"a taken name in other letter case", {"Bob", "bob-1"}, "BOB-1", {"BOB-2", "BOB-3"}},
      {"a numbered name nobody bears is stored as given", {"Bob"}, "Bob-7", {"Bob-7", "Bob-1"}},
      {"a long Greek name",
       {},
       greek,
       {greekStored, greekBase + "-1", greekBase + "-2", greekBase + "-3", greekBase + "-4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(act::SiteSettings());
    std::vector<std::string> lines;
    for (const std::string& name : c.live) {
      lines.push_back(Line(Entry{name, "x@example.org", "", "", "01/02/2026", ""}));
    }
    site.WriteRecords(Records(lines));
    std::vector<std::string> names = c.live;
    for (size_t k = 0; k < c.stored.size(); ++k) {
      CgiResult result = act::PostAt(
          site, act::EntryBody({c.added, "n@example.org", "", "", "", ""}, "add", false));
      EXPECT_EQ(result.status, 0);
      names.push_back(c.stored[k]);
    }
    // Each stored name, read back from the file, and each profile finds one entry.
    std::vector<std::string> expected;
    for (size_t k = 0; k < names.size(); ++k) {
      expected.push_back(Line(Entry{names[k], k < c.live.size() ? "x@example.org" : "n@example.org",
                                    "", "", k < c.live.size() ? "01/02/2026" : kStamp, ""}));
    }
    EXPECT_EQ(site.ReadRecords(), Records(expected));
    for (const std::string& name : names) {
      CgiResult result = act::PostAt(site, act::NameBody(name, "profile"));
      EXPECT_TRUE(result.page.find(kProfileFound) != std::string::npos) << name;
    }
  }
}

// A name the numbering would give, borne by a live entry (say one added by
// hand), is skipped for the next free one that no live entry bears.
TEST(Numbering, TakenNumberedNameIsSkipped) {
  Installation site(act::SiteSettings());
  const Entry ann{"Ann", "a0@example.org", "", "", "01/02/2026", ""};
  const Entry ann2{"Ann-2", "a2@example.org", "", "", "01/03/2026", ""};
  site.WriteRecords(Records({Line(ann), Line(ann2)}));
  const Entry posted{"Ann", "new@example.org", "", "", "", ""};
  const Entry ann1{"Ann-1", "new@example.org", "", "", kStamp, ""};
  CgiResult result = act::PostAt(site, act::EntryBody(posted, "add", false));
  EXPECT_EQ(result.records, Records({Line(ann), Line(ann2), Line(ann1)}));
  const Entry ann3{"Ann-3", "new@example.org", "", "", kStamp, ""};
  result = act::PostAt(site, act::EntryBody(posted, "add", false));
  EXPECT_EQ(result.page, act::Page(SeveralSameName("Ann") + kSameNameTable +
                                   act::Row(ann, RowLink::Plain) + act::Row(ann2, RowLink::Plain) +
                                   act::Row(ann1, RowLink::Plain) + "</table>\n<hr>" +
                                   act::EntryForm(ann3, Posts::Change, act::kOpenLook, "Ann-3")));
  EXPECT_EQ(result.records, Records({Line(ann), Line(ann2), Line(ann1), Line(ann3)}));
}

// ---- Compaction without expiry -------------------------------------------------

// Entries never expire, compaction at 3 deleted lines.
SettingsFile CompactingSettings() {
  SettingsFile s = act::SiteSettings();
  s.compact = 3;
  return s;
}

const Entry kBob{"Bob Ray", "bob@example.org", "", "", "01/03/2026", ""};
const Entry kDora{"Dora Kim", "dora@example.org", "", "", "01/04/2026", ""};

TEST(Compaction, DeletedLinesLeaveTheDiskOnceTheThresholdIsReached) {
  struct Next {
    std::string what;
    CgiRequest request;
    std::string page;       // its page body
    std::string extraLine;  // what it adds after the compaction
  };
  const Entry eve{"Eve", "eve@example.org", "", "", "", ""};
  Entry eveStored = eve;
  eveStored.stamp = kStamp;
  const std::vector<Next> nexts = {
      {"a request naming no action", CgiRequest::Get("act=nothing"), "", ""},
      {"a profile", CgiRequest::Post(act::NameBody("Carl Diaz", "profile")),
       kProfileFound + act::EntryForm(kCarlOne, Posts::Change, act::kOpenLook, "Carl Diaz"), ""},
      {"a list of the one entry left", CgiRequest::Get("act=display"),
       kOneFound + act::EntryForm(kCarlOne, Posts::Change, act::kOpenLook, "Carl Diaz"), ""},
      {"an add", CgiRequest::Post(act::EntryBody(eve, "add", false)),
       kAdded + act::EntryForm(eveStored, Posts::Change, act::kOpenLook, "Eve"), Line(eveStored)},
  };
  for (const Next& next : nexts) {
    SCOPED_TRACE(next.what);
    Installation site(CompactingSettings());
    const std::string two = Records(
        {DeletedLine(kAnn), Line(kCarlOne), DeletedLine(kBob), Line(kDora)}, HeaderLine("2"));
    site.WriteRecords(two);
    // Below the threshold nothing moves.
    CgiResult result = act::RunAt(site, CgiRequest::Get("act=nothing"));
    EXPECT_EQ(result.records, two);
    // The delete that reaches it marks its line; the file is compacted at
    // the start of the next request, whatever it asks.
    result = act::PostAt(site, act::NameBody("Dora Kim", "delete"));
    EXPECT_EQ(result.page,
              act::Page(kDeleted + act::EntryForm(kDora, Posts::Add, act::kOpenLook, "Dora Kim")));
    EXPECT_EQ(result.records,
              Records({DeletedLine(kAnn), Line(kCarlOne), DeletedLine(kBob), DeletedLine(kDora)},
                      HeaderLine("3")));
    result = act::RunAt(site, next.request);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, act::Page(next.page));
    EXPECT_EQ(result.records, HeaderLine("0") + Line(kCarlOne) + next.extraLine);
    EXPECT_EQ(result.log, "");
  }
}

TEST(Compaction, BelowTheThresholdDeletedLinesStay) {
  Installation site(CompactingSettings());
  site.WriteRecords(Records({Line(kAnn), Line(kCarlOne), Line(kBob)}, HeaderLine("1")));
  CgiResult result = act::PostAt(site, act::NameBody("Bob Ray", "delete"));
  const std::string after =
      Records({Line(kAnn), Line(kCarlOne), DeletedLine(kBob)}, HeaderLine("2"));
  EXPECT_EQ(result.records, after);
  for (const char* query : {"act=nothing", "act=display", "keyword=Ann+Lee&act=profile"}) {
    result = act::RunAt(site, CgiRequest::Get(query));
    EXPECT_EQ(result.status, 0) << query;
    EXPECT_EQ(result.records, after) << query;
  }
}

}  // namespace
}  // namespace webdir::testing
