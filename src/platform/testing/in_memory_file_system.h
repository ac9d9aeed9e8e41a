/*
 * Stands in for the file services in tests. Files are names mapped to contents and an inode
 * number, while directories and devices are plain name sets. Public fields work in two ways: tests
 * set some before the call to make failures happen (a full disk, refused replaces, unsupported
 * exchanges or links, folders another run holds). The code under test then leaves its calls in
 * logs for the test to read afterwards, in order. No member takes a lock.
 */
#ifndef QUORVEX_PLATFORM_TESTING_IN_MEMORY_FILE_SYSTEM_H_
#define QUORVEX_PLATFORM_TESTING_IN_MEMORY_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/testing/failure.h"

namespace quorvex {

// Files as names with contents, for tests of code above the file services.
class InMemoryFileSystem : public FileSystem {
 public:
  // Each AddFile or CreateNewFile gets a fresh inode from a counter starting at 1, and re-adding a
  // name gives it a new one.
  void AddFile(const std::string& name, const std::string& contents = "") { files_[name] = {contents, nextInode_++}; }
  void AddDirectory(const std::string& name) { directories_.insert(name); }
  // Makes `alias` a second name of the file `name`, as a hard link does.
  void AddLink(const std::string& alias, const std::string& name) { files_[alias] = files_.at(name); }
  bool HasFile(const std::string& name) const { return files_.count(name) != 0; }
  const std::string& ContentsOf(const std::string& name) const { return files_.at(name).contents; }
  // The result is sorted, as std::set orders it, and holds regular files only, not directories or
  // devices.
  std::set<std::string> FileNames() const {
    std::set<std::string> names;
    for (const auto& [name, entry] : files_) names.insert(name);
    return names;
  }

  // A device is neither a file nor a directory here, so a name that is only a device is not an
  // existing path. CreateNewFile and KindOf check devices on their own.
  bool PathExists(const std::string& name) override { return HasFile(name) || directories_.count(name) != 0; }
  // The name is logged even when no file had it, so tests see every removal asked for.
  void RemoveFile(const std::string& name) override {
    files_.erase(name);
    removed.push_back(name);
  }
  // Nothing changes when the source is missing or the target already exists as a file or
  // directory. The moved entry keeps its inode.
  bool MoveFileNoReplace(const std::string& from, const std::string& to) override {
    if (!HasFile(from) || PathExists(to)) return false;
    files_[to] = files_.at(from);
    files_.erase(from);
    return true;
  }
  std::optional<FileIdentity> Identify(const std::string& name) override {
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    FileIdentity identity;
    identity.inode = it->second.inode;
    identity.size = it->second.contents.size();
    return identity;
  }
  // The checks run in order. An unwritable store fails as a full disk before existence is looked
  // at, and a file, directory or device at the name gives kErrorExists. Only successful creations
  // are logged.
  Status CreateNewFile(const std::string& name, std::string_view contents) override {
    if (!writable) return FailureOf(kErrorNoSpace, name);
    if (PathExists(name) || devices_.count(name) != 0) return FailureOf(kErrorExists, name);
    AddFile(name, std::string(contents));
    created.push_back(name);
    return Status();
  }
  Status ReadWholeFile(const std::string& name, std::string* contents) override {
    if (!HasFile(name)) return FailureOf(kErrorNoEntry, name);
    *contents = ContentsOf(name);
    return Status();
  }
  // Devices are checked first, so a name that is also a file or directory still reads as kOther.
  PathKind KindOf(const std::string& name) override {
    if (devices_.count(name) != 0) return PathKind::kOther;
    if (directories_.count(name) != 0) return PathKind::kDirectory;
    return HasFile(name) ? PathKind::kRegularFile : PathKind::kMissing;
  }
  // There are no symbolic links here, so every name is its own target.
  std::string FollowLinks(const std::string& name) override { return name; }
  Status MayWrite(const std::string& name) override {
    if (readOnly.count(name) != 0) return FailureOf(kErrorAccess, name);
    return Status();
  }
  Status MayReplace(const std::string& name) override {
    if (othersFiles.count(name) != 0) return Status::Error(1, "Operation not permitted", name);
    return Status();
  }
  Status MayCreate(const std::string& name) override {
    if (linkLoops.count(name) != 0) return Status::Error(40, "Too many levels of symbolic links", name);
    return Status();
  }
  void CopyPermissions(const std::string& from, const std::string& to) override {
    permissionsCopied.push_back(from + " -> " + to);
  }
  // A missing file fails before anything is logged or onSync runs. Otherwise onSync runs after the
  // name is logged, letting a test act in the middle of a commit.
  Status SyncFile(const std::string& name) override {
    if (!HasFile(name)) return FailureOf(kErrorNoEntry, name);
    synced.push_back(name);
    if (onSync) onSync();
    return Status();
  }
  // Any one of failReplacing, a target in unreplaceable or a missing source fails with an I/O
  // error naming the target. Otherwise the target is overwritten and keeps the source's inode.
  Status MoveReplacing(const std::string& from, const std::string& to) override {
    if (failReplacing || unreplaceable.count(to) != 0 || !HasFile(from)) return FailureOf(kErrorIo, to);
    files_[to] = files_.at(from);
    files_.erase(from);
    replaced.push_back(from + " -> " + to);
    return Status();
  }
  // When exchanges is off the call fails with kErrorUnsupported, which callers can tell apart from
  // a failed exchange. Otherwise both names must exist, and the two entries swap, inodes included.
  Status ExchangeFiles(const std::string& a, const std::string& b) override {
    if (!exchanges) return Status::Error(kErrorUnsupported, "Operation not supported", b);
    if (failReplacing || unreplaceable.count(b) != 0 || !HasFile(a) || !HasFile(b)) return FailureOf(kErrorIo, b);
    std::swap(files_.at(a), files_.at(b));
    exchanged.push_back(a + " <-> " + b);
    return Status();
  }
  // The checks run in order: links off, alias taken, original missing. A missing original is
  // reported under the alias's name.
  Status LinkFile(const std::string& existing, const std::string& alias) override {
    if (!links) return Status::Error(kErrorUnsupported, "Operation not permitted", alias);
    if (PathExists(alias)) return FailureOf(kErrorExists, alias);
    if (!HasFile(existing)) return FailureOf(kErrorNoEntry, alias);
    files_[alias] = files_.at(existing);
    return Status();
  }
  Status LockFolder(const std::string& folder, const std::function<bool()>& giveUp,
                    std::unique_ptr<FolderLock>* lock) override {
    // Releasing a lock already held in *lock logs its unlock before anything else happens.
    lock->reset();
    // A folder another run holds: only giving up ends the wait.
    if (heldFolders.count(folder) != 0) {
      // whileLockWaits runs on each pass, so a test can change giveUp's answer from inside it. The
      // wait then ends as interrupted, and no lock is handed out.
      while (!giveUp || !giveUp()) {
        if (whileLockWaits) whileLockWaits();
      }
      return Status::Interrupted(folder);
    }
    *lock = std::make_unique<RecordedLock>(folder, locks);
    return Status();
  }

