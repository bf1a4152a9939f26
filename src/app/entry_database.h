// One run of the program: the page frame around one request. Prints the CGI
// header, loads the settings, reads the request, opens (and if need be
// creates or repairs) the record file under the run's lock, purges expired
// entries, runs the operation the request names, and closes the page.
// Every way the run ends comes back as the exit status of Run().
#pragma once

#include <ostream>
#include <string>

#include "app/intake.h"
#include "store/record.h"

namespace webdir {

// The fixed text of the title line after the site name.
inline constexpr char kTitleCredit[] = " - powered by webdir</TITLE></HEAD>\n";

class EntryDatabase {
 public:
  EntryDatabase(std::string settingsPath, std::ostream& out, Clock clock, CgiInput input)
      : settingsPath_(std::move(settingsPath)),
        out_(out),
        clock_(std::move(clock)),
        input_(std::move(input)) {}

  // Serves the request; returns the exit status.
  int Run();

 private:
  std::string settingsPath_;
  std::ostream& out_;
  Clock clock_;
  CgiInput input_;
};

}  // namespace webdir
