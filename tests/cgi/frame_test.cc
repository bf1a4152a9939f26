// The page frame around a request, through the real program.
#include <gtest/gtest.h>

#include "support/cgi_run.h"

namespace webdir::testing {
namespace {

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

}  // namespace
}  // namespace webdir::testing
