/*
 * Writes the opening and closing tags of a page and the short pages of a run that stops before an
 * action. Functions that get a Page ask it for the theme; those that get a bare TextSink learn it
 * from the settings or a `modern` flag, or print one form for both themes.
 */
#include "html/frame.h"

#include <string>

#include "core/types.h"
#include "html/escape.h"
#include "html/forms.h"
#include "html/modern.h"

namespace webdir {

void ShowPageStart(TextSink& out) { out << "<HTML>\n"; }

// Opens the body and also closes the page, so it follows ShowPageStart, and neither ShowPageHead
// nor ShowPageEnd belongs with it.
void ShowSettingsMissing(TextSink& out, int cause) {
  out << "<BODY BGCOLOR=\"#ffffff\">\n<H1><font color=\"#ff0000\">Sorry, the quillory "
         "initiation file is not present!  Contact web master please!</H1><br>\n"
      << "The cause for failure to open the ini file is: " << cause << "</font></BODY></HTML>\n";
}

// Includes ShowPageStart under the classic theme; calling both would print the HTML tag twice.
void ShowPageOpening(TextSink& out, const Settings& settings) {
  if (Page::IsModern(settings)) {
    modern::PageOpening(out, settings);
    return;
  }
  ShowPageStart(out);
  ShowPageHead(out, settings.siteName);
}

void ShowPageHead(TextSink& out, std::string_view siteName) {
  out << "<HEAD><TITLE> " << siteName << " - powered by webdir</TITLE></HEAD>\n"
      << "<BODY BGCOLOR=\"#ffffff\">\n";
}

void ShowPageEnd(Page& page) {
  if (page.Modern()) return modern::PageEnd(page);
  page << "\n</body></html>";
}

void ShowNoInput(Page& page) {
  if (page.Modern()) return modern::NoInput(page);
  page << "<H1><font color=\"#ff0000\">Come on! Input something!</font></H1><hr>\n";
  ShowSearchForm(page);
}

void ShowMethodNotSupported(Page& page) {
  if (page.Modern()) return modern::MethodNotSupported(page);
  page << "<H1><font color=\"#ff0000\">Your input method is not supported</font></H1><hr>\n";
  ShowSearchForm(page);
}

void ShowTooManyItems(TextSink& out, bool modern) {
  if (modern) return modern::TooManyItems(out);
  out << "<H1 align=\"center\"><font color=\"#0000ff\">Too many items(data fields) in an "
         "entry!  Maximum allowed is: "
      << kMaxFormItems << "</font></H1>";
}

void ShowItemCut(TextSink& out, bool modern, std::string_view cutText, bool secret, int limit) {
  if (modern) return modern::ItemCut(out, cutText, secret, limit);
  out << "<H4 align=\"center\"><font color=\"#ff0000\">This item ("
      << (secret ? std::string(cutText.size(), '*') : EscapeHtml(cutText))
      << ") was truncated because it's longer than allowed number (" << limit
      << ") of characters!</font></H4>";
}

void ShowRequestTooLarge(Page& page) {
  if (page.Modern()) return modern::RequestTooLarge(page);
  page << "The request is too large.";
}

}  // namespace webdir
