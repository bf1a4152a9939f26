#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace webdir::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

Exit ExitOf(int wstatus) {
  Exit exit;
  if (WIFEXITED(wstatus)) exit.code = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) exit.signal = WTERMSIG(wstatus);
  return exit;
}

}  // namespace

Child::Child(const Launch& launch) {
  // Everything the child needs is made before the fork: between fork and
  // exec it only calls what is safe in a copy of a threaded process.
  std::vector<std::string> args = launch.argv.empty() ? std::vector{launch.program} : launch.argv;
  std::vector<char*> argv = Pointers(args);
  std::vector<std::string> envTexts = launch.env.value_or(std::vector<std::string>{});
  std::vector<char*> envp = Pointers(envTexts);
  char* const* environment = launch.env ? envp.data() : environ;
  const char* workDir = launch.workDir.empty() ? nullptr : launch.workDir.c_str();
  const char* logFile = launch.logFile.empty() ? nullptr : launch.logFile.c_str();
  const char* program = launch.program.c_str();

  // Close-on-exec, so that a program started by another thread at the same
  // time never holds these pipes open.
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  const bool errorPipe = launch.pipes && launch.errorPipe && logFile == nullptr;
  if (launch.pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
                       (errorPipe && ::pipe2(err, O_CLOEXEC) != 0))) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::runtime_error("pipe failed");
  }

  pid_ = ::fork();
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int log = logFile ? ::open(logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    const int stdinFrom = launch.pipes ? in[0] : null;
    const int stdoutTo = launch.pipes ? out[1] : (log >= 0 ? log : null);
    const int stderrTo = errorPipe ? err[1] : log;
    if (stdinFrom < 0 || stdoutTo < 0 || ::dup2(stdinFrom, STDIN_FILENO) < 0 ||
        ::dup2(stdoutTo, STDOUT_FILENO) < 0 ||
        (stderrTo >= 0 && ::dup2(stderrTo, STDERR_FILENO) < 0)) {
      _exit(126);
    }
    if (workDir != nullptr && ::chdir(workDir) != 0) _exit(126);
    if (launch.fileSizeLimit) {
      struct rlimit limit {
        *launch.fileSizeLimit, *launch.fileSizeLimit
      };
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    ::execve(program, argv.data(), environment);
    _exit(127);
  }
  if (launch.pipes) {
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  if (errorPipe) {
    ::close(err[1]);
    errors_ = err[0];
  }
  if (pid_ < 0) {
    CloseInput();
    CloseOutput();
    CloseErrors();
    throw std::runtime_error("fork failed");
  }
}

Child::~Child() {
  CloseInput();
  CloseOutput();
  CloseErrors();
  if (pid_ > 0) Stop(SIGKILL);
}

void Child::CloseInput() { CloseFd(input_); }
void Child::CloseOutput() { CloseFd(output_); }
void Child::CloseErrors() { CloseFd(errors_); }

bool Child::Ended() {
  if (exit_) return true;
  int wstatus = 0;
  pid_t got = 0;
  while ((got = ::wait4(pid_, &wstatus, WNOHANG, &usage_)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return false;
  exit_ = ExitOf(wstatus);
  return true;
}

Exit Child::Wait() {
  if (exit_) return *exit_;
  int wstatus = 0;
  pid_t got = 0;
  while ((got = ::wait4(pid_, &wstatus, 0, &usage_)) < 0 && errno == EINTR) {
  }
  exit_ = got == pid_ ? ExitOf(wstatus) : Exit{};  // not ours to reap: nothing to report
  return *exit_;
}

Exit Child::Stop(int signal) {
  if (!Ended()) ::kill(pid_, signal);
  return Wait();
}

Ran Run(const Launch& launch, std::string_view input, std::chrono::microseconds limit) {
  if (!launch.pipes) throw std::invalid_argument("Run needs a piped launch");
  // A process that ends before it has read its body must not end the test.
  static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;

  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + limit;
  Ran ran;
  Child child(launch);
  auto cutAtDeadline = [&] {
    if (!ran.cut && Clock::now() >= deadline) {
      ran.cut = true;
      if (!child.Ended()) ::kill(child.Pid(), SIGKILL);
    }
  };

  size_t fed = 0;
  if (input.empty()) {
    child.CloseInput();
  } else {
    ::fcntl(child.Input(), F_SETFL, O_NONBLOCK);
  }
  // Reads what a pipe holds into `into`; closes it at its end.
  auto collect = [](int fd, std::string& into, auto close) {
    char chunk[65536];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      into.append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close();
    }
  };
  // Feed and collect at once, so that no pipe fills up while the test
  // waits on another. After a kill the output is read to its end: what
  // was written before the kill is part of the result.
  while (child.Output() >= 0 || child.Errors() >= 0) {
    cutAtDeadline();
    // Once killed, the rest of the output comes at once or not at all.
    std::chrono::nanoseconds left = ran.cut ? std::chrono::seconds(1) : deadline - Clock::now();
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    // A closed end (-1) is skipped by poll.
    pollfd fds[3] = {
        {child.Output(), POLLIN, 0}, {child.Errors(), POLLIN, 0}, {child.Input(), POLLOUT, 0}};
    const int ready = ::ppoll(fds, 3, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      if (ran.cut) break;  // killed, yet a pipe stays open: give up on the rest
      continue;
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t put = ::write(child.Input(), input.data() + fed, input.size() - fed);
      if (put > 0) fed += static_cast<size_t>(put);
      if (put < 0 && errno != EAGAIN && errno != EINTR) fed = input.size();  // it stopped reading
      if (fed >= input.size()) child.CloseInput();
    }
    if (fds[0].fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      collect(child.Output(), ran.output, [&] { child.CloseOutput(); });
    }
    if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      collect(child.Errors(), ran.errors, [&] { child.CloseErrors(); });
    }
  }
  child.CloseInput();
  child.CloseErrors();
  // The output has ended; the process may not have yet.
  while (!child.Ended()) {
    cutAtDeadline();
    if (ran.cut) break;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  ran.exit = child.Wait();
  ran.usage = child.Usage();
  ran.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  return ran;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace webdir::testing
