/*
 * Runs the CGI program under test in a folder of its own and hands back what it printed and left
 * on disk. An Installation lays out the cgi and data folders and writes the settings; a test may
 * then put a record file in place. Run turns a request into a launch, feeds it the body and, once
 * the program is done, collects page, log, status and record file. The record file stays between
 * runs, so successive requests on one Installation build on each other.
 */
#include "support/cgi_run.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace webdir::testing {

namespace {

// The built program, or the one an environment variable names instead (to
// run the same tests against another build of the program).
std::string FromEnvironmentOr(const char* variable, const char* built) {
  // A variable set to the empty string counts as unset.
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? given : built;
}

}  // namespace

std::string ProgramPath() { return FromEnvironmentOr("WEBDIR_TEST_PROGRAM", WEBDIR_PROGRAM); }
std::string FixedClockProgramPath() {
  return FromEnvironmentOr("WEBDIR_TEST_FIXED_CLOCK_PROGRAM", WEBDIR_FIXED_CLOCK_PROGRAM);
}

// A file that cannot be opened gives an empty string, just as an empty file does; Run therefore
// reports recordsExist separately.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Installation::Installation(const std::string& settings) {
  // Both folders must exist before any file is written, since an ofstream creates no directories.
  std::filesystem::create_directories(folder_.File("cgi"));
  std::filesystem::create_directories(folder_.File("data"));
  WriteSettings(settings);
}

void Installation::WriteSettings(const std::string& settings) const {
  std::string text = settings;
  const std::string marker = "@RECORDS@";
  // Settings name the record file by this marker because its path is known only once the folder
  // exists.
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    text.replace(at, marker.size(), RecordsPath());
  }
  WriteFile(SettingsPath(), text);
}

void Installation::WriteRecords(const std::string& bytes) const {
  WriteFile(RecordsPath(), bytes);
  // A file laid down by the test is a new file: the note of an earlier
  // run's expiry pass goes with the old one.
  std::filesystem::remove(folder_.File("data/.records.dat.note"));
}
std::string Installation::ReadRecords() const { return ReadFile(RecordsPath()); }
bool Installation::RecordsExist() const { return std::filesystem::exists(RecordsPath()); }

Launch Installation::LaunchFor(const CgiRequest& request, const std::string& program) const {
  Launch launch;
  launch.program = program;
  launch.argv = {request.invocationPath.value_or(InvocationPath())};
  std::vector<std::string> env;
  // An unset optional leaves its variable out of the environment, which differs from passing it
  // empty.
  if (request.method) env.push_back("REQUEST_METHOD=" + *request.method);
  if (request.queryString) env.push_back("QUERY_STRING=" + *request.queryString);
  if (request.contentLength) env.push_back("CONTENT_LENGTH=" + *request.contentLength);
  env.push_back("GATEWAY_INTERFACE=CGI/1.1");
  env.push_back("TZ=UTC");
  for (const auto& [name, value] : request.extraEnv) env.push_back(name + "=" + value);
  launch.env = std::move(env);
  launch.workDir = folder_.File("cgi");
  launch.fileSizeLimit = request.fileSizeLimit;
  launch.pipes = true;
  return launch;
}

CgiResult Installation::Run(const CgiRequest& request, const std::string& program) const {
  Launch launch = LaunchFor(request, program);
  launch.errorPipe = true;
  Ran ran = testing::Run(launch, request.body, std::chrono::seconds(request.timeoutSeconds));
  CgiResult result;
  result.page = std::move(ran.output);
  result.log = std::move(ran.errors);
  // A run that was cut gets -2 in place of its exit status, so a test expecting 0 or 1 fails.
  result.status = ran.cut ? -2 : ran.exit.Status();
  result.recordsExist = RecordsExist();
  result.records = result.recordsExist ? ReadRecords() : "";
  return result;
}

// The request is taken by value, so the added clock variable does not reach the caller's copy.
CgiResult Installation::RunFixedClock(const std::string& now, CgiRequest request) const {
  request.extraEnv["WEBDIR_TEST_NOW"] = now;
  return Run(request, FixedClockProgramPath());
}

}  // namespace webdir::testing
