// The pipe to the mail program: one message handed to `PROGRAM -t -i`,
// which reads the recipients from the message's header. The program is
// started without a shell (fork and exec with an argument vector), in a
// process group of its own, with a small fixed environment, the message
// on its standard input, its standard output on /dev/null and no other
// descriptor of the run but standard error (the web server's error log).
// A program that does not take the message and end within the deadline
// is killed, with everything it started, so a slow mail server never
// holds the page long.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace webdir {

// How long a run waits for the mail program, writing and ending included.
inline constexpr std::chrono::milliseconds kMailDeadline{5000};

// Sends `message`; returns "" when the program took it and exited with 0,
// otherwise what went wrong, for the diagnostic line.
std::string PipeToSendmail(const std::string& program, std::string_view message,
                           std::chrono::milliseconds deadline = kMailDeadline);

}  // namespace webdir
