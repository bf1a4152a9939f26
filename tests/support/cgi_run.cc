#include "support/cgi_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/entry_database.h"

namespace webdir::testing {

std::string ProgramPath() { return WEBDIR_PROGRAM; }
std::string FixedClockProgramPath() { return WEBDIR_FIXED_CLOCK_PROGRAM; }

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
  std::filesystem::create_directories(folder_.File("cgi"));
  std::filesystem::create_directories(folder_.File("data"));
  WriteSettings(settings);
}

void Installation::WriteSettings(const std::string& settings) const {
  std::string text = settings;
  const std::string marker = "@RECORDS@";
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    text.replace(at, marker.size(), RecordsPath());
  }
  WriteFile(SettingsPath(), text);
}

void Installation::WriteRecords(const std::string& bytes) const { WriteFile(RecordsPath(), bytes); }
std::string Installation::ReadRecords() const { return ReadFile(RecordsPath()); }
bool Installation::RecordsExist() const { return std::filesystem::exists(RecordsPath()); }

CgiResult Installation::Run(const CgiRequest& request, const std::string& program) const {
  int input[2];
  int output[2];
  if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> env;
  if (request.method) env.push_back("REQUEST_METHOD=" + *request.method);
  if (request.queryString) env.push_back("QUERY_STRING=" + *request.queryString);
  if (request.contentLength) env.push_back("CONTENT_LENGTH=" + *request.contentLength);
  env.push_back("GATEWAY_INTERFACE=CGI/1.1");
  env.push_back("TZ=UTC");
  for (const auto& [name, value] : request.extraEnv) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string argv0 = request.invocationPath.value_or(InvocationPath());
  std::string cgiDir = folder_.File("cgi");

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::close(input[0]);
    ::close(input[1]);
    ::close(output[0]);
    ::close(output[1]);
    if (::chdir(cgiDir.c_str()) != 0) _exit(126);
    if (request.fileSizeLimit) {
      struct rlimit limit {
        *request.fileSizeLimit, *request.fileSizeLimit
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    char* argv[] = {argv0.data(), nullptr};
    ::execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  ::signal(SIGPIPE, SIG_IGN);

  // Feed the body and collect the page without deadlocking on full pipes.
  CgiResult result;
  size_t fed = 0;
  bool inputOpen = true;
  if (request.body.empty()) {
    ::close(input[1]);
    inputOpen = false;
  } else {
    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeoutSeconds);
  bool timedOut = false;
  for (;;) {
    struct pollfd fds[2];
    int count = 0;
    fds[count++] = {output[0], POLLIN, 0};
    if (inputOpen) fds[count++] = {input[1], POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    if (::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t put = ::write(input[1], request.body.data() + fed, request.body.size() - fed);
      if (put > 0) fed += static_cast<size_t>(put);
      if (put < 0 && errno != EAGAIN) fed = request.body.size();
      if (fed >= request.body.size()) {
        ::close(input[1]);
        inputOpen = false;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char chunk[65536];
      ssize_t got = ::read(output[0], chunk, sizeof chunk);
      if (got > 0) {
        result.page.append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
  }
  if (inputOpen) ::close(input[1]);
  ::close(output[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (timedOut) result.status = -2;
  result.recordsExist = RecordsExist();
  result.records = result.recordsExist ? ReadRecords() : "";
  return result;
}

CgiResult Installation::RunFixedClock(const std::string& now, CgiRequest request) const {
  request.extraEnv["WEBDIR_TEST_NOW"] = now;
  return Run(request, FixedClockProgramPath());
}

std::string FrameStart(const std::string& siteName) {
  return "Content-type: text/html; charset=UTF-8\n\n<HTML>\n<HEAD><TITLE> " + siteName +
         kTitleCredit + "<BODY BGCOLOR=\"#ffffff\">\n";
}

}  // namespace webdir::testing
