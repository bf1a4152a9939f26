// The CGI program: one request per process, its page on standard output.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "app/entry_database.h"
#include "app/page_output.h"

#ifdef WEBDIR_TEST_CLOCK
#include "core/test_clock.h"
#endif

namespace {

// The machine's clock; in the test build, the time WEBDIR_TEST_NOW fixes.
std::time_t Now() {
#ifdef WEBDIR_TEST_CLOCK
  if (const std::optional<std::time_t> fixed = webdir::FixedTestTime()) return *fixed;
#endif
  return webdir::SystemNow();
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a reader that went away must come back as an error, not end
  // the run half-way. (SIGXFSZ, for writes past the file size limit, is
  // ignored at the run's first write of a file: IgnoreFileSizeSignal.)
  std::signal(SIGPIPE, SIG_IGN);

  webdir::DescriptorSink out(STDOUT_FILENO);
  webdir::CgiInput input;
  input.requestMethod = std::getenv("REQUEST_METHOD");
  input.queryString = std::getenv("QUERY_STRING");
  input.contentLength = std::getenv("CONTENT_LENGTH");
  input.remoteAddress = std::getenv("REMOTE_ADDR");
  input.readBody = [](char* data, size_t size) -> long {
    for (;;) {
      ssize_t got = ::read(STDIN_FILENO, data, size);
      if (got < 0 && errno == EINTR) continue;
      return static_cast<long>(got);
    }
  };
  std::string invocation = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  webdir::EntryDatabase database(webdir::SettingsPathFor(invocation), out, Now, input);
  // Diagnostic lines go to standard error, which web servers keep in their
  // error log; they name the program as it was started.
  webdir::DescriptorSink log(STDERR_FILENO);
  const size_t slash = invocation.rfind('/');
  std::string name = slash == std::string::npos ? invocation : invocation.substr(slash + 1);
  database.LogTo(log, name.empty() ? "webdir" : name);
  int status = database.Run();
  out.Flush();
  log.Flush();
  return status;
}
