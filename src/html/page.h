// What every page fragment is printed with: where the bytes go, the settings
// and the record layout. Texts from the request or the record file are
// printed through EscapeHtml; texts from the settings as they stand.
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
      : settings(settingsIn), layout(layoutIn), out_(&out) {}
  // A page printed into a stream (tests and tools).
  Page(std::ostream& stream, const Settings& settingsIn, const RecordLayout& layoutIn)
      : settings(settingsIn), layout(layoutIn), stream_(std::in_place, stream), out_(&*stream_) {}
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  const Settings& settings;
  const RecordLayout& layout;
  // The run's tokens, when the forms that write carry them (spam-guard);
  // null otherwise, and then no form prints a guard item.
  const FormTokens* tokens = nullptr;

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

 private:
  std::optional<StreamSink> stream_;
  TextSink* out_;
  std::string escaped_;  // reused by Escaped
};

}  // namespace webdir
