// The writing actions through the built program: add (with the same-name
// warnings, table and numbering), change in place and delete with its undo
// form; their refusals; and writes that fail, which must never read as
// success and must leave the record file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "actions_fixture.h"

namespace webdir::testing::actions {
namespace {

// The sixth item lands in the password slot, so the lines of these three entries end with "add"
// there. EntryForm does not print that slot, which means a wrong value in it shows up in a
// comparison of record bytes and not of pages.
const Entry kAnn{"Ann Lee", "ann@example.org", "ann.example.org", "Tea", "01/02/2026", "add"};
const Entry kCarl{"Carl Diaz",       "carl@example.org", "carl.example.org",
                  "Paris in spring", "02/03/2026",       "add"};
const Entry kBob{"bob ray", "bob@example.org", "bob.example.org", "Flat", "02/05/2026", "add"};

// The order matters to the tests below: with lines of 144 bytes the header lies at 0, Ann at 144,
// Carl at 288 and Bob at 432, and the file ends at 576. FailingWrites places its size limits by
// these offsets, so reordering the entries would move the failures to other lines.
std::string ThreeEntries(const std::string& counter = "0") {
  return Records({Line(kAnn), Line(kCarl), Line(kBob)}, HeaderLine(counter));
}

// ---- Add ---------------------------------------------------------------

TEST(Add, NewNameIsAppendedAndShownInTheChangeForm) {
  Installation site(SiteSettings());
  site.WriteRecords(ThreeEntries());
  // The posted time stamp is ignored, the homepage loses its http://, the
  // text area's CR LF becomes the line break mark, and with passwords off
  // the password slot stays empty (the action item is no password).
  Entry posted{"Dora  Kim",
               "dora@example.org",
               "HTTP://dora.example.org/x",
               "Line one\r\nline <2>",
               "12/12/1999",
               ""};
  Entry stored{"Dora Kim", "dora@example.org", "dora.example.org/x", "Line one\x02line <2>", kStamp,
               ""};
  CgiResult result = PostAt(site, EntryBody(posted, "add", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(kAdded + EntryForm(stored, Posts::Change, kOpenLook, "Dora Kim")));
  // The new line goes after the old bytes, and the header with its counter stays as it was, since
  // only a delete counts.
  EXPECT_EQ(result.records, ThreeEntries() + Line(stored));
}

// A 0x01 at the start of a name would make the new line read as deleted, and
// a lone LF would split it on disk: the 0x01 is dropped and the LF stored as
// the line break mark.
TEST(Add, ControlBytesNeverBreakTheStoredLine) {
  Installation site(SiteSettings());
  site.WriteRecords(ThreeEntries());
  // The body is written by hand so that the comment holds a lone %0A; EntryBody is meant to
  // imitate a browser, which sends a text area's line breaks as CR LF.
  CgiResult result =
      PostAt(site, "Name=%01Eve&E-mail=eve%40example.org&Homepage=&Comment=a%0Ab&Date=&act=add");
  // The comment is split into two literals because a hex escape takes every hex digit that
  // follows: "a\x02b" would be read as the single escape \x2b. In "\x02line" above, the l is no
  // hex digit, so one literal is enough there.
  Entry stored{"Eve",
               "eve@example.org",
               "",
               "a\x02"
               "b",
               kStamp,
               ""};
  EXPECT_EQ(result.status, 0);
  // The delete form shows the name as it was stored.
  EXPECT_EQ(result.page, Page(kAdded + EntryForm(stored, Posts::Change, kOpenLook, "Eve")));
  EXPECT_EQ(result.records, ThreeEntries() + Line(stored));
}

// Both posts go to the same site, so the second one meets the line the first one wrote. Numbering
// starts at 1 for the second entry of a name, and the first keeps its plain name.
TEST(Add, SecondAndThirdEntryOfANameAreWarnedAboutAndNumbered) {
  Installation site(SiteSettings());
  const Entry ann{"Ann", "ann@example.org", "", "", "01/02/2026", "add"};
  site.WriteRecords(Records({Line(kCarl), Line(ann)}));
  const Entry posted{"Ann", "second@example.org", "", "", "", ""};

  Entry second{"Ann-1", "second@example.org", "", "", kStamp, ""};
  CgiResult result = PostAt(site, EntryBody(posted, "add", false));
  EXPECT_EQ(result.status, 0);
  // The table lists the entries that already had the name, in file order. Carl's line comes first
  // in the file but must not appear, and neither must the entry just added, which is shown in the
  // form below instead.
  EXPECT_EQ(result.page,
            Page(OneSameName("Ann") + kSameNameTable + Row(ann, RowLink::Plain) + "</table>\n<hr>" +
                 EntryForm(second, Posts::Change, kOpenLook, "Ann-1")));
  EXPECT_EQ(result.records, Records({Line(kCarl), Line(ann), Line(second)}));

  Entry third{"Ann-2", "second@example.org", "", "", kStamp, ""};
  // The posted name is again plain "Ann", yet "Ann-1" counts as the same name: two entries are
  // found, the warning takes its plural form and the suffix becomes -2.
  result = PostAt(site, EntryBody(posted, "add", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(SeveralSameName("Ann") + kSameNameTable + Row(ann, RowLink::Plain) +
                              Row(second, RowLink::Plain) + "</table>\n<hr>" +
                              EntryForm(third, Posts::Change, kOpenLook, "Ann-2")));
  EXPECT_EQ(result.records, Records({Line(kCarl), Line(ann), Line(second), Line(third)}));
}

// The name differs from the stored "Ann Lee" in case alone and still counts as the same name. The
// new entry keeps the case as typed and gets the suffix, giving "ann lee-1".
TEST(Add, GuardedSiteStoresTheOwnPasswordAndShowsNoSameNameRowsWithoutTheMaster) {
  Installation site(SiteSettings(kPasswordsGuarded));
  site.WriteRecords(Records({Line(kAnn)}));
  const Entry posted{"ann lee", "other@example.org", "", "", "", ""};
  // The password typed to be allowed to add, "join", also becomes the entry's own password, so it
  // is expected in the last slot of the stored line.
  Entry stored{"ann lee-1", "other@example.org", "", "", kStamp, "join"};
  CgiResult result = PostAt(site, EntryBody(posted, "add", true, "join"));
  EXPECT_EQ(result.status, 0);
  // A visitor who may not search sees the warning, not the entries of the
  // name.
  EXPECT_EQ(result.page, Page(OneSameName("ann lee") + kSameNameTable + "</table>\n<hr>" +
                              EntryForm(stored, Posts::Change, kGuardedLook, "ann lee-1")));
  EXPECT_EQ(result.records, Records({Line(kAnn), Line(stored)}));
}

TEST(Add, EmptyRequiredFieldIsRefusedWithTheFilledAddForm) {
  Installation site(SiteSettings());
  site.WriteRecords(ThreeEntries());
  // E-mail is the one required field of these settings, so its empty value alone causes the
  // refusal.
  const Entry posted{"Dora Kim", "", "dora.example.org", "Hi", "", ""};
  // The refused form already carries today's stamp in place of the empty date that was posted. The
  // last item is not printed by EntryForm and has no effect on this expectation.
  Entry shown{"Dora Kim", "", "dora.example.org", "Hi", kStamp, "add"};
  CgiResult result = PostAt(site, EntryBody(posted, "add", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page("<h1><font color=\"0000ff\">Sorry, but you have to fill in all "
                              "the required fields!</font></h1>\n" +
                              EntryForm(shown, Posts::Add, kOpenLook, "Dora Kim")));
  EXPECT_EQ(result.records, ThreeEntries());
}

// An empty name (the name field is not required) cannot be looked up: the
// run ends with the name-required page and the form of its mode.
TEST(EmptyName, EndsEveryWritingActionWithTheNameRequiredPage) {
  Installation site(SiteSettings());
  site.WriteRecords(ThreeEntries());
  const Entry posted{"", "dora@example.org", "", "", "", ""};
  Entry shownAdd{"", "dora@example.org", "", "", kStamp, "add"};
  Entry shownChange{"", "dora@example.org", "", "", kStamp, "newinfo"};
  // Each case pairs a request with what must follow the name-required message: the add form, the
  // change form, or for a delete, which has no entry fields to give back, the search form.
  const struct {
    std::string body;
    std::string after;
  } cases[] = {
      {EntryBody(posted, "add", false), EntryForm(shownAdd, Posts::Add, kOpenLook, "")},
      {EntryBody(posted, "newinfo", false), EntryForm(shownChange, Posts::Change, kOpenLook, "")},
      {NameBody("", "delete"), SearchForm(kOpenLook)},
  };
  for (const auto& c : cases) {
    CgiResult result = PostAt(site, c.body);
    // This ending exits with 1, unlike an empty required field, which is answered as a normal page
    // with status 0.
    EXPECT_EQ(result.status, 1) << c.body;
    // Page() is not used here because it appends the closing frame, and this output stops right
    // after the form.
    EXPECT_EQ(result.page, FrameStart(kSite) + Required("Name") + c.after) << c.body;
    EXPECT_EQ(result.records, ThreeEntries()) << c.body;
  }
}

// ---- Change ------------------------------------------------------------

TEST(Change, FoundEntryIsRewrittenInPlace) {
  Installation site(SiteSettings());
  site.WriteRecords(ThreeEntries());
  // Lookup ignores case and runs of blanks, so this finds "Carl Diaz". The name is then rewritten
  // as posted, with the blanks collapsed: "carl DIAZ".
  const Entry posted{"carl   DIAZ", "carl@new.org", "http://carl.new.org", "Moved", "old", ""};
  // The empty password replaces the "add" that Carl's line held: a change writes the whole line,
  // including the slot the form does not show.
  Entry stored{"carl DIAZ", "carl@new.org", "carl.new.org", "Moved", kStamp, ""};
  CgiResult result = PostAt(site, EntryBody(posted, "newinfo", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(Changed("carl DIAZ") + EntryForm(stored, Posts::Change, kOpenLook, "carl DIAZ")));
  // Same length, same offsets: only line 2's W bytes differ.
  EXPECT_EQ(result.records, Records({Line(kAnn), Line(stored), Line(kBob)}));
}

TEST(Change, UnknownOrDeletedNameAsksToAddWithTheFilledAddForm) {
  Installation site(SiteSettings());
  // The deleted mark overwrites the first letter, so the slot on disk reads 0x01 followed by "arl
  // Diaz". Posting "Carl Diaz" must not match it, which is why both names in the loop get the same
  // answer.
  const std::string records = Records({Line(kAnn), DeletedLine(kCarl)});
  site.WriteRecords(records);
  // The quotes in the first name have to come through the message, the text box and the delete
  // confirmation without breaking the markup around them.
  for (const char* name : {"Dan \"D\" Ode", "Carl Diaz"}) {
    const Entry posted{name, "dan@example.org", "", "Hello", "", ""};
    Entry shown{name, "dan@example.org", "", "Hello", kStamp, "newinfo"};
    CgiResult result = PostAt(site, EntryBody(posted, "newinfo", false));
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.page,
              Page(ChangeNotFound(name) + EntryForm(shown, Posts::Add, kOpenLook, name)))
        << name;
    EXPECT_EQ(result.records, records) << name;
  }
}

// An add resolves a shared name by numbering, but a change has no way to tell which of the two
// lines is meant. It answers with the plain not-found page, not with the offer to add that an
// unknown name gets.
TEST(Change, NameSharedByTwoLiveEntriesShowsNotFoundAndWritesNothing) {
  Installation site(SiteSettings());
  Entry twin = kCarl;
  // The twins differ in case alone, which is enough for them to share a name.
  twin.name = "carl diaz";
  const std::string records = Records({Line(kCarl), Line(twin)});
  site.WriteRecords(records);
  const Entry posted{"Carl Diaz", "carl@new.org", "", "", "", ""};
  CgiResult result = PostAt(site, EntryBody(posted, "newinfo", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(NotFound(kOpenLook)));
  EXPECT_EQ(result.records, records);
}

TEST(Change, EmptyRequiredFieldIsRefusedWithTheFilledChangeForm) {
  Installation site(SiteSettings());
  site.WriteRecords(ThreeEntries());
  const Entry posted{"Carl Diaz", "", "", "Moved", "", ""};
  // The fields come back as posted except for the date, which is already today's stamp. The name
  // is shown twice, in its text box and in the delete confirmation.
  Entry shown{"Carl Diaz", "", "", "Moved", kStamp, "newinfo"};
  CgiResult result = PostAt(site, EntryBody(posted, "newinfo", false));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page("<h1>Sorry, but you have to fill in all the fields indicated by "
                              "'<font color=\"ff00ff\">*</font>'!</h1>\n" +
                              EntryForm(shown, Posts::Change, kOpenLook, "Carl Diaz")));
  EXPECT_EQ(result.records, ThreeEntries());
}

// ---- Delete ------------------------------------------------------------

TEST(Delete, MarksTheLineShowsTheUndoFormAndCountsIt) {
  Installation site(SiteSettings());
  // Starting at 9 makes the counter grow by a digit, so the end mark has to move one byte to the
  // right as well.
  site.WriteRecords(ThreeEntries("9"));
  CgiResult result = PostAt(site, NameBody("carl  diaz", "delete"));
  EXPECT_EQ(result.status, 0);
  // The copy is the line as it was; the add form under it undoes the delete.
  EXPECT_EQ(result.page, Page(kDeleted + EntryForm(kCarl, Posts::Add, kOpenLook, "carl diaz")));
  // Only the first byte of the line and the counter at the file's start
  // changed: "10" and a mark over the old "9", 0x01, 0x01.
  const std::string after = Records({Line(kAnn), DeletedLine(kCarl), Line(kBob)}, HeaderLine("10"));
  EXPECT_EQ(result.records, after);
  // The digits take bytes 0 and 1 and the mark byte 2. Byte 3 is still the blank that pads the
  // slot, so the counter write ends after a single mark.
  EXPECT_EQ(result.records.substr(0, 4), std::string("10\x01 ", 4));

  // The same delete again finds nothing.
  result = PostAt(site, NameBody("Carl Diaz", "delete"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(NotFound(kOpenLook)));
  // A delete that finds nothing must not count either: the counter is still 10.
  EXPECT_EQ(result.records, after);
}

TEST(Delete, UnknownOrSharedNameShowsNotFoundAndWritesNothing) {
  Installation site(SiteSettings());
  Entry twin = kBob;
  twin.name = "BOB RAY";
  const std::string records = Records({Line(kAnn), Line(kBob), Line(twin)}, HeaderLine("3"));
  site.WriteRecords(records);
  // The three names fail for different reasons: "Dan" is unknown, "Bob Ray" matches two live
  // lines, and "Ann" is just the beginning of "Ann Lee", since the whole name has to match.
  for (const char* name : {"Dan", "Bob Ray", "Ann"}) {
    CgiResult result = PostAt(site, NameBody(name, "delete"));
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.page, Page(NotFound(kOpenLook))) << name;
    EXPECT_EQ(result.records, records) << name;
  }
}

// ---- Passwords ---------------------------------------------------------

TEST(WritePasswords, WrongPasswordOfEveryWritingActionIsRefused) {
  Installation site(SiteSettings(kPasswordsGuarded));
  site.WriteRecords(ThreeEntries());
  const Entry posted{"Carl Diaz", "carl@new.org", "", "Moved", "", ""};
  // This is the change password "alter" with one letter more, so a comparison that stopped at the
  // end of the right password would let it through.
  const std::string wrong = "alters";
  {
    // The add form again, filled in; its last field took the password item.
    Entry shown{"Carl Diaz", "carl@new.org", "", "Moved", kStamp, "alters"};
    CgiResult result = PostAt(site, EntryBody(posted, "add", true, wrong));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page,
              Page(Required("Password") + EntryForm(shown, Posts::Add, kGuardedLook, "Carl Diaz")));
    result = PostAt(site, EntryBody(posted, "newinfo", true, wrong));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.page, Page(Required("Password") +
                                EntryForm(shown, Posts::Change, kGuardedLook, "Carl Diaz")));
  }
  // The second body has no password item at all, which must be refused just like a wrong one.
  for (const std::string& body :
       {NameBody("Carl Diaz", "delete", &wrong), NameBody("Carl Diaz", "delete")}) {
    CgiResult result = PostAt(site, body);
    EXPECT_EQ(result.status, 0) << body;
    EXPECT_EQ(result.page, Page(Required("Password") + SearchForm(kGuardedLook))) << body;
  }
  // One check after all four refused requests is enough, because a write by any of them would
  // still be visible here.
  EXPECT_EQ(site.ReadRecords(), ThreeEntries());
}

TEST(WritePasswords, ChangeAndMasterPasswordsOpenChangeAndDelete) {
  Installation site(SiteSettings(kPasswordsGuarded));
  site.WriteRecords(ThreeEntries());
  const Entry posted{"Carl Diaz", "carl@new.org", "", "Moved", "", ""};
  // "ALTER" opens the change although the settings say "alter", so case does not count. It is
  // stored as typed and becomes the entry's own password in place of "add".
  Entry stored{"Carl Diaz", "carl@new.org", "", "Moved", kStamp, "ALTER"};
  CgiResult result = PostAt(site, EntryBody(posted, "newinfo", true, "ALTER"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(Changed("Carl Diaz") +
                              EntryForm(stored, Posts::Change, kGuardedLook, "Carl Diaz")));
  const std::string master = "boss";
  // The entry's own password is "ALTER" by now, so it is the master password alone that lets this
  // delete through.
  result = PostAt(site, NameBody("Carl Diaz", "delete", &master));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(kDeleted + EntryForm(stored, Posts::Add, kGuardedLook, "Carl Diaz")));
  EXPECT_EQ(result.records,
            Records({Line(kAnn), DeletedLine(stored), Line(kBob)}, HeaderLine("1")));
}

// Per-entry passwords without a change password: each entry's own password
// still guards its change and delete.
TEST(WritePasswords, OwnPasswordGuardsChangeAndDeleteWithoutAChangePassword) {
  Installation site(SiteSettings(kPasswordsPerEntry));
  // Carl gets a password that differs from Ann's "add", so passing the check depends on the line
  // that was looked up.
  Entry own = kCarl;
  own.password = "tulip";
  const std::string records = Records({Line(kAnn), Line(own)});
  site.WriteRecords(records);
  const std::string wrong = "daisy";
  const Entry posted{"Carl Diaz", "carl@new.org", "", "Moved", "", ""};

  // The rejected password appears here for completeness; EntryForm does not print it, and the
  // record check below shows that it was not stored.
  Entry refused{"Carl Diaz", "carl@new.org", "", "Moved", kStamp, "daisy"};
  CgiResult result = PostAt(site, EntryBody(posted, "newinfo", true, wrong));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(Required("Password") +
                              EntryForm(refused, Posts::Change, kPerEntryLook, "Carl Diaz")));
  result = PostAt(site, NameBody("Carl Diaz", "delete", &wrong));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(Required("Password") + SearchForm(kPerEntryLook)));
  EXPECT_EQ(result.records, records);

