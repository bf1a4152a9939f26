// The one place where tests start other programs. A Launch says how: the
// program, argv (argv[0] first), the whole environment, the working folder,
// a file size limit, and where stdin, stdout and stderr go. A Child owns
// the started process: it can be polled, signalled and waited for, and it
// is never left running or unreaped when the object goes. Run feeds a body
// to stdin, collects stdout, and kills the process at a time limit.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webdir::testing {

struct Launch {
  std::string program;
  std::vector<std::string> argv;                // empty: the program's path alone
  std::optional<std::vector<std::string>> env;  // NAME=value; nullopt: the test's own
  std::string workDir;                          // "": the test's working folder
  std::optional<rlim_t> fileSizeLimit;          // RLIMIT_FSIZE
  // True: stdin and stdout are pipes to the test (Child::Input and Output).
  // False: both are /dev/null, or stdout goes to logFile when that is set.
  bool pipes = false;
  // When set, stderr (and stdout unless piped) is appended to this file,
  // created when missing. Otherwise stderr is the test's.
  std::string logFile;
  // True (with `pipes` and no logFile): stderr is a pipe to the test as well
  // (Child::Errors), so what the process writes there is kept whatever file
  // size limit the process runs under.
  bool errorPipe = false;
};

// How a process ended: its exit code, or the signal that ended it.
struct Exit {
  int code = -1;
  int signal = 0;
  bool Killed() const { return signal != 0; }
  // The shell's figure: the exit code, or 128 + the signal.
  int Status() const { return signal != 0 ? 128 + signal : code; }
};

class Child {
 public:
  // Starts the process; throws std::runtime_error when it cannot.
  explicit Child(const Launch& launch);
  // Kills the process with SIGKILL if it still runs, and reaps it.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // The pipe ends of a piped launch: -1 otherwise, and once closed.
  int Input() const { return input_; }
  int Output() const { return output_; }
  int Errors() const { return errors_; }
  void CloseInput();
  void CloseOutput();
  void CloseErrors();

  // Reaps the process if it has ended, without waiting; true once it has.
  bool Ended();
  // Waits for the end.
  Exit Wait();
  // Sends `signal` unless the process has ended already, then waits.
  Exit Stop(int signal);
  // What the process used (wait4's figures: ru_maxrss, its peak resident
  // size in KiB, and the times); all zero until it has been reaped.
  const rusage& Usage() const { return usage_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::optional<Exit> exit_;
  rusage usage_{};
};

struct Ran {
  std::string output;  // all the process wrote to stdout
  std::string errors;  // all it wrote to stderr, for a launch with errorPipe
  Exit exit;
  bool cut = false;                   // the time limit came first and the process was sent SIGKILL
  std::chrono::microseconds took{0};  // from the start to the reaping
  rusage usage{};                     // what the process used (Child::Usage)
};

// All that can be read from `fd` until its end or an error.
std::string ReadAll(int fd);

// Starts a piped launch, writes `input` to its stdin (then closes it),
// collects its stdout (and its stderr, with errorPipe) until it ends, and sends it SIGKILL when
// `limit` has passed since the start. What it wrote before the kill is kept.
Ran Run(const Launch& launch, std::string_view input, std::chrono::microseconds limit);

}  // namespace webdir::testing
