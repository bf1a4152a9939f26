// The modern theme's forms: the pieces every form is made of, the entry
// form, and the small forms (search, open, delete).
#include <string>

#include "entry/stored_entry.h"
#include "html/escape.h"
#include "html/guard_items.h"
#include "html/modern.h"
#include "html/shown_entry.h"
#include "text/text.h"

namespace webdir::modern {
namespace {

// Puts "f" before the page's next form number, so number 3 gives "f3". The ids of the controls and
// the labels that point to them start with this text. Each form must take its own: NotFound draws
// three forms, and with one shared prefix their ids would clash. Call it once per form and keep
// the result.
std::string FormIdFor(Page& page) { return "f" + std::to_string(page.NextFormNumber()); }

// The text a small form's submit button shows.
std::string_view SmallFormButton(FormId form) {
  // Four form ids have wording of their own; any other leaves the switch and gets "Send".
  switch (form) {
    case FormId::Search:
      return "Search";
    case FormId::ListAll:
      return "List all entries";
    case FormId::Profile:
      return "Open the entry";
    case FormId::Delete:
      return "Delete the entry";
    default:
      break;
  }
  return "Send";
}

// A small form in a section of its own: heading, a line about it, items,
// button. `filledName`: the text the name box shows.
void SmallForm(Page& page, FormId id, std::string_view heading, std::string_view about = {},
               std::string_view filledName = {}) {
  const Settings& s = page.settings;
  const std::string formId = FormIdFor(page);
  // The heading and the line about it are written as markup, unescaped, so callers must pass fixed
  // texts of the program and no text from an entry or a request.
  page << "<section>\n<h2>" << heading << "</h2>\n";
  if (!about.empty()) page << "<p>" << about << "</p>\n";
  page << FormStart(s.scriptUrl, formId);
  // The guard's items must stand between the form's start and end tags to be posted with it. The
  // id ends in a word where those made by Item end in a number, so "f2-trap" cannot meet "f2-1".
  ShowGuardItems(page, id, formId + "-trap");
  int index = 0;
  for (const FormItem& item : FormSchema(id, s)) {
    // The index goes up before it is used, so the first item is number 1. A hidden item uses up a
    // number as well, which leaves a gap in the ids but keeps them distinct.
    page << Item(item, s, formId, ++index, item.role == ItemRole::Name ? filledName : "", false);
    // The button hangs on the action item, so a schema without one would give a form without a
    // button.
    if (item.role == ItemRole::Action) page << SubmitButton(SmallFormButton(id));
  }
  page << "</form>\n</section>\n";
}

// Decides whether an entry form marks an item as required. The settings alone are not enough: the
// item must also have one of the three roles below, so a password or an action is not marked
// whatever the flags say.
bool RequiredInForm(const FormItem& item, const Settings& s) {
  // The fields up to the time stamp must not be sent empty; the password
  // box may be (an entry added back keeps its old password).
  const bool field = item.role == ItemRole::Name || item.role == ItemRole::Field ||
                     item.role == ItemRole::TimeStamp;
  // The sign test has to come before the lookup, since a negative field cast to size_t would
  // become a huge index.
  return field && item.field >= 0 && s.requiredFields[static_cast<size_t>(item.field)] != 0;
}

// Prints nothing when the option is off or the entry has no name, because the name is what the
// link sends to find the entry.
void VcardLink(Page& page, std::string_view name) {
  const Settings& s = page.settings;
  if (!s.options.vcard || name.empty()) return;
  const bool postForm = s.Has(SearchPasswordSet);
  const std::string link =
      EntryActionLink(s, name, "vcard", "Add to contacts (vCard)", "", postForm);
  // HTML does not allow a form inside a paragraph: the browser would close the <p> as soon as the
  // form began. Only the plain link is therefore wrapped in one.
  page << (postForm ? link + "\n" : "<p>" + link + "</p>\n");
}

}  // namespace

// Gives the start tag only; the caller adds the items and the closing tag. The form id goes in as
// it is, so it must be a plain word such as FormIdFor makes.
std::string FormStart(std::string_view scriptUrl, std::string_view formId) {
  return "<form action=" + QuotedAttribute(scriptUrl) + " method=\"POST\" id=\"" +
         std::string(formId) + "\">\n";
}

// The result is already escaped, so Item puts it into the label as it stands; escaping it again
// would show "&amp;" to the visitor.
std::string LabelOf(const FormItem& item, const Settings& s) {
  switch (item.role) {
    case ItemRole::Keyword:
      return "Search for";
    case ItemRole::SearchField:
      return "In the field";
    case ItemRole::SortField:
      return "Sorted by";
    case ItemRole::Name:
      // A name item without a label in its schema takes the name the settings give that field. One
      // with a label goes on to the common return below.
      if (item.label.empty()) return EscapeHtml(s.fieldNames[kNameSlot]);
      break;
    default:
      break;
  }
  return EscapeHtml(item.label);
}

std::string Item(const FormItem& item, const Settings& s, std::string_view formId, int index,
                 std::string_view value, bool required) {
  const std::string name = QuotedAttribute(item.name);
  // A hidden item posts the value of its schema and ignores `value`. It returns before an id or a
  // label is made, as there is nothing to fill in.
  if (item.kind == ItemKind::Hidden) {
    return "<input type=\"hidden\" name=" + name + " value=" + QuotedAttribute(item.value) + ">\n";
  }
  // Form "f2" and index 3 give "f2-3". The label's `for` and the control's id both use it, and
  // that match is what ties the two together.
  const std::string id = std::string(formId) + "-" + std::to_string(index);
  std::string html = "<div class=\"item\"><label for=\"" + id + "\">" + LabelOf(item, s);
  if (required) html += " <span class=\"req\">(required)</span>";
  html += "</label>\n";
  const std::string common = " id=\"" + id + "\" name=" + name + (required ? " required" : "");
  // The settings hold a textarea size only for fields from 0 to kMaxFields - 1. An item outside
  // that range gets 3 rows and 40 columns.
  const bool slot = item.field >= 0 && item.field < kMaxFields;
  switch (item.kind) {
    case ItemKind::TextArea: {
      // For a negative field this is a huge number; it is used as an index only where `slot` is
      // true.
      const auto at = static_cast<size_t>(item.field);
      html += "<textarea" + common + " rows=\"" +
              std::to_string(slot ? static_cast<int>(s.textareaRows[at]) : 3) + "\" cols=\"" +
              std::to_string(slot ? static_cast<int>(s.textareaCols[at]) : 40) + "\">";
      // Line breaks are decoded first so that the box shows real lines. The text is escaped after
      // that, so an entry holding "</textarea>" cannot end the box early.
      AppendEscapedHtml(html, DecodeLineBreaks(value));
      html += "</textarea>";
      break;
    }
    case ItemKind::Choice: {
      html += "<select" + common + ">\n";
      // An entry's list shows the entry's own value, else the last option;
      // the search form's lists their first.
      bool marked = false;
      for (const Choice& option : ChoicesOf(item, s)) {
        // The first option that fits wins and `marked` shuts out the rest. With options a, b, c,
        // where c is preselected, the value "b" chooses b and c is passed over; a value that
        // matches none leaves c chosen. An item with a negative field goes by the preselected
        // option alone.
        const bool chosen =
            !marked && (option.preselected || (item.field >= 0 && option.value == value));
        marked = marked || chosen;
        html += std::string("<option ") + (chosen ? "selected " : "") +
                "value=" + QuotedAttribute(option.value) + ">";
        AppendEscapedHtml(html, option.text);
        html += "</option>\n";
      }
      html += "</select>";
      break;
    }
    // Any `value` passed for a password box is ignored, so a password does not come back in the
    // page's source.
    case ItemKind::PasswordBox:
      html += "<input type=\"password\"" + common + " autocomplete=\"off\">";
      break;
    default:
      html += "<input type=\"text\"" + common + " value=" + QuotedAttribute(value) + ">";
      break;
  }
  return html + "</div>\n";
}

std::string EntryActionLink(const Settings& s, std::string_view name, std::string_view act,
                            std::string_view text, std::string_view itemClass, bool postForm) {
  // `text` is written as markup in both shapes, because Row passes spans in it; a caller must
  // escape an entry's text before it gets here. `act` is written as it is too, so it has to be a
  // plain word.
  if (postForm) {
    return "<form method=\"POST\" action=" + QuotedAttribute(s.scriptUrl) +
           " class=\"inline\"><input type=\"hidden\" name=\"keyword\" value=" +
           QuotedAttribute(name) +
           "><input type=\"hidden\" name=\"password\" value=" + QuotedAttribute(s.searchPassword) +
           "><input type=\"hidden\" name=\"act\" value=\"" + std::string(act) +
           "\"><button type=\"submit\" class=\"link" + std::string(itemClass) + "\">" +
           std::string(text) + "</button></form>";
  }
  // Two layers: the name is encoded for the query, so an "&" in it does not start a new item, and
  // then the whole address is escaped for the attribute. The class text begins with a blank so
  // that the button above can append it to "link"; here the blank is cut off, so " vcard" gives
  // "vcard".
  return "<a href=" +
         QuotedAttribute(s.scriptUrl + "?keyword=" + EncodeQueryValue(name) +
                         "&act=" + std::string(act)) +
         (itemClass.empty() ? "" : " class=\"" + std::string(itemClass.substr(1)) + "\"") + ">" +
         std::string(text) + "</a>";
}

// The button has no name of its own and so adds nothing to the posted items; what is to be done
// travels in the form's hidden action item.
std::string SubmitButton(std::string_view text) {
  return "<div class=\"actions\"><button type=\"submit\">" + std::string(text) +
         "</button></div>\n";
}

void SearchForm(Page& page) { SmallForm(page, FormId::Search, "Search the directory"); }

void NameForms(Page& page) {
  SmallForm(page, FormId::Profile, "Open an entry by its name");
  SmallForm(page, FormId::Delete, "Delete an entry");
}

// Only the name box is filled in. The search form is part of this function, so a caller that ends
// with it, as EntryForm does, must not add another.
void DeleteConfirm(Page& page, std::string_view name) {
  SmallForm(page, FormId::Delete, "Delete this entry",
            "After the delete, the entry is shown once more, with a button that adds it back.",
            name);
  SearchForm(page);
}

// `record` fills the boxes of the entry form and `deleteName` only the delete form after it, so
// the two may hold different names, for instance when a visitor has typed a new one.
void EntryForm(Page& page, const EntryRecord& record, RequestMode mode, std::string_view deleteName,
               EntryFormUse use, FormFill fill) {
  const Settings& s = page.settings;
  // A mode above zero means a new entry. This picks the schema; it also picks the heading and the
  // button, unless `use` is Undo, which is tested first and has words of its own.
  const bool adding = static_cast<int>(mode) > 0;
  const FormSchema form(adding ? FormId::AddEntry : FormId::ChangeEntry, s);
  const bool undo = use == EntryFormUse::Undo;
  const std::string formId = FormIdFor(page);
  page << "<section>\n<h2>"
       << (undo     ? "Add the deleted entry back"
           : adding ? "Add an entry"
                    : "Change this entry")
       << "</h2>\n";
  if (!adding) VcardLink(page, record.GetField(page.layout, kNameSlot));
  bool anyRequired = false;
  // The schema is walked once ahead of the form, since the note about required fields has to stand
  // above the first box.
  for (const FormItem& item : form) anyRequired = anyRequired || RequiredInForm(item, s);
  if (anyRequired) page << "<p>Fields marked (required) must be filled in.</p>\n";
  if (undo && s.Has(PasswordsOn)) {
    page << "<p>Leave the password box empty to keep the password the entry had.</p>\n";
  }
  // A record the visitor has just sent is shown back as it is, and this stays false. A stored one
  // goes through AsShown, which reports here whether the note below is needed.
  bool blanked = false;
  const EntryRecord shown =
      fill == FormFill::Sent ? record : AsShown(record, s, page.layout, &blanked);
  if (blanked) page << kBlankKeepsAddress;
  page << FormStart(s.scriptUrl, formId);
  ShowGuardItems(page, form.Form(), formId + "-trap");
  int index = 0;
  for (const FormItem& item : form) {
    // An item with a negative field has no place in the record. A password has its text withheld
    // here, before Item is even called.
    const std::string_view value = item.role == ItemRole::Password || item.field < 0
                                       ? std::string_view()
                                       : shown.GetField(page.layout, item.field);
    // A hidden address left blank keeps the stored one in a change or an
    // undo, so its box is not required there.
    const bool keepsBlank = (!adding || undo) && AddressHidden(s, item.field);
    // Were such a box still required, the browser would hold the form back until the visitor typed
    // the hidden address again.
    page << Item(item, s, formId, ++index, value, RequiredInForm(item, s) && !keepsBlank);
    if (item.role == ItemRole::Action) {
      page << SubmitButton(undo     ? "Add this entry back"
                           : adding ? "Add the entry"
                                    : "Save the changes");
    }
  }
  page << "</form>\n</section>\n";
  // This has to come after the closing tag: it writes two more forms, and HTML does not allow a
  // form inside another.
  DeleteConfirm(page, deleteName);
}

void Required(Page& page, std::string_view label, RequestMode mode, const FormPairs& pairs,
              const std::tm& now) {
  page << "<h2>" << EscapeHtml(label) << " is required</h2>\n<p>Please fill in "
       << EscapeHtml(label) << " and send the form again.</p>\n";
  // Adding and changing bring back the entry form filled from the posted items, so nothing typed
  // is lost. Other modes have no entry to refill and get the search form.
  if (static_cast<int>(mode) > 0 || mode == RequestMode::Change) {
    const EntryRecord submitted = BuildRecord(pairs, page.settings, page.layout, now);
    EntryForm(page, submitted, mode, pairs[0].value, EntryFormUse::Edit);
  } else {
    SearchForm(page);
  }
}

// Each mode gets its own kind of form again under the message. A mode without a case here would
// get the message alone.
void WrongPassword(Page& page, RequestMode mode, const FormPairs& pairs, const std::tm& now) {
  page << "<h2>Wrong password</h2>\n<p>The password was wrong, so nothing was done. Please type "
          "the password again.</p>\n";
  switch (mode) {
    case RequestMode::Add:
    case RequestMode::Change:
      // The record is rebuilt from the posted items, so only the password has to be typed again.
      // The list must not be empty, because its first value fills the delete form's name box.
      EntryForm(page, BuildRecord(pairs, page.settings, page.layout, now), mode, pairs[0].value,
                EntryFormUse::Edit);
      break;
    case RequestMode::Delete:
      DeleteConfirm(page, pairs[0].value);
      break;
    case RequestMode::Profile:
      NameForms(page);
      SearchForm(page);
      break;
    case RequestMode::Search:
      SearchForm(page);
      break;
  }
}

// Walks the profile schema but writes its own markup instead of calling Item. `reply` and
// `message` fill their boxes, so a form shown again can keep what was typed.
void ContactForm(Page& page, std::string_view name, std::string_view reply,
                 std::string_view message) {
  const Settings& s = page.settings;
  const std::string formId = FormIdFor(page);
  page << "<section>\n<h2>Send a message to " << EscapeHtml(name)
       << "</h2>\n<p>Your message goes to this entry's e-mail address, which is not shown. A "
          "reply comes to the address you give.</p>\n"
       << FormStart(s.scriptUrl, formId);
  // Without a token source the form goes out with no guard items at all.
  if (page.tokens != nullptr) {
    page << GuardItemsHtml(page.tokens->Issue(kContactActionWord), formId + "-trap");
  }
  // The profile's items in their places, as the classic contact form has
  // them, so that the access check finds the name and the password.
  for (const FormItem& item : FormSchema(FormId::Profile, s)) {
    switch (item.role) {
      case ItemRole::Password:
        page << "<div class=\"item\"><label for=\"" << formId << "-password\">Password</label>\n"
             << "<input type=\"password\" id=\"" << formId
             << "-password\" name=" << QuotedAttribute(item.name)
             << " autocomplete=\"off\"></div>\n";
        break;
      // The two boxes of the message take the action item's place, after the items before it in
      // the schema. The action keeps its item name but posts the contact word instead of its
      // schema's value, which is what makes this a contact request.
      case ItemRole::Action:
        page << "<div class=\"item\"><label for=\"" << formId
             << "-reply\">Your e-mail address <span class=\"req\">(required)</span></label>\n"
             << "<input type=\"email\" id=\"" << formId << "-reply\" name=\"" << kContactReplyItem
             << "\" value=" << QuotedAttribute(reply)
             << " autocomplete=\"email\" required></div>\n<div class=\"item\"><label for=\""
             << formId << "-message\">Your message <span class=\"req\">(required)</span></label>\n"
             << "<textarea id=\"" << formId << "-message\" name=\"" << kContactMessageItem
             << "\" rows=\"8\" cols=\"60\" required>" << EscapeHtml(message)
             << "</textarea></div>\n<input type=\"hidden\" name=" << QuotedAttribute(item.name)
             << " value=\"" << kContactActionWord << "\">\n"
             << SubmitButton("Send the message");
        break;
      // Every item that is neither password nor action is taken to be the name and is posted
      // hidden with it.
      default:
        page << "<input type=\"hidden\" name=" << QuotedAttribute(item.name)
             << " value=" << QuotedAttribute(name) << ">\n";
        break;
    }
  }
  page << "</form>\n</section>\n";
}

// Prints the message without a form. The caller has to show the entry form, whose labels carry the
// "(required)" mark that the text speaks of.
void Incomplete(Page& page) {
  page << "<h2>Some required fields are empty</h2>\n<p>Please fill in every field marked "
          "(required) and send the form again.</p>\n";
}

}  // namespace webdir::modern
