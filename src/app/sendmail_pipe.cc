/*
 * Runs the mail program as a child process and feeds it one message through a pipe, both steps
 * held to a single end time fixed at the start. The parent writes without blocking, closes its end
 * so that the child sees the end of its input, then polls for the child's exit. A child still
 * running at the end time is killed and reaped. The outcome comes back as a phrase, empty for
 * success.
 */
#include "app/sendmail_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace webdir {
namespace {

using Clock = std::chrono::steady_clock;

// The child's side: the pipe as standard input, /dev/null as standard
// output, every other descriptor above standard error closed, the signals
// as a fresh program expects them. Never returns.
[[noreturn]] void StartMailProgram(const std::string& program, int input) {
  (void)::setpgid(0, 0);
  // A blocked or ignored signal stays so across execve, so the mask and the run's ignored signals
  // are put back first.
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  (void)std::signal(SIGPIPE, SIG_DFL);
  (void)std::signal(SIGXFSZ, SIG_DFL);
  const int null = ::open("/dev/null", O_WRONLY);
  // The copies dup2 makes do not carry the close-on-exec flag, so they outlive the exec although
  // the pipe was made with O_CLOEXEC.
  if (::dup2(input, STDIN_FILENO) < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) _exit(127);
  const long most = ::sysconf(_SC_OPEN_MAX);
  for (int fd = STDERR_FILENO + 1; fd < (most > 0 ? most : 1024); ++fd) (void)::close(fd);
  const char* argv[] = {program.c_str(), "-t", "-i", nullptr};
  const char* envp[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", nullptr};
  ::execve(program.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
  // PipeToSendmail reads 127 as a failed start. _exit skips the exit handlers and stream buffers
  // that fork copied from the run.
  _exit(127);
}

// Held at 0 once the time is past, because poll takes a negative timeout as no limit.
int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes all of `message` to `fd` (non-blocking) before `end`.
std::string WriteBefore(int fd, std::string_view message, Clock::time_point end) {
  while (!message.empty()) {
    pollfd ready{fd, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, MillisecondsLeft(end));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return "it did not take the message in time";
    const ssize_t put = ::write(fd, message.data(), message.size());
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put < 0) return std::string("writing the message to it failed: ") + std::strerror(errno);
    // A pipe may take only part of the message; the rest waits for the next poll, with the time
    // then left.
    message.remove_prefix(static_cast<size_t>(put));
  }
  return "";
}

}  // namespace

std::string PipeToSendmail(const std::string& program, std::string_view message,
                           std::chrono::milliseconds deadline) {
  // With 5000 ms, a write that takes 3000 leaves 2000 for the exit.
  const Clock::time_point end = Clock::now() + deadline;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return std::string("no pipe to it could be made: ") + std::strerror(errno);
  }
  const pid_t child = ::fork();
  if (child < 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    (void)::close(ends[0]);
    (void)::close(ends[1]);
    return std::string("it could not be started: ") + std::strerror(error);
  }
  if (child == 0) StartMailProgram(program, ends[0]);
  (void)::setpgid(child, child);  // as the child does, whichever runs first
  (void)::close(ends[0]);
  (void)::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  // The run ignores SIGPIPE, so a program that ended early is a failed write.
  std::string failure = WriteBefore(ends[1], message, end);
  (void)::close(ends[1]);  // the end of the message; nothing more is written

  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR)
      return std::string("waiting for it failed: ") + std::strerror(errno);
    if (MillisecondsLeft(end) == 0) {
      (void)::kill(-child, SIGKILL);
      (void)::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return "it did not end within " + std::to_string(deadline.count()) + " ms and was stopped";
    }
    ::usleep(5000);
  }
  // A write failure outranks the exit status: a child that exits early is reported by the broken
  // pipe.
  if (!failure.empty()) return failure;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "it could not be run";
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return "it exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status));
  return "";
}

}  // namespace webdir
