#ifndef QUORVEX_PLATFORM_FILE_SYSTEM_H_
#define QUORVEX_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace quorvex {

// What tells two names apart as files, and whether a file changed.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNanoseconds = 0;

  bool SameFileAs(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity&) const = default;
};

// What a name stands for when an output is about to be written there.
enum class PathKind { kMissing, kRegularFile, kDirectory, kOther };

// Held while one run puts its files in place in a folder; the lock goes
// with it.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// The file services the program uses. Names are 8-bit text as given by the user.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when the system knows the name; a directory counts.
  virtual bool PathExists(const std::string& name) = 0;
  // Deletes a file; the outcome is deliberately not reported.
  virtual void RemoveFile(const std::string& name) = 0;
  // Moves a file; fails, and changes nothing, when `to` exists.
  virtual bool MoveFileNoReplace(const std::string& from, const std::string& to) = 0;
  // Identity of the named file, following links; nullopt when it does not exist.
  virtual std::optional<FileIdentity> Identify(const std::string& name) = 0;

  // Creates `name` holding exactly `contents`. Never replaces a file and
  // never writes through a symbolic link: an existing name of any kind
  // fails with kErrorExists. Nothing is left behind on failure.
  virtual Status CreateNewFile(const std::string& name, std::string_view contents) = 0;
  // The whole contents of the file `name`, into `contents`.
  virtual Status ReadWholeFile(const std::string& name, std::string* contents) = 0;
  // What `name` is, following symbolic links.
  virtual PathKind KindOf(const std::string& name) = 0;
  // The name a chain of symbolic links ends at; `name` itself when it is no link.
  virtual std::string FollowLinks(const std::string& name) = 0;
  // Whether the user may write the existing file `name`, as the system's
  // permission check answers it, and why not.
  virtual Status MayWrite(const std::string& name) = 0;
  // Whether a rename may put another file in the place of the existing file
  // `name`, and why not: a folder the user may not write, or a sticky one
  // (a shared /tmp) where only the file's owner may replace it.
  virtual Status MayReplace(const std::string& name) = 0;
  // Whether a new file may be made under `name`, where nothing is yet, and
  // why not: a loop of symbolic links, say, which leads nowhere.
  virtual Status MayCreate(const std::string& name) = 0;
  // Gives `to` the permission bits of `from`, and its owner and group
  // where the user may set them; best effort.
  virtual void CopyPermissions(const std::string& from, const std::string& to) = 0;
  // Makes the data of the file `name` durable.
  virtual Status SyncFile(const std::string& name) = 0;
  // Renames `from` to `to`, replacing a file of that name in one step.
  virtual Status MoveReplacing(const std::string& from, const std::string& to) = 0;
  // Swaps the files `a` and `b` name, in one step. Fails with
  // kErrorUnsupported, changing nothing, where the system cannot.
  virtual Status ExchangeFiles(const std::string& a, const std::string& b) = 0;
  // Gives the file `existing` the further name `alias`, as a hard link does;
  // fails with kErrorExists when `alias` is taken.
  virtual Status LinkFile(const std::string& existing, const std::string& alias) = 0;
  // Waits for the lock that lets one run at a time put files in place in
  // `folder` and sets `*lock`, which holds it until it goes. `*lock` stays
  // empty where the folder cannot be locked. Fails with kErrorInterrupted,
  // holding nothing, once `giveUp` answers true while it waits.
  virtual Status LockFolder(const std::string& folder, const std::function<bool()>& giveUp,
                            std::unique_ptr<FolderLock>* lock) = 0;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_FILE_SYSTEM_H_