  // The password posted with the change is written back with the line, so "tulip" remains the
  // entry's own password for the delete that follows.
  Entry changed{"Carl Diaz", "carl@new.org", "", "Moved", kStamp, "tulip"};
  result = PostAt(site, EntryBody(posted, "newinfo", true, "tulip"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page, Page(Changed("Carl Diaz") +
                              EntryForm(changed, Posts::Change, kPerEntryLook, "Carl Diaz")));
  // The own password is compared without regard to case, as the change password is.
  const std::string ownPassword = "TULIP";
  result = PostAt(site, NameBody("Carl Diaz", "delete", &ownPassword));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(kDeleted + EntryForm(changed, Posts::Add, kPerEntryLook, "Carl Diaz")));
  EXPECT_EQ(result.records, Records({Line(kAnn), DeletedLine(changed)}, HeaderLine("1")));
}

// The delete page's form adds the entry back: with its password box left
// empty the entry keeps the password it had (else its owner is locked out);
// a password typed there is stored as typed, and an add that differs from
// the deleted entry in any field but the time stamp keeps none.
TEST(WritePasswords, UndoOfADeleteKeepsTheEntrysPassword) {
  struct Case {
    std::string what;
    Entry posted;          // what the add sends (its stamp is ignored)
    std::string typed;     // the password box
    std::string password;  // the password stored
  };
  const Entry owned{"Carl Diaz", "carl@example.org", "", "Tulips", "01/02/2026", "tulip"};
  const std::vector<Case> cases = {
      {"the undo form as shown",
       {"Carl Diaz", "carl@example.org", "", "Tulips", "01/02/2026", ""},
       "",
       "tulip"},
      {"another time stamp", {"Carl Diaz", "carl@example.org", "", "Tulips", "", ""}, "", "tulip"},
      {"a password typed", {"Carl Diaz", "carl@example.org", "", "Tulips", "", ""}, "rose", "rose"},
      {"another comment", {"Carl Diaz", "carl@example.org", "", "Roses", "", ""}, "", ""},
      {"another name", {"Carl Dias", "carl@example.org", "", "Tulips", "", ""}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation site(SiteSettings(kPasswordsPerEntry));
    site.WriteRecords(Records({Line(kAnn), Line(owned)}));
    const std::string password = "tulip";
    ASSERT_EQ(PostAt(site, NameBody("Carl Diaz", "delete", &password)).status, 0);
    CgiResult result = PostAt(site, EntryBody(c.posted, "add", true, c.typed));
    EXPECT_EQ(result.status, 0);
    Entry stored = c.posted;
    stored.stamp = kStamp;
    stored.password = c.password;
    EXPECT_EQ(result.records,
              Records({Line(kAnn), DeletedLine(owned), Line(stored)}, HeaderLine("1")));
  }
}

// ---- Writes that fail --------------------------------------------------

struct FailingWrite {
  const char* what;
  std::string body;
  // Where the file size limit lies, from the start of the file.
  rlim_t limit;
  // The limit lets part of the write through.
  bool partial = false;
};

// The file is 576 bytes long and Carl's line starts at 288. A limit of 636 lets 60 bytes of the
// appended line through, and one of 318 lets 30 bytes of Carl's new line through, his name and 10
// bytes of the e-mail. In the delete case the mark at 288 fails, while the counter at offset 0
// would still fit, so the unchanged file also proves that no delete was counted.
std::vector<FailingWrite> FailingWrites() {
  const Entry posted{"Carl Diaz", "carl@new.org", "", "Moved", "", ""};
  const Entry fresh{"Dora Kim", "dora@example.org", "", "", "", ""};
  const rlim_t size = 4 * kLineSize;
  const rlim_t line2 = 2 * kLineSize;
  return {
      {"add at a full disk", EntryBody(fresh, "add", false), size},
      {"add with room for part of its line", EntryBody(fresh, "add", false), size + 60, true},
      {"change with room for part of its line", EntryBody(posted, "newinfo", false), line2 + 30,
       true},
      {"change with no room", EntryBody(posted, "newinfo", false), line2},
      {"delete with no room", NameBody("Carl Diaz", "delete"), line2},
  };
}

// A failure page: the frame, the plain statement that nothing was saved, no
// success message, no closing tags.
void ExpectFailurePage(const CgiResult& result, const std::string& what) {
  EXPECT_EQ(result.status, 1) << what;
  EXPECT_EQ(result.page.rfind(FailureFrameStart(kSite), 0), 0U) << what;
  EXPECT_NE(result.page.find("could not be saved"), std::string::npos) << what << result.page;
  for (const char* success : {"has been added", "is added", "changed!", "was deleted"}) {
    EXPECT_EQ(result.page.find(success), std::string::npos) << what << ": " << success;
  }
  EXPECT_EQ(result.page.find("</body></html>"), std::string::npos) << what;
}

TEST(WriteFailure, DiskFullShowsTheFailurePageAndKeepsTheFile) {
  for (const FailingWrite& c : FailingWrites()) {
    // A fresh site for each case keeps the damage of one failed write from showing up in the next.
    Installation site(SiteSettings());
    site.WriteRecords(ThreeEntries());
    CgiRequest request = CgiRequest::Post(c.body);
    request.fileSizeLimit = c.limit;
    CgiResult result = RunAt(site, request);
    ExpectFailurePage(result, c.what);
    // For the partial cases this means the program has to take back what was written: cut the file
    // to its old length after an add, and restore the overwritten bytes after a change.
    EXPECT_EQ(result.records, ThreeEntries()) << c.what;
  }
}

// Makes a record file unwritable for the program: mode 0400, or for root
// (whom permission bits do not stop) the immutable attribute.
class Unwritable {
 public:
  explicit Unwritable(const std::string& path) : path_(path) {
    if (::geteuid() != 0) {
      ok_ = ::chmod(path.c_str(), 0400) == 0;
      if (!ok_) why_ = std::strerror(errno);
      return;
    }
    ok_ = SetImmutable(true);
  }
  ~Unwritable() {
    // Only the attribute has to be undone. Mode 0400 does not stop the file from being removed, as
    // that depends on the directory's permissions.
    if (ok_ && ::geteuid() == 0) SetImmutable(false);
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  bool SetImmutable(bool on) {
    // Reading access is enough for the flag calls, and it is needed for switching the attribute
    // off, because an immutable file cannot be opened for writing.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      why_ = std::strerror(errno);
      return false;
    }
    int flags = 0;
    // Setting the flags replaces the whole set, so the current ones are read first and just the
    // immutable bit is changed.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // The reason is copied before close, which may overwrite errno.
    if (!done) why_ = std::strerror(errno);
    ::close(fd);
    return done;
  }

  std::string path_;
  bool ok_ = false;
  std::string why_;
};

TEST(WriteFailure, ReadOnlyRecordFileShowsTheFailurePageAndStillServesReads) {
  for (const FailingWrite& c : FailingWrites()) {
    // The size limit is not used in this test, so the partial cases would repeat the add and the
    // change; one add, one change and one delete remain.
    if (c.partial) continue;  // the same request as another case
    Installation site(SiteSettings());
    site.WriteRecords(ThreeEntries());
    Unwritable unwritable(site.RecordsPath());
    if (!unwritable.ok()) {
      // The skip leaves the whole test, including the read at its end, when neither way of
      // protecting the file works.
      GTEST_SKIP() << "cannot make the record file unwritable (running as root, permission bits "
                      "do not stop root, and the immutable attribute could not be set: "
                   << unwritable.why() << ")";
    }
    ExpectFailurePage(PostAt(site, c.body), c.what);
    EXPECT_EQ(site.ReadRecords(), ThreeEntries()) << c.what;
  }
  Installation site(SiteSettings());
  site.WriteRecords(ThreeEntries());
  Unwritable unwritable(site.RecordsPath());
  ASSERT_TRUE(unwritable.ok()) << unwritable.why();
  // A profile just reads, so it must succeed on the protected file; a program that insisted on
  // opening the records for writing would fail here.
  CgiResult result = RunAt(site, CgiRequest::Get("keyword=Carl+Diaz&act=profile"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.page,
            Page(kProfileFound + EntryForm(kCarl, Posts::Change, kOpenLook, "Carl Diaz")));
}

}  // namespace
}  // namespace webdir::testing::actions
