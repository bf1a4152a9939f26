#include "html/guard_items.h"

namespace webdir {

bool IsGuardedForm(FormId form) {
  return form == FormId::AddEntry || form == FormId::ChangeEntry || form == FormId::Delete;
}

std::string GuardItemsHtml(std::string_view token, std::string_view trapId) {
  // Moved off the page rather than hidden, so that a program filling every
  // text box fills it too; a screen reader still reads the label.
  constexpr std::string_view kLabelText = "Leave this box empty (it is for catching robots):";
  std::string html =
      "<div style=\"position:absolute;left:-10000px;top:auto;width:1px;height:1px;"
      "overflow:hidden\">";
  if (trapId.empty()) {
    html += "<label>";
    html += kLabelText;
    html += " <input type=\"text\" name=\"";
  } else {
    html += "<label for=\"";
    html += trapId;
    html += "\">";
    html += kLabelText;
    html += "</label> <input type=\"text\" id=\"";
    html += trapId;
    html += "\" name=\"";
  }
  html += kTrapItemName;
  html += "\" value=\"\" autocomplete=\"off\" tabindex=\"-1\">";
  html += trapId.empty() ? "</label></div>\n" : "</div>\n";
  html += "<input type=\"hidden\" name=\"";
  html += kTokenItemName;
  html += "\" value=\"";
  // A token is digits, a dot and hex digits: nothing to escape.
  html += token;
  html += "\">\n";
  return html;
}

void ShowGuardItems(Page& page, FormId form, std::string_view trapId) {
  if (page.tokens == nullptr || !IsGuardedForm(form)) return;
  page << GuardItemsHtml(page.tokens->Issue(ActionWord(form)), trapId);
}

}  // namespace webdir
