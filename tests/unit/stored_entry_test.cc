// Entries from form items: the text each slot stores (the http:// rule,
// line breaks, the field end mark, the cut) and a whole line built by
// position with the time stamp of now.
#include "entry/stored_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace webdir {
namespace {

// Tuesday, 5 March 2024, at the given time.
std::tm March5(int hour, int minute) { return testing::CalendarTime(2024, 3, 5, hour, minute); }

// Widths are in slot order, in bytes, and count the field end mark. In the layouts used here the
// time stamp is the slot before the last. The default date format 1 gives a ten-byte date such as
// 03/05/2024, which needs a slot of 11.
Settings MakeSettings(const std::vector<uint16_t>& widths, int dateFormat = 1) {
  return testing::WidthsOnly(widths, dateFormat);
}

// Puts each item at its own index, because BuildRecord matches items to slots by position. Places
// after the list keep their default value, which stands for an item the form did not send. The
// length is not checked here, so a list must fit in FormPairs.
FormPairs Items(std::vector<FormPair> items) {
  FormPairs pairs;
  for (size_t i = 0; i < items.size(); ++i) pairs[i] = items[i];
  return pairs;
}

TEST(BuildRecord, FillsEverySlotWithTextMarkAndSpaces) {
  // Name 6, E-mail 5, time stamp 11, password 4.
  Settings s = MakeSettings({6, 5, 11, 4});
  // 6 + 5 + 11 + 4 = 26: the record width is the plain sum of the slots, with nothing added for a
  // line end.
  RecordLayout layout = RecordLayout::From(s);
  EXPECT_EQ(layout.recordWidth, 26);
  FormPairs pairs = Items({{"Name", "Ann"}, {"E-mail", "a@b."}, {"Date", "typed"}, {"pw", ""}});
  EntryRecord record = BuildRecord(pairs, s, layout, March5(14, 7));
  EXPECT_EQ(record.Text(), std::string("Ann\x01  "
                                       "a@b.\x01"  // width-1 bytes: value and mark, no space
                                       "03/05/2024\x01"
                                       "\x01   "));  // empty value: mark and width-1 spaces
}

// The posted date differs from the clock's in each format, so a stored 01/01/1999 would fail.
TEST(BuildRecord, TimeStampSlotTakesTheClockWhateverThePostedValue) {
  for (int format : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(format);
    Settings s = MakeSettings({10, 10, 20, 6}, format);
    RecordLayout layout = RecordLayout::From(s);
    FormPairs pairs = Items({{"Name", "Ann"}, {"City", "Oslo"}, {"Date", "01/01/1999"}});
    EntryRecord record = BuildRecord(pairs, s, layout, March5(9, 30));
    std::string stamp = FormatTimeStamp(format, March5(9, 30));
    EXPECT_EQ(record.GetField(layout, 2), stamp);
    // The slot starts at 10 + 10 = 20 and is 20 wide: the stamp, one mark, then spaces for the
    // rest. The stamp may be at most 19 bytes long, or the unsigned subtraction would wrap.
    EXPECT_EQ(record.Text().substr(20, 20), stamp + '\x01' + std::string(19 - stamp.size(), ' '));
  }
}

// Format 4 gives 03/05/24, 02:07 PM, which is 18 bytes. A slot of 8 keeps the first 7 and the
// mark, so the line stays 10 + 10 + 8 + 6 = 34 bytes and the password slot after it is untouched.
TEST(BuildRecord, NarrowTimeStampSlotGetsTheTextCutToFit) {
  Settings s = MakeSettings({10, 10, 8, 6}, 4);
  RecordLayout layout = RecordLayout::From(s);
  EntryRecord record = BuildRecord(Items({{"Name", "Ann"}}), s, layout, March5(14, 7));
  EXPECT_EQ(record.Text().size(), 34u);
  EXPECT_EQ(record.Text().substr(20, 8), "03/05/2\x01");
  EXPECT_EQ(record.GetField(layout, 3), "");
}

TEST(BuildRecord, HttpPrefixIsCutByTheItemsName) {
  struct Case {
    std::string name;
    std::string value;
    std::string stored;
  };
  const Case cases[] = {
      {"HomePage", "HTTP://example.org/x", "example.org/x"},
      {"homepage", "http://", ""},
      {"homepage", "https://example.org", "https://example.org"},
      {"homepage", "see http://a.b", "see http://a.b"},
      {"homepage", "http:/a.b", "http:/a.b"},
      {"web site", "http://a.b", "a.b"},  // the settings call this field "Link"
      {"Web Site", "Http://a.b", "a.b"},
      {"Link", "http://a.b", "http://a.b"},  // the field's own name does not count
      {"website", "http://a.b", "http://a.b"},
      {"homepage ", "http://a.b", "http://a.b"},
  };
  Settings s = MakeSettings({10, 30, 20, 6});
  // The second field is called Link while the posted item's name varies, so the table shows which
  // of the two names decides.
  s.fieldNames = {"Name", "Link", "Date", "Password"};
  RecordLayout layout = RecordLayout::From(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.value);
    FormPairs pairs = Items({{"Name", "Ann"}, {c.name, c.value}});
    EntryRecord record = BuildRecord(pairs, s, layout, March5(14, 7));
    EXPECT_EQ(record.GetField(layout, 1), c.stored);
  }
}

