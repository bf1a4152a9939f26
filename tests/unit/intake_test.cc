// The request's size bound: a query string or body longer than the limit is
// not read past it; one within the limit is read whole.
#include "app/intake.h"

#include <gtest/gtest.h>

#include <string>

namespace webdir {
namespace {

Settings Narrow() {
  Settings s;
  s.fieldCount = 3;
  s.fieldWidths[0] = 20;
  s.fieldWidths[1] = 10;
  s.fieldWidths[2] = 10;
  return s;
}

// Three times the widest record a settings file can give (20 slots of
// 65,535 bytes) and 64 KiB stay below 4 MiB.
TEST(RequestLimit, IsFourMebibytesForEveryRecordWidth) {
  EXPECT_EQ(RequestLimit(Narrow()), size_t{4} << 20);
  Settings wide = Narrow();
  wide.fieldCount = 20;
  wide.fieldWidths.fill(65535);
  EXPECT_EQ(RequestLimit(wide), size_t{4} << 20);
}

TEST(RequestLimit, LongerRequestsAreNotReadPastIt) {
  const Settings s = Narrow();
  const size_t limit = RequestLimit(s);
  for (size_t length : {limit - 1, limit, limit + 1, 3 * limit}) {
    SCOPED_TRACE(length);
    const std::string query = "keyword=" + std::string(length - 8, 'x');
    CgiInput get;
    get.requestMethod = "GET";
    get.queryString = query.c_str();
    EXPECT_EQ(ReadRequest(s, get).tooLarge, length > limit);

    // A body is read from its stream only up to one byte past the limit.
    size_t offered = 0;
    CgiInput post;
    post.requestMethod = "POST";
    const std::string length_text = std::to_string(query.size());
    post.contentLength = length_text.c_str();
    post.readBody = [&](char* data, size_t size) -> long {
      const size_t give = std::min(size, query.size() - offered);
      std::copy(query.data() + offered, query.data() + offered + give, data);
      offered += give;
      return static_cast<long>(give);
    };
    EXPECT_EQ(ReadRequest(s, post).tooLarge, length > limit);
    EXPECT_LE(offered, limit + 1);
  }
}

// A password cut to its field shows as stars in the warning, also where the
// field is too narrow for the item's name itself.
TEST(ReadRequest, CutPasswordShowsAsStars) {
  const struct {
    uint16_t width;
    std::string shown;
  } cases[] = {{20, "*******************"}, {8, "*******"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Settings s = Narrow();
    s.fieldWidths[1] = c.width;
    const std::string query = "Name=Ann&password=supersecret12345678901&act=add";
    CgiInput get;
    get.requestMethod = "GET";
    get.queryString = query.c_str();
    const Intake intake = ReadRequest(s, get);
    EXPECT_NE(intake.page.find("This item (" + c.shown + ")"), std::string::npos) << intake.page;
    EXPECT_EQ(intake.page.find("supers"), std::string::npos) << intake.page;
  }
}

}  // namespace
}  // namespace webdir
