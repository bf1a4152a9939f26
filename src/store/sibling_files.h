// The small files the program keeps beside the record file, each
// ".NAME<suffix>" in the record file's folder: the journal of a change, the
// note of the expiry pass, the site key and the rate table, and any other
// such file to come (add its
// suffix to kSiblingSuffixes). This is their one door, as RecordFile is the
// record file's.
//
// Every read and write goes through FileSystem::ReadNote and WriteNote,
// which open the path without waiting and without following a link, and
// use it only when it is a regular file. Anything else standing at such a
// path (a FIFO, a socket, a device, a link, a folder) is none of the
// program's files: it reads as no file and is never written through.
// RemoveForeign takes it away (a folder excepted); callers hold the record
// file's exclusive lock for it (RecordFile::Open takes that lock when it
// finds such a thing), so that no run removes a sibling that another run
// is making.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "config/options.h"
#include "core/status.h"
#include "store/file.h"

namespace webdir {

// The journal of a change to one line, kept until the new bytes are synced.
inline constexpr std::string_view kJournalSuffix = ".journal";
// The note of the last full expiry pass.
inline constexpr std::string_view kNoteSuffix = ".note";
// The entries that wait for the owner's approval (store/pending_entries.h).
inline constexpr std::string_view kPendingSuffix = ".pending";
// What Replace writes before it renames it over the sibling.
inline constexpr std::string_view kPendingNextSuffix = ".pending.new";
// The site key that signs the forms' tokens (store/form_token.h).
inline constexpr std::string_view kKeySuffix = ".key";
// The write counts of the rate limit (store/rate_table.h).
inline constexpr std::string_view kRateSuffix = ".rate";
// Every sibling that an opening of the record file looks at.
inline constexpr std::array<std::string_view, 6> kSiblingSuffixes = {
    kJournalSuffix, kNoteSuffix, kPendingSuffix, kPendingNextSuffix, kKeySuffix, kRateSuffix};

// The siblings a run under `options` may open: the journal and the note
// always, the others only where an option uses them, so that a site
// without options looks at no more paths than it ever did. A sibling left
// out is still opened only as a regular file when it is used.
class SiblingsInUse {
 public:
  explicit SiblingsInUse(const Options& options);
  std::span<const std::string_view> Suffixes() const { return {suffixes_.data(), count_}; }

 private:
  std::array<std::string_view, kSiblingSuffixes.size()> suffixes_{};
  size_t count_ = 0;
};

class SiblingFiles {
 public:
  SiblingFiles(const std::string& recordPath, FileSystem& files);

  // ".NAME<suffix>" in the record file's folder.
  std::string PathOf(std::string_view suffix) const;

  // The sibling's bytes: "" when nothing is there, and when what is there
  // is no regular file (then `*foreign` is set, when given). Fails only
  // when a regular file there cannot be read.
  Status Read(std::string_view suffix, std::string* text, bool* foreign = nullptr) const;
  // Makes `text` the sibling's whole content, without a sync; fails,
  // touching nothing, when something other than a regular file is there.
  Status Write(std::string_view suffix, std::string_view text) const;
  // Creates the sibling anew for reading and writing (mode 0600), whatever
  // stood at its path removed first, never followed.
  Status Create(std::string_view suffix, std::unique_ptr<File>* file) const;
  // Removes whatever is at the sibling's path.
  Status Remove(std::string_view suffix) const;
  // Makes `text` the sibling's whole content durably: written to the
  // sibling `next` (mode 0600), synced, renamed over the sibling and the
  // folder synced, so the sibling is at every moment its old bytes or the
  // new ones. On failure `next` is removed and the sibling is as it was.
  Status Replace(std::string_view suffix, std::string_view next, std::string_view text) const;

  // Whether any sibling of `suffixes` is no regular file, looked at
  // without opening it.
  bool AnyForeign(std::span<const std::string_view> suffixes = kSiblingSuffixes) const;
  // Removes every sibling of `suffixes` that is no regular file,
  // when the folder allows. For the webmaster, one piece of text per path
  // ending in "; ": what was removed, or what could not be and is not
  // used; empty when nothing was there.
  std::string RemoveForeign(std::span<const std::string_view> suffixes = kSiblingSuffixes) const;

 private:
  std::string folder_;  // the record file's folder with its slash, or ""
  std::string name_;    // the record file's name
  FileSystem& files_;
};

}  // namespace webdir
