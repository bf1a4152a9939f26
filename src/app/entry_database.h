// One run of the program: the page frame around one request. Prints the CGI
// header, loads the settings, reads the request, opens (and if need be
// creates or repairs) the record file under the run's lock, purges expired
// entries, runs the operation the request names, and closes the page.
// Every way the run ends comes back as the exit status of Run(). Every page
// that reports a failure also writes one diagnostic line naming what failed,
// the file and the system's reason; the page bytes do not depend on it.
#pragma once

#include <string>

#include "app/intake.h"
#include "store/file.h"
#include "store/record.h"
#include "text/sink.h"

namespace webdir {

// The fixed text of the title line after the site name.
inline constexpr char kTitleCredit[] = " - powered by webdir</TITLE></HEAD>\n";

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

  // Serves the request; returns the exit status.
  int Run();

 private:
  // Writes one diagnostic line.
  void Log(std::string_view line);
  // The page of a settings file that cannot be read (`cause`, an errno);
  // returns the exit status.
  int ShowSettingsMissing(int cause);

  std::string settingsPath_;
  TextSink& out_;
  Clock clock_;
  CgiInput input_;
  FileSystem& files_;
  TextSink* log_ = nullptr;
  std::string programName_;
};

}  // namespace webdir
