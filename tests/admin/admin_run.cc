/*
 * Runs the admin program as a child process and collects its output, errors and status, and builds
 * the settings, record lines and form bodies the tests work with. Both ways of running it share
 * one function that sets up the environment and time limit; the fixed-clock one differs only in
 * the program it picks and one added variable.
 */
#include "tests/admin/admin_run.h"

#include <chrono>
#include <cstdlib>

namespace webdir::testing {

namespace {

// The built program, or the one the variable `name` names (to run the same
// tests against another build).
std::string FromEnvironmentOr(const char* name, const char* built) {
  // A variable set to nothing counts as not set.
  const char* given = std::getenv(name);
  return given != nullptr && *given != '\0' ? given : built;
}

AdminResult RunProgram(const std::string& program, std::vector<std::string> env,
                       const std::vector<std::string>& args, const std::string& input) {
  // Holds the stderr file, so it has to live until that file is read back below.
  TempFolder folder("webdir-admin-run");
  Launch launch;
  launch.program = program;
  launch.argv = {"webdir-admin"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  env.emplace_back("TZ=UTC");
  // The child's list gets PATH only when the test run itself has one.
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  launch.env = env;
  launch.pipes = true;
  launch.logFile = folder.File("stderr");
  Ran ran = Run(launch, input, std::chrono::seconds(60));
  AdminResult result;
  result.out = std::move(ran.output);
  result.err = ReadFile(launch.logFile);
  // -2 marks a run that was cut, distinct from the -1 an unfilled result holds.
  result.status = ran.cut ? -2 : ran.exit.Status();
  return result;
}

}  // namespace

std::string AdminPath() { return FromEnvironmentOr("WEBDIR_TEST_ADMIN", WEBDIR_ADMIN_PROGRAM); }
std::string FixedClockAdminPath() {
  return FromEnvironmentOr("WEBDIR_TEST_FIXED_CLOCK_ADMIN", WEBDIR_FIXED_CLOCK_ADMIN_PROGRAM);
}

AdminResult RunAdmin(const std::vector<std::string>& args, const std::string& input) {
  return RunProgram(AdminPath(), {}, args, input);
}

AdminResult RunAdminAt(const std::string& now, const std::vector<std::string>& args,
                       const std::string& input) {
  return RunProgram(FixedClockAdminPath(), {"WEBDIR_TEST_NOW=" + now}, args, input);
}

std::string ExampleSettings(const std::string& relativePath, const std::string& recordFile) {
  std::string text = ReadFile(std::string(WEBDIR_SOURCE_DIR) + "/" + relativePath);
  const std::string key = "Record file=";
  const size_t at = text.find(key);
  if (at == std::string::npos) return text;
  // When the key is on a last line without LF, end is npos and the count is huge; replace then
  // stops at the end of the text.
  const size_t end = text.find('\n', at);
  text.replace(at + key.size(), end - at - key.size(), recordFile);
  return text;
}

SettingsFile MemberSite() {
  SettingsFile s;
  s.fields = {{"Name", 20, true}, {"E-mail", 30},     {"Homepage", 30}, {"City", 16},
              {"Comment", 60},    {"Time Stamp", 20}, {"Password", 10}};
  s.compact = 3;
  s.dateFormat = 3;
  s.sort = {"Name", "City"};
  s.table = {"Name", "E-mail", "Homepage", "City", "Comment", "Time Stamp"};
  s.spans = {2, 1, 1, 1, 0, 2, 1};
  // One input per field, in field order. The box and menu sizes repeat the field widths, as does
  // kMemberWidths, so change them together.
  s.inputs = {InputLine::Box("n", 20),
              InputLine::Box("e", 30),
              InputLine::Box("h", 30),
              InputLine::Menu("c", 16, {"Springfield", "Shelbyville", "Elsewhere"}),
              InputLine::Area("m", 3, 40),
              InputLine::Box("t", 20),
              InputLine::Box("p", 10)};
  return s;
}

int LineOf(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return 0;
  int line = 1;
  for (size_t k = 0; k < at; ++k) line += text[k] == '\n' ? 1 : 0;
  return line;
}

std::vector<std::string> RecordLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    // A last line without CR LF is still kept, while a closing CR LF adds no empty line: "A\r\nB"
    // and "A\r\nB\r\n" both give A and B.
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string body;
  for (const auto& [name, value] : items) {
    // The '&' and '=' between items stay raw while names and values are encoded. Items keep their
    // order and a name may repeat.
    if (!body.empty()) body.push_back('&');
    body += FormEncode(name) + "=" + FormEncode(value);
  }
  return body;
}

}  // namespace webdir::testing
