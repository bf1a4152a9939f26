// What every page fragment is printed with: where the bytes go, the settings
// and the record layout. Texts from the request or the record file are
// printed through EscapeHtml; texts from the settings as they stand.
//
// A page's theme is chosen once, from the settings it is made with: every
// fragment that has a modern look asks Modern() and hands the page to its
// modern renderer (html/modern.h); a classic page prints its bytes as they
// always were.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "store/form_token.h"
#include "store/record.h"
#include "text/sink.h"

namespace webdir {

class Page {
 public:
  Page(TextSink& out, const Settings& settingsIn, const RecordLayout& layoutIn)
      : settings(settingsIn), layout(layoutIn), modern_(IsModern(settingsIn)), out_(&out) {}
  // A page printed into a stream (tests and tools).
  Page(std::ostream& stream, const Settings& settingsIn, const RecordLayout& layoutIn)
      : settings(settingsIn),
        layout(layoutIn),
        modern_(IsModern(settingsIn)),
        stream_(std::in_place, stream),
        out_(&*stream_) {}
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  const Settings& settings;
  const RecordLayout& layout;
  // The run's tokens, when the forms that write carry them (spam-guard);
  // null otherwise, and then no form prints a guard item.
  const FormTokens* tokens = nullptr;

  // Whether the page is drawn by the modern theme.
  bool Modern() const { return modern_; }
  static bool IsModern(const Settings& s) { return s.options.theme == Theme::Modern; }

  TextSink& Out() { return *out_; }
  Page& operator<<(std::string_view text) {
    out_->Write(text);
    return *this;
  }
  Page& operator<<(long long number) {
    *out_ << number;
    return *this;
  }
  Page& operator<<(int number) {
    *out_ << number;
    return *this;
  }
  // Prints a text from the request or the record file.
  Page& Escaped(std::string_view text);
  // The number of the next form printed on the page (1 for the first), for
  // ids that no other form of the page uses.
  int NextFormNumber() { return ++formsShown_; }

 private:
  bool modern_;
  std::optional<StreamSink> stream_;
  TextSink* out_;
  std::string escaped_;  // reused by Escaped
  int formsShown_ = 0;
};

}  // namespace webdir
