/*
 * Replaces a settings file in two phases, so that a failure in the long one leaves the old file in
 * force. Prepare resolves the path, then writes, syncs and chowns two hidden files; Install makes
 * the change with two renames. Install takes its paths from the members Prepare fills, so Prepare
 * must have succeeded first. The flag prepared_ joins the two: while it is set, a failure or the
 * destructor removes the hidden files, and a finished Install clears it.
 */
#include "admin/settings_swap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

namespace webdir::admin {

// Device and inode together identify a file, so hard links and symbolic links to it count as the
// same. A path that stat cannot reach gives false, even when both strings are equal.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SettingsSwap::Prepare(const Site& site, std::string_view newText, std::ostream& err) {
  if (Status resolved = files_.ResolvePath(site.path, &real_); !resolved.ok()) {
    Complain(err) << "cannot find the settings file " << site.path << ": " << resolved.Describe()
                  << "\n";
    return false;
  }
  struct stat info {};
  if (::stat(real_.c_str(), &info) != 0) {
    Complain(err) << "cannot read the owner and mode of " << real_ << ": " << std::strerror(errno)
                  << "\n";
    return false;
  }
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100640
  // becomes 0640.
  mode_ = static_cast<unsigned>(info.st_mode) & 07777U;
  owner_ = {true, info.st_uid, info.st_gid};
  // For /srv/a.ini, nameStart is 5 and the hidden names begin with /srv/.a.ini. Staying in the
  // same folder matters because a rename cannot cross file systems.
  const size_t slash = real_.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string hidden = real_.substr(0, nameStart) + "." + real_.substr(nameStart);
  incoming_ = hidden + ".new";
  previousCopy_ = hidden + ".previous.new";
  previous_ = real_ + ".previous";
  // Set before the first write, so that RemovePrepared also takes away a file that was only half
  // written.
  prepared_ = true;

  Status written = WriteAfresh(incoming_, newText);
  if (written.ok()) written = WriteAfresh(previousCopy_, site.bytes);
  if (!written.ok()) {
    RemovePrepared();
    Complain(err) << "cannot write the new settings beside " << real_ << ": " << written.Describe()
                  << "; nothing was changed\n";
    return false;
  }
  // The web server's user reads the new settings as it read the old ones.
  for (const std::string* path : {&incoming_, &previousCopy_}) {
    if (::chown(path->c_str(), owner_.user, owner_.group) != 0) {
      // Saved at once, because the removals that follow may overwrite errno before the message is
      // built.
      const int error = errno;
      RemovePrepared();
      Complain(err) << "cannot give " << *path << " the owner of " << real_ << " (user "
                    << owner_.user << ", group " << owner_.group << "): " << std::strerror(error)
                    << "; nothing was changed: run migrate as a user who may, or with "
                    << "--no-install\n";
      return false;
    }
  }
  return true;
}

Status SettingsSwap::WriteAfresh(const std::string& path, std::string_view text) {
  std::unique_ptr<File> file;
  Status status = files_.CreateTruncated(path, mode_, &file);
  if (status.ok()) status = file->WriteAt(0, text);
  // Synced before Install renames it; otherwise a crash could leave the settings name on a file
  // whose text never reached the disk.
  if (status.ok()) status = file->Sync();
  return status;
}

Status SettingsSwap::Install() {
  Status status = files_.Rename(previousCopy_, previous_);
  // Runs only once the old text has its lasting name. If this rename fails, the previous file is
  // already the new copy, while the settings path still names the old text.
  if (status.ok()) status = files_.Rename(incoming_, real_);
  if (!status.ok()) {
    RemovePrepared();
    return status;
  }
  prepared_ = false;
  // Both renames are made; a folder that cannot be synced only leaves them
  // less durable.
  (void)files_.SyncFolderOf(real_);
  return {};
}

void SettingsSwap::RemovePrepared() {
  if (!prepared_) return;
  prepared_ = false;
  // What is missing was never written or was renamed already; what cannot
  // be removed is written afresh by the next migration.
  (void)files_.Remove(incoming_);
  (void)files_.Remove(previousCopy_);
}

}  // namespace webdir::admin
