#include "app/intake.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "html/frame.h"
#include "html/guard_items.h"
#include "html/page.h"
#include "ops/request.h"
#include "store/record.h"
#include "text/text.h"

namespace webdir {
namespace {

// Stores one part of item `slot`, cut to its slot's limit with a warning.
// False on a 21st item, after printing the too-many-items line.
// `secret`: the text is a password, whose cut text the warning shows as
// stars.
bool StoreFormItem(const Settings& settings, Intake& intake, int slot, bool isName, bool secret,
                   std::string text, TextSink& page) {
  if (slot >= kMaxFormItems) {
    ShowTooManyItems(page, Page::IsModern(settings));
    return false;
  }
  if (slot < settings.FieldsInRange()) {
    int limit = settings.fieldWidths[static_cast<size_t>(slot)] - 1;
    if (limit < 0) limit = 0;
    if (text.size() > static_cast<size_t>(limit)) {
      text.resize(CharacterSafeLength(text, static_cast<size_t>(limit)));
      ShowItemCut(page, Page::IsModern(settings), text, secret, limit);
    }
  }
  FormPair& pair = intake.pairs[static_cast<size_t>(slot)];
  (isName ? pair.name : pair.value) = std::move(text);
  return true;
}

std::string ReadBody(const CgiInput& input, int budget) {
  std::string body;
  if (!input.readBody) return body;
  // Room for the whole budget at once (at most the request limit): a string
  // grown by doubling would take twice the memory of a body at the limit.
  // Pages that nothing is read into are never touched.
  body.reserve(static_cast<size_t>(budget));
  char chunk[65536];
  while (body.size() < static_cast<size_t>(budget)) {
    size_t want = std::min(sizeof chunk, static_cast<size_t>(budget) - body.size());
    long got = input.readBody(chunk, want);
    if (got <= 0) break;
    body.append(chunk, static_cast<size_t>(got));
  }
  return body;
}

// Prints one of the pages of a refused request (which end with the search
// form, so they need the page's settings and layout).
void ShowRefusedRequest(const Settings& settings, TextSink& out, void (*show)(Page& page)) {
  RecordLayout layout = RecordLayout::From(settings);
  Page page{out, settings, layout};
  show(page);
}

// Whether the page item is taken off: under the modern theme, when no field
// bears its name.
bool TakesPageItem(const Settings& settings) {
  if (!Page::IsModern(settings)) return false;
  for (int i = 0; i < settings.FieldsInRange(); ++i) {
    if (settings.fieldNames[static_cast<size_t>(i)] == kResultsPageItem) return false;
  }
  return true;
}

}  // namespace

size_t RequestLimit(const Settings& settings) {
  size_t width = 0;
  for (int i = 0; i < settings.FieldsInRange(); ++i)
    width += settings.fieldWidths[static_cast<size_t>(i)];
  // An escape such as %41 takes three bytes for one, hence the factor 3. Widths totalling
  // 2,000,000 give 6,065,536; totalling 1,000,000 they give 3,065,536, so 4 MiB applies.
  return std::max<size_t>(size_t{4} << 20, 3 * width + (size_t{64} << 10));
}

int ContentLengthBudget(const char* contentLength) {
  if (contentLength == nullptr) return 0;
  int value = ParseInt(contentLength);
  return value < 0 ? 0 : value;
}

Intake ReadRequest(const Settings& settings, const CgiInput& input) {
  Intake intake;
  StringSink page;
  std::string text;
  int budget = 0;
  const char* method = input.requestMethod;
  if (method != nullptr && std::strcmp(method, "GET") == 0) {
    if (input.queryString == nullptr) {
      ShowRefusedRequest(settings, page, ShowNoInput);
      intake.page = page.Text();
      intake.end = EndRun(0);
      return intake;
    }
    const size_t length = std::strlen(input.queryString);
    if (length > RequestLimit(settings)) {
      intake.tooLarge = true;
      return intake;
    }
    text = input.queryString;
    budget = static_cast<int>(std::min<size_t>(text.size(), INT32_MAX));
  } else if (method != nullptr && std::strcmp(method, "POST") == 0) {
    budget = ContentLengthBudget(input.contentLength);
    // One byte past the limit tells a body that is too long.
    const size_t limit = RequestLimit(settings);
    text =
        ReadBody(input, static_cast<int>(std::min<size_t>(static_cast<size_t>(budget), limit + 1)));
    if (text.size() > limit) {
      intake.tooLarge = true;
      return intake;
    }
    text.resize(UpToNul(text).size());
  } else {
    ShowRefusedRequest(settings, page, ShowMethodNotSupported);
    intake.page = page.Text();
    intake.end = EndRun(0);
    return intake;
  }

  const bool guarded = settings.options.spamGuard;
  const bool takesPageItem = TakesPageItem(settings);
  for (int slot = 0; budget > 0 && !text.empty();) {
    std::string item = CutToken(text, '&', &budget);
    PlusToSpace(item);
    DecodePercent(item);
    item.resize(UpToNul(item).size());  // a decoded NUL ends the text
    EncodeLineBreaks(item);
    std::string name = CutToken(item, '=');
    if (guarded && (name == kTokenItemName || name == kTrapItemName)) {
      (name == kTokenItemName ? intake.guardToken : intake.guardTrap) = std::move(item);
      continue;
    }
    // A password is never shown, not even cut: whether the item is one is
    // told by its name as sent, before the name itself is cut.
    const bool secret = EqualsNoCase(name, "password");
    if (takesPageItem && name == kResultsPageItem) {
      const int asked = ParseInt(item);
      intake.resultsPage = asked >= 1 ? asked : 1;
      continue;  // the item takes no place
    }
    if (!StoreFormItem(settings, intake, slot, true, false, std::move(name), page) ||
        !StoreFormItem(settings, intake, slot, false, secret, SqueezeChar(item, ' '), page)) {
      intake.end = EndRun(1, {}, HttpStatus::BadRequest);
      break;
    }
    intake.lastItem = slot;
    ++slot;
  }
  intake.page = page.Text();
  return intake;
}

CgiInput RereadableInput::Next() {
  CgiInput next = input_;
  given_ = 0;
  if (!input_.readBody) return next;
  next.readBody = [this](char* data, size_t size) -> long {
    if (given_ < kept_.size()) {
      const size_t count = std::min(size, kept_.size() - given_);
      std::memcpy(data, kept_.data() + given_, count);
      given_ += count;
      return static_cast<long>(count);
    }
    const long got = input_.readBody(data, size);
    if (got > 0) {
      // A block grown by doubling would hold twice a body at the limit.
      if (kept_.empty()) kept_.reserve(std::max(expected_, static_cast<size_t>(got)));
      kept_.append(data, static_cast<size_t>(got));
      given_ += static_cast<size_t>(got);
    }
    return got;
  };
  return next;
}

}  // namespace webdir