  // A device or a pipe: written as it is, never a file.
  void AddDevice(const std::string& name) { devices_.insert(name); }

  // When false, CreateNewFile fails as a full disk.
  bool writable = true;
  // Makes MoveReplacing and ExchangeFiles fail with an I/O error.
  bool failReplacing = false;
  std::set<std::string> unreplaceable;  // renames and exchanges onto these fail
  bool exchanges = true;                // ExchangeFiles works, as on Linux
  bool links = true;                    // LinkFile works
  std::set<std::string> heldFolders;    // locked by another run
  std::function<void()> whileLockWaits;  // called while a commit waits for one of those
  std::vector<std::string> locks;       // "lock: folder" and "unlock: folder", in order
  // Holds "a <-> b" for each successful exchange.
  std::vector<std::string> exchanged;
  std::function<void()> onSync;  // called while a file is made durable
  std::set<std::string> readOnly;
  std::set<std::string> othersFiles;  // another user's, in a sticky folder: writable, not replaceable
  std::set<std::string> linkLoops;    // names that are loops of symbolic links
  // These logs are appended by the calls that succeed, except removed, which takes every call.
  // replaced and permissionsCopied hold "from -> to".
  std::vector<std::string> removed;
  std::vector<std::string> created;
  std::vector<std::string> synced;
  std::vector<std::string> replaced;
  std::vector<std::string> permissionsCopied;

 private:
  // Holds a reference to the locks log, so it must not outlive the file system that made it.
  class RecordedLock final : public FolderLock {
   public:
    RecordedLock(std::string folder, std::vector<std::string>& log) : folder_(std::move(folder)), log_(log) {
      log_.push_back("lock: " + folder_);
    }
    ~RecordedLock() override { log_.push_back("unlock: " + folder_); }

   private:
    std::string folder_;
    std::vector<std::string>& log_;
  };

  // Copied by value on link, move and exchange, so the inode travels with the contents.
  struct Entry {
    std::string contents;
    uint64_t inode = 0;
  };
  std::map<std::string, Entry> files_;
  std::set<std::string> directories_;
  std::set<std::string> devices_;
  uint64_t nextInode_ = 1;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_TESTING_IN_MEMORY_FILE_SYSTEM_H_
