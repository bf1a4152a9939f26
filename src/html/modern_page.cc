// The modern theme's frame, messages and result rows.
#include <string>

#include "config/field_kinds.h"
#include "html/escape.h"
#include "html/modern.h"
#include "html/shown_entry.h"
#include "text/text.h"

namespace webdir::modern {
namespace {

// Narrow screens (below 600 px) get one card per entry: the table's parts
// become blocks, each cell led by its field's name from data-label.
constexpr std::string_view kStylesheet =
    "*{box-sizing:border-box}"
    "body{margin:0;font:1rem/1.5 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Noto Sans\","
    "sans-serif;color:#1b1b1b;background:#fff;overflow-wrap:anywhere}"
    "header,main{max-width:72rem;margin:0 auto;padding:0 1rem}"
    "header{border-bottom:1px solid #8a8a8a;display:flex;flex-wrap:wrap;align-items:baseline;"
    "justify-content:space-between;column-gap:1rem}"
    "h1{font-size:1.75rem;margin:.75rem 0}h2{font-size:1.3rem;margin:1.25rem 0 .5rem}"
    "a{color:#0b4f9c}a:hover{color:#062d59}"
    ":focus-visible{outline:3px solid #b8430a;outline-offset:2px}"
    "section{margin:1.5rem 0;border-top:1px solid #c8c8c8}"
    ".item{margin:.6rem 0}label{display:block;font-weight:600}"
    ".req{font-weight:400;color:#8b1a1a}"
    "input,select,textarea,button{font:inherit;font-size:1rem;max-width:100%}"
    "input[type=text],input[type=password],select,textarea{width:100%;max-width:34rem;"
    "padding:.4rem;border:1px solid #595959;border-radius:4px;background:#fff;color:#1b1b1b}"
    "button{padding:.45rem 1.1rem;border:1px solid #0b4f9c;border-radius:4px;background:#0b4f9c;"
    "color:#fff;cursor:pointer}"
    "button.link{background:none;border:0;padding:0;color:#0b4f9c;text-decoration:underline;"
    "text-align:left}"
    "form.inline{display:inline}.visually-hidden{position:absolute;width:1px;height:1px;"
    "overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}"
    ".actions{margin:.8rem 0}"
    ".notice{padding:.5rem .8rem;border-left:4px solid #0b4f9c;background:#eef3fa}"
    "table.entries{border-collapse:collapse;width:100%;margin:.5rem 0}"
    ".entries th,.entries td{border:1px solid #9a9a9a;padding:.4rem .6rem;text-align:left;"
    "vertical-align:top}"
    ".entries thead th{background:#e9eef5}.entries .text{white-space:pre-line}"
    ".entries .vcard{font-weight:400;margin-left:.75rem}"
    "nav.pages{display:flex;flex-wrap:wrap;gap:1rem;align-items:center;margin:.5rem 0}"
    "@media (max-width:600px){"
    ".entries thead{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)}"
    ".entries,.entries tbody,.entries tr,.entries th,.entries td{display:block;width:100%}"
    ".entries tr{border:1px solid #9a9a9a;border-radius:6px;margin:0 0 1rem;padding:.5rem .75rem}"
    ".entries th,.entries td{border:0;padding:.15rem 0}"
    ".entries td::before{content:attr(data-label) \": \";font-weight:600}"
    ".entries td:empty{display:none}}";

// Ends the messages about trouble that a visitor cannot mend. "mailto:" and the address are joined
// first and escaped together as one attribute.
void WebmasterLine(Page& page) {
  page << "<p>Please tell the <a href=" << QuotedAttribute("mailto:" + page.settings.webmasterEmail)
       << ">webmaster</a>.</p>\n";
}

// The fields of the result table after the name, in layout order (the
// classic table's row breaks are left out: a modern row is one line).
template <typename Visit>
void ForEachTableField(const Settings& s, Visit visit) {
  // Slot 0 is the name column, which TableStart and Row write themselves, so the walk starts at 1.
  // The settings count fields from 1 and a 0 ends the list: with 1, 4, 2, 0 the visitor gets 3 and
  // then 1. The bound ends a list that fills every slot and has no 0.
  for (int i = 1; i < kMaxFields && s.tableFields[static_cast<size_t>(i)] != 0; ++i) {
    visit(s.tableFields[static_cast<size_t>(i)] - 1);
  }
}

// TableStart, Row and TableEnd all ask this, so with no fields chosen none of them writes
// anything. If one of them stopped asking, rows or end tags would appear without a table.
bool HasTable(const Settings& s) { return s.tableFields[0] != 0; }

}  // namespace

// The view points at a constant of the program, so it stays valid for the whole run.
std::string_view Stylesheet() { return kStylesheet; }

// Leaves <body> and <main> open for what the page functions write; PageEnd closes them.
void PageOpening(TextSink& out, const Settings& s) {
  out << "<!DOCTYPE html>\n<html lang=\"" << s.options.language
      << "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
      << EscapeHtml(s.siteName) << "</title>\n";
  // The owner's stylesheet replaces the built-in one entirely. The two are not sent together, so
  // an owner's sheet has to cover the narrow layout as well.
  if (s.options.stylesheet.empty()) {
    out << "<style>" << kStylesheet << "</style>\n";
  } else {
    out << "<link rel=\"stylesheet\" href=\"" << s.options.stylesheet << "\">\n";
  }
  out << "</head>\n<body>\n<header>\n<h1>" << EscapeHtml(s.siteName)
      << "</h1>\n<a href=" << QuotedAttribute(s.mainPageUrl)
      << ">Back to the main page</a>\n</header>\n<main>\n";
}

// Must come once and last, after the page's tables and forms are closed. SiteKeyFailed calls it
// itself, so nothing may follow that message.
void PageEnd(Page& page) { page << "</main>\n</body>\n</html>\n"; }

void NoInput(Page& page) {
  page << "<h2>Nothing was asked</h2>\n<p>Please search for something, or use a form of the "
          "main page.</p>\n";
  SearchForm(page);
}

void MethodNotSupported(Page& page) {
  page << "<h2>This kind of request is not supported</h2>\n<p>Please use the forms of the "
          "directory.</p>\n";
  SearchForm(page);
}

// A notice paragraph with no heading or form, so it can stand above whatever page the request
// leads to. ItemCut has the same shape.
void TooManyItems(TextSink& out) {
  out << "<p class=\"notice\">The request has too many items: at most " << kMaxFormItems
      << " are taken.</p>\n";
}

void ItemCut(TextSink& out, std::string_view cutText, bool secret, int limit) {
  // A secret text is shown as stars, one for each byte: "abcd" gives "****", and a letter that
  // takes two bytes in UTF-8 gives two stars. Any other text is quoted back escaped.
  out << "<p class=\"notice\">A text was longer than " << limit << " characters and was cut to \""
      << (secret ? std::string(cutText.size(), '*') : EscapeHtml(cutText)) << "\".</p>\n";
}

void RequestTooLarge(Page& page) {
  page << "<h2>The request is too large</h2>\n<p>Nothing of it was done.</p>\n";
}

void FileMessage(Page& page, int code) {
  // A case that returns leaves out the line about the webmaster; a case that breaks gets it. A
  // code that matches no case prints that line alone.
  switch (code) {
    // Inside this function its own name hides the enum of the same name, but a name before "::" is
    // looked up among types and namespaces only, so these labels still find the enum. `code` is a
    // plain int, hence the casts.
    case static_cast<int>(FileMessage::Created):
      page << "<h2>The directory is ready</h2>\n<p>It was just set up and has no entries yet. "
              "Nothing of your request was done: please send it once more.</p>\n";
      return;
    case static_cast<int>(FileMessage::CannotOpen):
      page << "<h2>The directory cannot be opened</h2>\n<p>Nothing was done.</p>\n";
      break;
    case static_cast<int>(FileMessage::Damaged):
      page << "<h2>The directory's file is damaged</h2>\n<p>Nothing was done.</p>\n";
      break;
    case static_cast<int>(FileMessage::CounterReset):
      page << "<p class=\"notice\">The directory's entry counter was set back to zero.</p>\n";
      return;
    default:
      break;
  }
  WebmasterLine(page);
}

// Only for a write that is known to have left the file as it was, because the text promises that
// nothing was changed. Where that is not known, WriteUncertain is the one to use.
void WriteFailed(Page& page) {
  page << "<h2>Your entry could not be saved</h2>\n<p>The directory's file could not be "
          "written. Nothing was changed.</p>\n";
  WebmasterLine(page);
}

// Asks the visitor to look first, because sending a new entry again could store it twice, the
// second time with a number after its name.
void WriteUncertain(Page& page, bool deleting) {
  page << "<h2>Your " << (deleting ? "delete" : "entry")
       << " may or may not have been saved</h2>\n<p>The directory's file could not be written, "
          "and it may hold your "
       << (deleting ? "deletion" : "entry")
       << " all the same. Please look the entry up before you try again.</p>\n";
  WebmasterLine(page);
}

// The heading is written as markup and the reason is escaped, so text that comes from the settings
// or the request belongs in the reason.
void SettingsRefused(Page& page, std::string_view heading, std::string_view reason) {
  page << "<h2>" << heading << "</h2>\n<p>" << EscapeHtml(reason) << "</p>\n";
  WebmasterLine(page);
}

// Puts three forms below the message: open by name, delete, and search. The visitor can correct
// the spelling without going back.
void NotFound(Page& page) {
  page << "<h2>No entry was found</h2>\n<p>Please check the spelling and try again.</p>\n";
  NameForms(page);
  SearchForm(page);
}

void DirectoryEmpty(Page& page) {
  page << "<h2>The directory is empty</h2>\n<p>No one has added an entry yet.</p>\n";
  SearchForm(page);
}

void EntryAdded(Page& page) { page << "<h2>Your entry was added</h2>\n"; }

void EntryPending(Page& page) {
  page << "<h2>Thank you: your entry was received</h2>\n<p>It will appear once the directory's "
          "owner has approved it.</p>\n";
}

void GuardRefused(Page& page) {
  page << "<h2>Please check your entry and send it again.</h2>\n<p>The form could not be taken "
          "as it came: nothing was saved. It is filled in below with what you sent; please look "
          "it over and send it once more.</p>\n";
}

// Offers no form, unlike RateLimited, since the message itself says that the forms cannot be used.
void SiteKeyFailed(Page& page) {
  page << "<h2>The directory's forms cannot be used now</h2>\n<p>Its key file cannot be read. "
          "Nothing was changed.</p>\n";
  WebmasterLine(page);
  PageEnd(page);
}

void RateLimited(Page& page, long retryAfter) {
  // Rounds the seconds up to whole minutes, so nobody is told to come back too early: 60 gives 119
  // / 60 = 1, and 61 gives 120 / 60 = 2.
  const long minutes = (retryAfter + 59) / 60;
  page << "<h2>Too many changes from your network</h2>\n<p>The directory takes no more entries, "
          "changes, deletions or messages from your network for now. Nothing was saved. Please "
          "come back in "
       << std::to_string(minutes) << (minutes == 1 ? " minute" : " minutes") << ".</p>\n";
  SearchForm(page);
}

void ContactSent(Page& page, std::string_view name) {
  page << "<h2>Your message to " << EscapeHtml(name) << " has been sent</h2>\n";
}

// An empty refusal stands for having no reason to quote. The full stop is added here, so a refusal
// should come without one.
void ContactNotSent(Page& page, std::string_view refusal) {
  page << "<h2>Your message could not be sent</h2>\n<p>"
       << (refusal.empty()
               ? std::string("The mail program did not take it: please try again later.")
               : "The reason: " + EscapeHtml(refusal) + ".")
       << "</p>\n";
}

// Leaves the table open: the caller adds the rows with Row and then calls NamesakesEnd.
// `submittedName` is the name as it was sent, without the number that was added to it.
void EntryAddedBesideNamesakes(Page& page, std::string_view submittedName, bool several) {
  page << "<h2>Your entry was added</h2>\n<p>"
       << (several ? "Other entries were named" : "An entry was named") << " \""
       << EscapeHtml(submittedName)
       << "\" already, so your entry got a number after its name. The entries of that name "
          "that you may see are listed here.</p>\n";
  TableStart(page);
}

void NamesakesEnd(Page& page) { TableEnd(page); }

void ChangeNotFound(Page& page, std::string_view name) {
  page << "<h2>\"" << EscapeHtml(name)
       << "\" was not found</h2>\n<p>No entry has this name. You can add it as a new entry.</p>\n";
}

void EntryChanged(Page& page, std::string_view name) {
  page << "<h2>\"" << EscapeHtml(name) << "\" was changed</h2>\n";
}

// The button quoted here is the one EntryForm draws for EntryFormUse::Undo, so the two wordings
// have to change together. The caller has to show that form after this message.
void EntryDeleted(Page& page) {
  page << "<h2>The entry was deleted</h2>\n<p>It is shown below once more. To undo the delete, "
          "press \"Add this entry back\": the entry is added again as it was.</p>\n";
}

void ProfileHeading(Page& page) { page << "<h2>The entry you asked for</h2>\n"; }

void OneResultHeading(Page& page) { page << "<h2>One entry matches your search</h2>\n"; }

// Leaves the table open for the rows; one of the two ResultsEnd functions must close it. The list
// heading comes from the settings and is escaped, while the other is a fixed text.
void ResultsStart(Page& page, bool listAll) {
  page << "<h2>" << (listAll ? EscapeHtml(page.settings.listHeading) : "Entries found")
       << "</h2>\n";
  TableStart(page);
}

void ResultsEnd(Page& page, int count) {
  // The table must be closed before the count is written. A browser moves a paragraph found inside
  // an open table to the place in front of it.
  TableEnd(page);
  page << "<p>" << count << " entries were found.</p>\n";
  NameForms(page);
  SearchForm(page);
}

namespace {

// A way to page `number` of the results: a link that sends the request's
// items again, or a small form when they hold a password.
void PageLink(Page& page, const ResultsWindow& window, int number, std::string_view text) {
  const Settings& s = page.settings;
  const std::string numberText = std::to_string(number);
  // In this shape the items travel as hidden inputs, so a password among them stays out of the
  // address, the browser's history and the server's usual request log.
  if (window.post) {
    std::string form =
        "<form method=\"POST\" action=" + QuotedAttribute(s.scriptUrl) + " class=\"inline\">";
    for (const auto& [name, value] : window.items) {
      form += "<input type=\"hidden\" name=" + QuotedAttribute(name) +
              " value=" + QuotedAttribute(value) + ">";
    }
    form += "<input type=\"hidden\" name=" + QuotedAttribute(window.pageItem) + " value=\"" +
            numberText + "\"><button type=\"submit\">" + std::string(text) + "</button></form>\n";
    page << form;
    return;
  }
  // Every item ends with "&", so the page item can follow without a special case: one item a=b and
  // page 3 give "?a=b&", then the page item's name and "=3". With no items it comes straight after
  // the "?". Names and values are encoded one by one, and the finished address is escaped as an
  // attribute below.
  std::string query = s.scriptUrl + "?";
  for (const auto& [name, value] : window.items) {
    query += EncodeQueryValue(name) + "=" + EncodeQueryValue(value) + "&";
  }
  query += std::string(window.pageItem) + "=" + numberText;
  page << "<a href=" << QuotedAttribute(query) << ">" << text << "</a>\n";
}

void PageLinks(Page& page, const ResultsWindow& window) {
  page << "<nav class=\"pages\" aria-label=\"Pages of results\">\n";
  // The number is held to the last page: 9 of 4 pages links back to min(8, 4) = 4 and reads "Page
  // 4 of 4", with no next link because 9 < 4 is false. Page 1 has no previous link.
  if (window.number > 1) {
    PageLink(page, window, std::min(window.number - 1, window.pages), "Previous page");
  }
  page << "<span>Page " << std::min(window.number, window.pages) << " of " << window.pages
       << "</span>\n";
  if (window.number < window.pages) PageLink(page, window, window.number + 1, "Next page");
  page << "</nav>\n";
}

}  // namespace

void ResultsEnd(Page& page, const ResultsWindow& window) {
  TableEnd(page);
  // `first` counts from 0 and the visitor from 1: first 20 with 10 shown reads "Entries 21 to 30".
  // The end needs no extra 1, since 20 + 10 is already the number of the last entry shown.
  page << "<p>Entries " << window.first + 1 << " to " << window.first + window.shown << " of "
       << window.total << ".</p>\n";
  PageLinks(page, window);
  NameForms(page);
  SearchForm(page);
}

// Closes no table, so it must be called without ResultsStart before it. It writes its own links
// because PageLinks would hold the number to the last page, while this message names the page that
// was asked for.
void PastTheResults(Page& page, const ResultsWindow& window) {
  page << "<h2>No such page of results</h2>\n<p>There are " << window.total << " results on "
       << window.pages << " pages; page " << window.number << " is past their end.</p>\n";
  page << "<nav class=\"pages\" aria-label=\"Pages of results\">\n";
  PageLink(page, window, window.pages, "Last page");
  PageLink(page, window, 1, "First page");
  page << "</nav>\n";
  NameForms(page);
  SearchForm(page);
}

void TableStart(Page& page) {
  const Settings& s = page.settings;
  if (!HasTable(s)) return;
  // The settings count fields from 1, hence the minus one. HasTable has already ruled out 0, so
  // the index cannot become negative here.
  page << "<table class=\"entries\">\n<thead><tr><th scope=\"col\">"
       << EscapeHtml(s.fieldNames[static_cast<size_t>(s.tableFields[0] - 1)]) << "</th>";
  // Row walks the fields with the same helper, and that is what keeps each cell under its heading.
  ForEachTableField(s, [&](int field) {
    page << "<th scope=\"col\">" << EscapeHtml(s.fieldNames[static_cast<size_t>(field)]) << "</th>";
  });
  page << "</tr></thead>\n<tbody>\n";
}

void TableEnd(Page& page) {
  if (HasTable(page.settings)) page << "</tbody>\n</table>\n";
}

void Row(Page& page, std::string_view line, RequestMode mode) {
  const Settings& s = page.settings;
  if (!HasTable(s)) return;
  // This text is both the heading of the row and the keyword its links send, so the first table
  // field has to be the one that names the entry.
  const std::string name(FieldOf(line, page.layout, s.tableFields[0] - 1));
  std::string row =
      "<tr class=\"h-card\" itemscope itemtype=\"https://schema.org/Person\"><th scope=\"row\">";
  // When this is true, EntryActionLink writes the search password into each form of the row. Rows
  // shown in any other mode therefore get plain links, which do not hold it.
  const bool postForms = s.Has(SearchPasswordSet) && mode == RequestMode::Search;
  // The profile link (or form), or another action for the entry.
  auto open = [&](std::string_view act, std::string_view text, std::string_view itemClass) {
    row += EntryActionLink(s, name, act, text, itemClass, postForms);
  };
  // The name is escaped here because EntryActionLink takes its text as finished markup.
  const std::string shownName = "<span itemprop=\"name\">" + EscapeHtml(name) + "</span>";
  // The class begins with a blank because in a POST form it is appended to "link", giving "link
  // p-name".
  open("profile", shownName, " p-name");
  if (s.options.vcard) {
    row += " ";
    // The hidden words tell the links apart for a screen reader; without them each row would offer
    // the same "vCard".
    open("vcard", "vCard<span class=\"visually-hidden\"> of " + EscapeHtml(name) + "</span>",
         " vcard");
  }
  row += "</th>";
  ForEachTableField(s, [&](int field) {
    const std::string& fieldName = s.fieldNames[static_cast<size_t>(field)];
    const std::string value(FieldOf(line, page.layout, field));
    // The tag is left open on purpose: every branch below writes its own ">", as a plain field
    // first adds a class. A new branch has to do the same.
    row += "<td data-label=" + QuotedAttribute(fieldName);
    if (AddressHidden(s, field)) {
      // Neither the address nor its markup: under contact a way to write.
      row += ">";
      // An entry without an address gets an empty cell, as there is nobody to write to. With any
      // other setting that hides the address the cell stays empty too.
      if (!value.empty() && s.options.emailDisplay == EmailDisplay::Contact) {
        open("contact",
             "Send a message<span class=\"visually-hidden\"> to " + EscapeHtml(name) + "</span>",
             "");
      }
      row += "</td>";
      // Leaves only this call of the lambda; the walk goes on with the next field.
      return;
    }
    // The kind follows from the field's name in the settings, so renaming a field can change how
    // its cells are drawn.
    switch (KindOfFieldName(fieldName)) {
      case FieldKind::Mail:
        row += ">";
        // Without a value nothing is put between the tags. The cell is then truly empty, and the
        // stylesheet's td:empty rule drops it from the card on a narrow screen, label included.
        if (!value.empty()) {
          row +=
              "<a class=\"u-email\" itemprop=\"email\" href=" + QuotedAttribute("mailto:" + value) +
              ">" + EscapeHtml(value) + "</a>";
        }
        break;
      case FieldKind::Web:
        row += ">";
        if (!value.empty()) {
          // The same text serves as target and as visible words, so what the visitor reads is
          // where the link leads.
          const std::string link = WebAddressLink(value);
          row += "<a class=\"u-url\" itemprop=\"url\" href=" + QuotedAttribute(link) + ">" +
                 EscapeHtml(link) + "</a>";
        }
        break;
      case FieldKind::TimeStamp:
        row += ">" + EscapeHtml(value);
        break;
      case FieldKind::Plain:
        // Decoding gives real line ends, which the browser keeps because the "text" class sets
        // white-space to pre-line. Escaping comes last, so it covers whatever the decoding brings
        // out.
        row += " class=\"text p-note\">" + EscapeHtml(DecodeLineBreaks(value));
        break;
    }
    row += "</td>";
  });
  row += "</tr>\n";
  page << row;
}

}  // namespace webdir::modern
