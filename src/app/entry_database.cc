#include "app/entry_database.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "app/dispatch.h"
#include "html/forms.h"
#include "html/frame.h"
#include "ops/request.h"
#include "ops/site.h"
#include "store/purge.h"
#include "store/record_file.h"

namespace webdir {

void EntryDatabase::Log(std::string_view line) {
  if (log_ == nullptr) return;
  *log_ << programName_ << ": " << line << "\n";
}

namespace {

// The CGI header of a page; a failure's page names its HTTP status first.
std::string_view HeaderFor(HttpStatus http) {
  switch (http) {
    case HttpStatus::Ok:
      break;
    case HttpStatus::BadRequest:
      return "Status: 400 Bad Request\nContent-type: text/html; charset=UTF-8\n\n";
    case HttpStatus::ContentTooLarge:
      return "Status: 413 Content Too Large\nContent-type: text/html; charset=UTF-8\n\n";
    case HttpStatus::ServerError:
      return "Status: 500 Internal Server Error\nContent-type: text/html; charset=UTF-8\n\n";
  }
  return "Content-type: text/html; charset=UTF-8\n\n";
}

}  // namespace

int EntryDatabase::SettingsMissing(TextSink& out, HttpStatus& http, const Status& cause) {
  http = HttpStatus::ServerError;
  Log("cannot read the settings file " + settingsPath_ + ": " + std::strerror(cause.error()));
  ShowSettingsMissing(out, cause.error());
  return 1;
}

int EntryDatabase::Run() {
  HeldSink page(out_);
  HttpStatus http = HttpStatus::Ok;
  const int status = Serve(page, http);
  if (!page.Released()) page.Release(HeaderFor(http));
  return status;
}

int EntryDatabase::Serve(HeldSink& out, HttpStatus& http) {
  SiteSettings site;
  if (Status loaded = LoadSiteSettings(settingsPath_, site); !loaded.ok()) {
    ShowPageStart(out);
    return SettingsMissing(out, http, loaded);
  }
  const Settings& settings = site.settings;
  const RecordLayout& layout = site.layout;
  ShowPageOpening(out, settings);

  Page page{out, settings, layout};
  const RequestTime now(clock_);
  RereadableInput input(input_, std::min<size_t>(ContentLengthBudget(input_.contentLength),
                                                 RequestLimit(settings) + 1));
  Intake intake;
  const ActionSpec* action = nullptr;
  bool writes = false;
  std::optional<RecordFile> records;
  OpenResult opened;
  bool purgeDue = false;
  // A settings file replaced before this run held the record file's lock
  // comes with a record file of its widths (a migration puts both in place
  // under that lock): the run reads the settings, its request and the file
  // again, once, and is served under the new settings (the title line,
  // printed already, keeps the site name first read). Opened under the old
  // ones, a file of other widths was found damaged and not written.
  for (bool again = false;; again = true) {
    if (!settings.optionsRefusal.empty()) {
      const std::string reason =
          "line " + std::to_string(settings.optionsRefusalLine) + ": " + settings.optionsRefusal;
      ShowOptionsRefused(page, reason);
      http = HttpStatus::ServerError;
      Log("the settings file " + settingsPath_ + " is refused: " + reason);
      return 1;
    }
    if (const SettingsVerdict verdict = CheckSiteSettings(settings, SiteUse::Forms);
        !verdict.ok()) {
      if (verdict.refusal == SettingsVerdict::Refusal::DataModel) {
        ShowSettingsRefused(page, verdict.reason);
      } else {
        ShowFormsRefused(page, verdict.reason);
      }
      http = HttpStatus::ServerError;
      Log("the settings file " + settingsPath_ + " is refused: " + verdict.reason);
      return 1;
    }

    intake = ReadRequest(settings, input.Next());
    if (intake.tooLarge) {
      // Nothing of it is read further, and nothing is written.
      ShowRequestTooLarge(page);
      http = HttpStatus::ContentTooLarge;
      Log("a request of more than " + std::to_string(RequestLimit(settings)) +
          " bytes was refused");
      return 1;
    }
    action = intake.end ? nullptr : FindAction(intake.Action(), settings.options);
    writes = action != nullptr && action->writes;

    records.emplace(settings.recordFilePath, layout, files_);
    opened = records->Open(settings, writes, now);
    // Old entries go at the day's first run, and deleted entries leave the
    // disk once enough of them are counted, whether or not entries expire: a
    // reader that finds either due takes the exclusive lock for it.
    purgeDue = !opened.endMessage &&
               (settings.expiryDays != 0 ? writes || PurgeDue(*records, settings, now)
                                         : ThresholdReached(*records, settings));
    if (purgeDue && !writes) {
      // What the first opening repaired is reported once, whatever the second finds.
      OpenResult second = records->Open(settings, true, now);
      second.counterReset = second.counterReset || opened.counterReset;
      second.repairs = opened.repairs + second.repairs;
      opened = std::move(second);
    }
    if (again || SettingsFileUnchanged(settingsPath_, site.version)) break;
    records.reset();  // its lock goes before the file is opened again
    if (Status loaded = LoadSiteSettings(settingsPath_, site); !loaded.ok()) {
      return SettingsMissing(out, http, loaded);
    }
  }
  RecordFile& file = *records;

  if (opened.endMessage) {
    ShowFileMessage(page, static_cast<int>(*opened.endMessage));
    if (*opened.endMessage != FileMessage::Created) http = HttpStatus::ServerError;
    if (*opened.endMessage == FileMessage::CannotOpen) {
      Log("the record file cannot be opened or created: " + opened.status.Describe());
    } else if (*opened.endMessage == FileMessage::Damaged) {
      Log("the record file " + file.Path() +
          " is damaged: its length is not a whole number of lines of " +
          std::to_string(layout.LineSize()) + " bytes; nothing was done");
    }
    return ExitStatusFor(*opened.endMessage);
  }
  for (const std::string& note : OpeningNotes(opened, file.Path())) Log(note);
  if (opened.counterReset) ShowFileMessage(page, static_cast<int>(FileMessage::CounterReset));
  if (purgeDue) {
    PurgeReport purged = settings.expiryDays != 0 ? PurgeExpired(file, settings, now.Get())
                                                  : ApplyThresholdRule(file, settings);
    if (!purged.dayNameNote.empty()) Log(purged.dayNameNote);
    if (!purged.status.ok())
      Log("expired entries could not be purged: " + purged.status.Describe());
    if (!purged.compaction.ok()) {
      Log("the record file could not be compacted: " + purged.compaction.Describe());
    }
  }

  page << intake.page;
  if (intake.end) {
    http = intake.end->http;
    return intake.end->status;
  }
  // A page that cannot fail any more goes out as it is made, unless the
  // action may answer with a document in its place.
  if (!writes && !(action != nullptr && action->mayAnswerWithDocument)) {
    out.Release(HeaderFor(HttpStatus::Ok));
  }

  if (action != nullptr) {
    const Request request{.page = page,
                          .settings = settings,
                          .file = file,
                          .now = now,
                          .pairs = intake.pairs,
                          .lastItem = intake.lastItem,
                          .resultsPage = intake.resultsPage};
    if (Outcome end = RunAction(*action, request)) {
      if (end->document) {
        out.ReplaceWith("Content-type: " + end->document->contentType + "\n\n",
                        end->document->body);
        return end->status;
      }
      http = end->http;
      if (!end->failure.empty()) Log("a write to the record file failed: " + end->failure);
      return end->status;
    }
  }
  ShowPageEnd(page);
  return 0;
}

}  // namespace webdir
