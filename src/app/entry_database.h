// One run of the program: the page frame around one request. Prints the CGI
// header, loads the settings, reads the request, opens (and if need be
// creates or repairs) the record file under the run's lock, purges expired
// entries, runs the operation the request names, and closes the page.
// Every way the run ends comes back as the exit status of Run(). Every page
// that reports a failure also writes one diagnostic line naming what failed,
// the file and the system's reason; the page bytes do not depend on it.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "app/intake.h"
#include "app/sendmail_pipe.h"
#include "core/clock.h"
#include "core/status.h"
#include "html/page.h"
#include "ops/request.h"
#include "store/file.h"
#include "store/record.h"
#include "text/sink.h"

namespace webdir {

class EntryDatabase {
 public:
  EntryDatabase(std::string settingsPath, TextSink& out, Clock clock, CgiInput input,
                FileSystem& files = FileSystem::Posix())
      : settingsPath_(std::move(settingsPath)),
        out_(out),
        clock_(std::move(clock)),
        input_(std::move(input)),
        files_(files) {}

  // Where the run writes its diagnostic lines for the webmaster (the web
  // server's error log, from standard error), each beginning with
  // `programName`. Without it they are not written.
  void LogTo(TextSink& log, std::string programName) {
    log_ = &log;
    programName_ = std::move(programName);
  }

  // How the run hands a mail to the mail program named by the settings
  // (default: PipeToSendmail); returns "" when it was taken, else why not.
  using MailSender =
      std::function<std::string(const std::string& program, std::string_view message)>;
  void SendMailWith(MailSender sender) { sendMail_ = std::move(sender); }

  // Serves the request; returns the exit status.
  int Run();

 private:
  // Writes one diagnostic line.
  void Log(std::string_view line);
  // The run after the CGI header: writes the page to `out` and sets `http`
  // for a failure's page; releases `out` early (with the header) when the
  // rest of the page can no longer fail, so that a long page is not held.
  int Serve(HeldSink& out, HttpStatus& http);
  // The page of a settings file that cannot be read (`cause` says why; its
  // errno goes on the page), its status and its diagnostic line; returns
  // the exit status.
  int SettingsMissing(TextSink& out, HttpStatus& http, const Status& cause);
  // Sends the actions' mails, each its diagnostic line when it fails; a
  // contact message's fate goes on the page.
  void SendMail(Page& page, const Settings& settings, std::time_t now, const Outbox& outbox);

  std::string settingsPath_;
  TextSink& out_;
  Clock clock_;
  CgiInput input_;
  FileSystem& files_;
  TextSink* log_ = nullptr;
  std::string programName_;
  MailSender sendMail_ = [](const std::string& program, std::string_view message) {
    return PipeToSendmail(program, message);
  };
  long retryAfter_ = 0;  // the Retry-After of a refusal for too many writes
};

}  // namespace webdir
