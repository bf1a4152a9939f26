#include "app/entry_database.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "app/dispatch.h"
#include "html/form_schema.h"
#include "html/forms.h"
#include "html/frame.h"
#include "html/messages.h"
#include "ops/rate_limit.h"
#include "ops/request.h"
#include "ops/site.h"
#include "store/form_token.h"
#include "store/pending_entries.h"
#include "store/purge.h"
#include "store/record_file.h"

namespace webdir {

void EntryDatabase::Log(std::string_view line) {
  if (log_ == nullptr) return;
  *log_ << programName_ << ": " << line << "\n";
}

namespace {

// The CGI header of a page; a failure's page names its HTTP status first,
// and a refusal for too many writes says in how many seconds to come back.
std::string HeaderFor(HttpStatus http, long retryAfter) {
  constexpr std::string_view kType = "Content-type: text/html; charset=UTF-8\n\n";
  switch (http) {
    case HttpStatus::Ok:
      break;
    case HttpStatus::BadRequest:
      return "Status: 400 Bad Request\n" + std::string(kType);
    case HttpStatus::ContentTooLarge:
      return "Status: 413 Content Too Large\n" + std::string(kType);
    case HttpStatus::TooManyRequests:
      return "Status: 429 Too Many Requests\nRetry-After: " + std::to_string(retryAfter) + "\n" +
             std::string(kType);
    case HttpStatus::ServerError:
      return "Status: 500 Internal Server Error\n" + std::string(kType);
  }
  return std::string(kType);
}

// Whether the run sends a visitor's message: the contact action with its
// message item. It is gated as a write is: counted by the rate limit and
// refused without a valid token under spam-guard.
bool SendsMessage(const ActionSpec& action, const FormPairs& pairs) {
  return action.word == kContactActionWord && ItemNamed(pairs, kContactMessageItem) != nullptr;
}

// The kind a guarded form's token is signed for.
std::string_view GuardKind(const ActionSpec& action) {
  return action.word == kContactActionWord ? kContactActionWord : ActionWord(action.form);
}

// Whether a guarded write may go on: its trap is empty and its token was
// signed for its form's kind and is of an age the options take.
bool GuardLetsThrough(const Intake& intake, const FormTokens& tokens, const ActionSpec& action,
                      const Options& options) {
  if (!intake.guardTrap.empty()) return false;
  return tokens.Check(intake.guardToken, GuardKind(action), options.spamMinSeconds,
                      long{options.spamMaxHours} * 3600) == TokenVerdict::Valid;
}

// The form a refused guarded write came from, filled with what was sent.
void ShowGuardRefusal(Page& page, const ActionSpec& action, const FormPairs& pairs,
                      const std::tm& now) {
  if (action.word != kContactActionWord) {
    ShowGuardRefused(page, action.form, pairs, now);
    return;
  }
  const std::string* reply = ItemNamed(pairs, kContactReplyItem);
  const std::string* message = ItemNamed(pairs, kContactMessageItem);
  ShowContactRefused(page, pairs.empty() ? std::string_view{} : pairs[0].value,
                     reply != nullptr ? *reply : std::string_view{},
                     message != nullptr ? *message : std::string_view{});
}

// The site key as it can be read, without making one; none when it is
// missing or unusable.
std::optional<SiteKey> ReadyKey(const RecordFile& file) {
  SiteKey key;
  Status failure;
  if (ReadSiteKey(file.Siblings(), &key, &failure) != KeyRead::Ready) return std::nullopt;
  return key;
}

}  // namespace

int EntryDatabase::SettingsMissing(TextSink& out, HttpStatus& http, const Status& cause) {
  http = HttpStatus::ServerError;
  Log("cannot read the settings file " + settingsPath_ + ": " + std::strerror(cause.error()));
  ShowSettingsMissing(out, cause.error());
  return 1;
}

void EntryDatabase::SendMail(Page& page, const Settings& settings, std::time_t now,
                             const Outbox& outbox) {
  int count = 0;
  for (const OutgoingMail& mail : outbox) {
    const std::string id =
        std::to_string(now) + "." + std::to_string(::getpid()) + "." + std::to_string(++count);
    const std::optional<std::string> message = ComposeMail(mail.message, now, id);
    std::string failure;
    if (!message) {
      failure =
          "it was not made: the webmaster address of the settings and the recipient must "
          "each be one plain address";
    } else {
      failure = sendMail_(settings.options.sendmail, *message);
    }
    if (!failure.empty()) {
      Log("a mail to " + std::string(mail.contact ? "an entry" : mail.message.to) +
          " could not be sent through " + settings.options.sendmail + ": " + failure);
    }
    if (!mail.contact) continue;
    if (failure.empty()) {
      ShowContactSent(page, mail.contactName);
    } else {
      ShowContactNotSent(page, "");
    }
  }
}

int EntryDatabase::Run() {
  HeldSink page(out_);
  HttpStatus http = HttpStatus::Ok;
  const int status = Serve(page, http);
  if (!page.Released()) page.Release(HeaderFor(http, retryAfter_));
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
  bool guarded = false;             // the run's forms carry tokens, and its write needs one
  std::optional<SiteKey> readyKey;  // the site key, read once by a reader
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
    writes = action != nullptr && (action->writes || SendsMessage(*action, intake.pairs));

    records.emplace(settings.recordFilePath, layout, files_);
    opened = records->Open(settings, writes, now);
    // Old entries go at the day's first run, and deleted entries leave the
    // disk once enough of them are counted, whether or not entries expire: a
    // reader that finds either due takes the exclusive lock for it.
    purgeDue = !opened.endMessage &&
               (settings.expiryDays != 0 ? writes || PurgeDue(*records, settings, now)
                                         : ThresholdReached(*records, settings));
    // The site key is made under the exclusive lock, by the first run that
    // needs it.
    guarded = settings.options.spamGuard && action != nullptr;
    readyKey = guarded && !writes && !opened.endMessage ? ReadyKey(*records) : std::nullopt;
    const bool keyDue = guarded && !writes && !opened.endMessage && !readyKey;
    if ((purgeDue || keyDue) && !writes) {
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
    if (settings.expiryDays != 0) {
      // Entries that wait for approval expire as the entries do.
      int dropped = 0;
      const PendingEntries pending(file.Path(), layout, files_);
      if (Status expired = pending.Expire(settings.expiryDays, now.Get(), &dropped);
          !expired.ok()) {
        Log("expired entries waiting for approval could not be purged: " + expired.Describe());
      }
    }
  }

  page << intake.page;
  if (intake.end) {
    http = intake.end->http;
    return intake.end->status;
  }
  std::optional<FormTokens> tokens;
  if (guarded) {
    SiteKey key;
    Status failure;
    KeyRead read = KeyRead::Ready;
    if (readyKey) {
      key = *readyKey;
    } else {
      read = ReadSiteKey(file.Siblings(), &key, &failure);
    }
    if (read == KeyRead::Missing) {
      failure = MakeSiteKey(file.Siblings(), &key);
      read = failure.ok() ? KeyRead::Ready : KeyRead::Unusable;
    }
    if (read != KeyRead::Ready) {
      ShowSiteKeyFailed(page);
      http = HttpStatus::ServerError;
      Log("the site key cannot be read or made: " + failure.Describe());
      return 1;
    }
    tokens.emplace(key, now.Epoch());
    page.tokens = &*tokens;
  }
  // A page that cannot fail any more goes out as it is made, unless the
  // action may answer with a document in its place.
  if (!writes && !(action != nullptr && action->mayAnswerWithDocument)) {
    out.Release(HeaderFor(HttpStatus::Ok, 0));
  }

  if (action != nullptr) {
    Outbox outbox;
    const Request request{.page = page,
                          .settings = settings,
                          .file = file,
                          .now = now,
                          .pairs = intake.pairs,
                          .lastItem = intake.lastItem,
                          .settingsPath = settingsPath_,
                          .outbox = &outbox,
                          .remoteAddress = input_.remoteAddress,
                          .resultsPage = intake.resultsPage};
    if (writes) {
      // The guards stand before the action: a refused write reads and
      // writes nothing of the record file.
      std::string note;
      Outcome limited = LimitWriteRate(request, &note);
      if (!note.empty()) Log(note);
      if (limited) {
        http = limited->http;
        retryAfter_ = limited->retryAfter;
        return limited->status;
      }
      if (guarded && !GuardLetsThrough(intake, *tokens, *action, settings.options)) {
        ShowGuardRefusal(page, *action, intake.pairs, now.Get());
        ShowPageEnd(page);
        http = HttpStatus::BadRequest;
        return 0;
      }
    }
    Outcome end = RunAction(*action, request);
    if (!outbox.empty()) {
      // Mail waits for no lock: the record file is let go first.
      records.reset();
      SendMail(page, settings, now.Epoch(), outbox);
    }
    if (end) {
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
