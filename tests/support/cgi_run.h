// Whole-request test support: a temporary installation (a settings file
// named after an invocation path, a record file beside it) and the built
// program run exactly as a web server runs it: argv[0], REQUEST_METHOD,
// QUERY_STRING, CONTENT_LENGTH and the body on stdin. Brings in the rest of
// the support library: settings files, expected pages, the launcher.
#pragma once

#include <sys/resource.h>

#include <map>
#include <optional>
#include <string>

#include "support/fixtures.h"
#include "support/pages.h"
#include "support/process.h"
#include "support/settings_file.h"

namespace webdir::testing {

// Paths of the built programs, set by CMake. WEBDIR_TEST_PROGRAM and
// WEBDIR_TEST_FIXED_CLOCK_PROGRAM, when set, name other builds to run instead.
std::string ProgramPath();            // build/webdir.cgi
std::string FixedClockProgramPath();  // the same program; WEBDIR_TEST_NOW fixes its clock

struct CgiResult {
  std::string page;     // everything the program wrote to stdout
  std::string log;      // everything it wrote to stderr: the web server's error log
  int status = -1;      // exit status, or 128+signal when killed
  std::string records;  // the record file's bytes after the run ("" when missing)
  bool recordsExist = false;
};

struct CgiRequest {
  std::optional<std::string> method = "GET";    // REQUEST_METHOD; nullopt leaves it unset
  std::optional<std::string> queryString;       // QUERY_STRING; nullopt leaves it unset
  std::optional<std::string> contentLength;     // CONTENT_LENGTH; nullopt leaves it unset
  std::string body;                             // stdin
  std::map<std::string, std::string> extraEnv;  // e.g. WEBDIR_TEST_NOW
  std::optional<rlim_t> fileSizeLimit;          // RLIMIT_FSIZE for the program
  std::optional<std::string> invocationPath;    // argv[0]; unset: Installation::InvocationPath()
  int timeoutSeconds = 20;

  static CgiRequest Get(std::string query) {
    CgiRequest r;
    r.queryString = std::move(query);
    return r;
  }
  // A POST whose CONTENT_LENGTH is the body's length.
  static CgiRequest Post(std::string body) {
    CgiRequest r;
    r.method = "POST";
    r.contentLength = std::to_string(body.size());
    r.body = std::move(body);
    return r;
  }
};

// A temporary folder with the program's settings file "dir.ini" (for the
// invocation path <folder>/cgi/dir.cgi) and the record file
// <folder>/data/records.dat. Removed when the object goes.
class Installation {
 public:
  // `settings` is the settings file's text; "@RECORDS@" in it is replaced by
  // the record file's path.
  explicit Installation(const std::string& settings);
  explicit Installation(const SettingsFile& settings) : Installation(settings.Text()) {}
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const std::string& Root() const { return folder_.Path(); }
  std::string InvocationPath() const { return folder_.File("cgi/dir.cgi"); }
  std::string SettingsPath() const { return folder_.File("cgi/dir.ini"); }
  std::string RecordsPath() const { return folder_.File("data/records.dat"); }

  void WriteSettings(const std::string& settings) const;
  void WriteSettings(const SettingsFile& settings) const { WriteSettings(settings.Text()); }
  void WriteRecords(const std::string& bytes) const;
  std::string ReadRecords() const;
  bool RecordsExist() const;

  // Runs `program` (default: the built program) as the web server would,
  // with argv[0] = InvocationPath() (or the request's invocationPath) and the
  // working folder the cgi folder, its stderr collected through a pipe. A
  // run past the request's time limit is killed and has status -2.
  CgiResult Run(const CgiRequest& request, const std::string& program = ProgramPath()) const;
  // How Run starts `program` for `request` (piped; the body is not part of
  // it), for tests that start, wait for or kill the run themselves.
  Launch LaunchFor(const CgiRequest& request, const std::string& program = ProgramPath()) const;
  CgiResult RunFixedClock(const std::string& now, CgiRequest request) const;

 private:
  TempFolder folder_{"webdir-test"};
};

// Reads a whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace webdir::testing
