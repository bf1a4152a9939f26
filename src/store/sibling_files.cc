/*
 * Derives dot-prefixed paths from the record file's path and hands the work on them to one
 * FileSystem, kept by reference, which must outlive the SiblingFiles object. Callers name a
 * sibling by its suffix, and PathOf builds the path afresh for each operation. SiblingsInUse turns
 * the options into the suffix list that AnyForeign and RemoveForeign can walk.
 */
#include "store/sibling_files.h"

#include <cerrno>
#include <cstring>

namespace webdir {

SiblingFiles::SiblingFiles(const std::string& recordPath, FileSystem& files) : files_(files) {
  const size_t slash = recordPath.rfind('/');
  // The slash stays with the folder, so PathOf can simply join the parts: "data/list.txt" with
  // ".note" gives "data/.list.txt.note". Without a slash the folder is empty and the path stays
  // relative.
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  folder_ = recordPath.substr(0, nameStart);
  name_ = recordPath.substr(nameStart);
}

std::string SiblingFiles::PathOf(std::string_view suffix) const {
  return folder_ + "." + name_ + std::string(suffix);
}

Status SiblingFiles::Read(std::string_view suffix, std::string* text, bool* foreign) const {
  Status read = files_.ReadNote(PathOf(suffix), text);
  const bool notRegular = IsNotARegularFile(read);
  // Set on every call, to false as well, so a caller's old value never survives.
  if (foreign != nullptr) *foreign = notRegular;
  if (notRegular) {
    text->clear();
    return {};
  }
  return read;
}

Status SiblingFiles::Write(std::string_view suffix, std::string_view text) const {
  return files_.WriteNote(PathOf(suffix), text);
}

Status SiblingFiles::Create(std::string_view suffix, std::unique_ptr<File>* file) const {
  return files_.CreateTruncated(PathOf(suffix), 0600, file);
}

Status SiblingFiles::Remove(std::string_view suffix) const { return files_.Remove(PathOf(suffix)); }

Status SiblingFiles::Replace(std::string_view suffix, std::string_view next,
                             std::string_view text) const {
  std::unique_ptr<File> file;
  Status status = Create(next, &file);
  // Each step runs only if those before it succeeded, so `status` keeps the first failure and
  // unsynced bytes are never renamed into place.
  if (status.ok()) status = file->WriteAt(0, text);
  if (status.ok()) status = file->Sync();
  file.reset();
  if (status.ok()) status = files_.Rename(PathOf(next), PathOf(suffix));
  if (!status.ok()) {
    (void)Remove(next);  // what is left of the new bytes is never used
    return status;
  }
  // The rename stands once the folder is synced; a folder that cannot be
  // synced leaves it standing in memory, as a compaction does.
  (void)files_.SyncFolderOf(PathOf(suffix));
  return {};
}

SiblingsInUse::SiblingsInUse(const Options& options) {
  // The array has one slot per entry of kSiblingSuffixes; with every option on, all six are
  // filled.
  suffixes_[count_++] = kJournalSuffix;
  suffixes_[count_++] = kNoteSuffix;
  if (options.moderation) {
    suffixes_[count_++] = kPendingSuffix;
    suffixes_[count_++] = kPendingNextSuffix;
  }
  if (options.spamGuard) suffixes_[count_++] = kKeySuffix;
  if (options.rateLimitCount > 0) suffixes_[count_++] = kRateSuffix;
}

bool SiblingFiles::AnyForeign(std::span<const std::string_view> suffixes) const {
  for (std::string_view suffix : suffixes) {
    if (files_.NonRegularAt(PathOf(suffix))) return true;
  }
  return false;
}

std::string SiblingFiles::RemoveForeign(std::span<const std::string_view> suffixes) const {
  std::string done;
  for (std::string_view suffix : suffixes) {
    const std::string path = PathOf(suffix);
    if (!files_.NonRegularAt(path)) continue;
    const Status removed = Remove(suffix);
    // NotFound means the thing vanished after the check above, which counts as removed.
    if (removed.ok() || removed.kind() == Status::Kind::NotFound) {
      done += "something that is no regular file at " + path + " was removed; ";
    } else {
      done += "something that is no regular file at " + path + " could not be removed (" +
              std::strerror(removed.error()) + ") and is not used; ";
    }
  }
  return done;
}

}  // namespace webdir
