// Where a page's bytes go. The program prints through a TextSink rather than
// a std::ostream: a stream builds the whole classic locale the first time one
// is made, which costs a CGI run a measurable part of its start-up.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace webdir {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view bytes) = 0;

  TextSink& operator<<(std::string_view text) {
    Write(text);
    return *this;
  }
  // Numbers print in decimal.
  TextSink& operator<<(long long number);
  TextSink& operator<<(int number) { return *this << static_cast<long long>(number); }
};

// Collects the bytes in a string.
class StringSink : public TextSink {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Holds the bytes written to it until Release, then passes them straight on:
// a run writes the first part of its page before it knows which header the
// page needs.
class HeldSink : public TextSink {
 public:
  explicit HeldSink(TextSink& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    if (released_) {
      out_.Write(bytes);
    } else {
      held_.append(bytes);
    }
  }
  // Writes `first`, then what was held; later writes go straight on.
  void Release(std::string_view first) {
    out_.Write(first);
    out_.Write(held_);
    held_ = std::string();
    released_ = true;
  }
  // Drops what was held and writes `first` and `body` in its place; later
  // writes go straight on.
  void ReplaceWith(std::string_view first, std::string_view body) {
    held_ = std::string();
    out_.Write(first);
    out_.Write(body);
    released_ = true;
  }
  bool Released() const { return released_; }

 private:
  TextSink& out_;
  std::string held_;
  bool released_ = false;
};

// Passes the bytes on to a stream, for callers that hold one.
class StreamSink : public TextSink {
 public:
  explicit StreamSink(std::ostream& stream) : stream_(stream) {}
  void Write(std::string_view bytes) override {
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::ostream& stream_;
};

}  // namespace webdir
