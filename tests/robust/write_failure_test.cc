// Writes that fail: a file size limit (RLIMIT_FSIZE, as on a full disk) and
// a record file that may not be written. Each gets a page that says the
// entry could not be saved, never a success page, and the record file keeps
// every byte it had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/cgi_run.h"
#include "support/member_site.h"

namespace webdir::testing {
namespace {

using namespace members;

const std::string_view kSuccessTexts[] = {"Your entry has been added!", "Your entry is added",
                                          "Your entry was added", "\" changed!",
                                          "The following entry was deleted!"};

void ExpectFailurePage(const CgiResult& result, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(result.page.substr(0, FailureFrameStart("Club").size()), FailureFrameStart("Club"));
  EXPECT_TRUE(Contains(result.page, "could not be saved")) << result.page;
  for (std::string_view success : kSuccessTexts) {
    EXPECT_FALSE(Contains(result.page, success)) << result.page;
  }
}

// Five entries, the third of them deleted and counted in the header.
std::string FileWithOneDeleted() {
  std::string file = Header(1);
  const std::string stamp = StampNow();
  for (int i = 1; i <= 5; ++i) {
    std::string line = Line({"Entry " + std::to_string(i), "e@example.org", "x", stamp, "pw"});
    if (i == 3) line[0] = '\x01';
    file += line;
  }
  return file;
}

TEST(WriteFailure, FileSizeLimitGivesTheFailurePageAndLeavesTheFileAlone) {
  const std::string records = FileWithOneDeleted();
  const rlim_t size = records.size();
  const rlim_t compacted = size - kLineSize;
  struct Case {
    const char* what;
    SettingsFile settings;
    rlim_t limit;
  };
  const Case cases[] = {
      {"add with no room left", Settings(), size},
      {"add with room for half a line", Settings(), size + kLineSize / 2},
      {"add after a compaction that finds no room", Settings(36500, 1), compacted - kLineSize / 2},
      {"add after a compaction, no room left for the add", Settings(36500, 1), compacted},
  };
  for (const Case& c : cases) {
    Installation site(c.settings);
    site.WriteRecords(records);
    CgiRequest request = CgiRequest::Post(EntryBody("New Person", "hello", "add"));
    request.fileSizeLimit = c.limit;
    CgiResult result = site.Run(request);
    ExpectFailurePage(result, c.what);
    if (c.limit == compacted) {
      // The compaction fit and ran; only the add failed.
      EXPECT_EQ(result.records.size(), compacted) << c.what;
      EXPECT_EQ(Named(LinesOf(result.records), "New Person"), 0) << c.what;
    } else {
      EXPECT_EQ(result.records, records) << c.what;
    }
  }
}

TEST(WriteFailure, NoRoomToCreateTheRecordFileGivesCannotOpen) {
  Installation site(Settings());
  CgiRequest request = CgiRequest::Get("act=display");
  request.fileSizeLimit = 0;
  CgiResult result = site.Run(request);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.page, FailureFrameStart("Club") + CannotOpenMessage(kLook));
  EXPECT_EQ(result.records, "");
}

// Makes the record file unwritable for this process and undoes it on
// destruction. Permission bits do not stop root, so root uses the immutable
// attribute, or else a read-only bind mount of the data folder.
class ReadOnlyRecords {
 public:
  explicit ReadOnlyRecords(const Installation& site) {
    const std::string path = site.RecordsPath();
    if (::geteuid() != 0) {
      ::chmod(path.c_str(), 0400);
      undo_ = [path] { ::chmod(path.c_str(), 0600); };
    } else if (SetImmutable(path, true)) {
      undo_ = [path] { SetImmutable(path, false); };
    } else {
      const std::string dir = site.Root() + "/data";
      if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        undo_ = [dir] { ::umount2(dir.c_str(), MNT_DETACH); };
        ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
      }
    }
    int fd = ::open(path.c_str(), O_RDWR);
    works_ = fd < 0;
    if (fd >= 0) ::close(fd);
  }
  ~ReadOnlyRecords() {
    if (undo_) undo_();
  }
  // False when no way to forbid writing worked here.
  bool Works() const { return works_; }

 private:
  static bool SetImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::function<void()> undo_;
  bool works_ = false;
};

TEST(WriteFailure, ReadOnlyRecordFileGivesTheFailurePageForEveryWrite) {
  Installation site(Settings());
  const std::string records = FileWithOneDeleted();
  site.WriteRecords(records);
  ReadOnlyRecords readOnly(site);
  if (!readOnly.Works()) {
    GTEST_SKIP() << "running as root, and neither the immutable attribute nor a read-only bind "
                    "mount could be set here, so the record file cannot be made unwritable";
  }
  const std::pair<const char*, std::string> writes[] = {
      {"add", EntryBody("New Person", "hello", "add")},
      {"change", EntryBody("Entry 2", "changed", "newinfo")},
      {"delete", "name=Entry+4&act=delete"},
  };
  for (const auto& [what, body] : writes) {
    CgiResult result = site.Run(CgiRequest::Post(body));
    ExpectFailurePage(result, what);
    EXPECT_EQ(result.records, records) << what;
  }
  // Reading still works.
  CgiResult profile = site.Run(CgiRequest::Get("keyword=Entry+2&act=profile"));
  EXPECT_TRUE(Contains(profile.page, "Here is the entry you're looking for:")) << profile.page;
  EXPECT_TRUE(EndsWith(profile.page, kFrameEnd));
  EXPECT_EQ(profile.records, records);
}

}  // namespace
}  // namespace webdir::testing