// CR and LF each become one \x02, so a CR LF pair gives two. A \x01 is dropped, since left in it
// would end the field early, and a \x02 already in the value stays.
TEST(BuildRecord, LineNeverHoldsALineBreakOrAFieldEndMarkFromAValue) {
  struct Case {
    std::string value;
    std::string stored;
  };
  const Case cases[] = {
      {"a\nb",
       "a\x02"
       "b"},
      {"a\rb",
       "a\x02"
       "b"},
      {"a\r\nb",
       "a\x02\x02"
       "b"},
      {"\x01"
       "Ann",
       "Ann"},
      {"A\x01\x01n", "An"},
      {"a\x02"
       "b",
       "a\x02"
       "b"},
  };
  Settings s = MakeSettings({10, 10, 20, 6});
  RecordLayout layout = RecordLayout::From(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Field 2 is left out because the clock fills it, so a posted value would not show there.
    for (int field : {0, 1, 3}) {
      FormPairs pairs = Items({{"Name", "Ann"}, {"City", "Oslo"}, {"Date", ""}, {"pw", "x"}});
      pairs[static_cast<size_t>(field)].value = c.value;
      EntryRecord record = BuildRecord(pairs, s, layout, March5(14, 7));
      EXPECT_EQ(record.GetField(layout, field), c.stored) << "field " << field;
      EXPECT_EQ(record.Text().size(), 46u);
      EXPECT_EQ(record.Text().find_first_of("\r\n"), std::string::npos);
      // With the \x01 kept, the value \x01Ann in field 0 would read as an empty name, and the line
      // would count as deleted.
      EXPECT_TRUE(record.IsLive());
    }
  }
}

TEST(BuildRecord, FieldsReadBackAsStored) {
  // The stamp slot is an exact fit: 18 bytes of format 4 and the mark make 19. The sixth item,
  // act, has no slot among the five fields and is not stored.
  Settings s = MakeSettings({12, 20, 25, 19, 8}, 4);
  RecordLayout layout = RecordLayout::From(s);
  FormPairs pairs = Items({{"Name", "Ann Lee"},
                           {"E-mail", "ann@example.org"},
                           {"Homepage", "http://ann.example.org"},
                           {"Date", "ignored"},
                           {"password", "s3cret"},
                           {"act", "add"}});
  EntryRecord record = BuildRecord(pairs, s, layout, March5(14, 7));
  EXPECT_EQ(record.Text().size(), 84u);
  EXPECT_EQ(record.GetField(layout, 0), "Ann Lee");
  EXPECT_EQ(record.GetField(layout, 1), "ann@example.org");
  EXPECT_EQ(record.GetField(layout, 2), "ann.example.org");
  EXPECT_EQ(record.GetField(layout, 3), "03/05/24, 02:07 PM");
  EXPECT_EQ(record.GetField(layout, 4), "s3cret");
  // An index past the last field or below zero reads as empty text.
  EXPECT_EQ(record.GetField(layout, 5), "");
  EXPECT_EQ(record.GetField(layout, -1), "");
}

TEST(BuildRecord, MissingItemsGiveEmptyFieldsAndTheActionCanFillTheLastOne) {
  // Without a password input the action item lands in the last field.
  Settings s = MakeSettings({10, 10, 11, 8});
  RecordLayout layout = RecordLayout::From(s);
  EntryRecord record =
      BuildRecord(Items({{"Name", "Bo"}, {"City", ""}, {"Date", ""}, {"act", "add"}}), s, layout,
                  March5(14, 7));
  // The item called act is fourth in the list, so it fills slot 3; its name plays no part.
  EXPECT_EQ(record.GetField(layout, 3), "add");
  EntryRecord sparse = BuildRecord(Items({{"Name", "Bo"}}), s, layout, March5(14, 7));
  // Items that were not sent still leave full slots of mark and spaces, 10 + 10 + 11 + 8 = 39
  // bytes, so later fields keep their offsets.
  EXPECT_EQ(sparse.Text(), std::string("Bo\x01       \x01         03/05/2024\x01\x01       "));
}

// A line is live only while its name has text, so an empty name gives a line that counts as
// deleted from the start, though its other fields are still written and can be read.
TEST(BuildRecord, EmptyNameMakesALineThatReadsAsDeleted) {
  Settings s = MakeSettings({10, 10, 11, 8});
  RecordLayout layout = RecordLayout::From(s);
  EntryRecord record =
      BuildRecord(Items({{"Name", ""}, {"City", "Oslo"}}), s, layout, March5(1, 0));
  EXPECT_FALSE(record.IsLive());
  EXPECT_EQ(record.GetField(layout, 1), "Oslo");
}

}  // namespace
}  // namespace webdir
