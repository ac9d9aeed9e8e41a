#ifndef QUORVEX_PLATFORM_TESTING_IN_MEMORY_FILE_SYSTEM_H_
#define QUORVEX_PLATFORM_TESTING_IN_MEMORY_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quorvex {

// Files as names with contents, for tests of code above the file services.
class InMemoryFileSystem : public FileSystem {
 public:
  void AddFile(const std::string& name, const std::string& contents = "") { files_[name] = {contents, nextInode_++}; }
  void AddDirectory(const std::string& name) { directories_.insert(name); }
  // Makes `alias` a second name of the file `name`, as a hard link does.
  void AddLink(const std::string& alias, const std::string& name) { files_[alias] = files_.at(name); }
  bool HasFile(const std::string& name) const { return files_.count(name) != 0; }
  const std::string& ContentsOf(const std::string& name) const { return files_.at(name).contents; }

  bool PathExists(const std::string& name) override { return HasFile(name) || directories_.count(name) != 0; }
  void RemoveFile(const std::string& name) override {
    files_.erase(name);
    removed.push_back(name);
  }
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
  bool CreateNewFile(const std::string& name, std::string_view contents, FileError& error) override {
    if (!writable) return Fail(error, kFileErrorNoSpace, "No space left on device");
    if (PathExists(name) || devices_.count(name) != 0) return Fail(error, kFileErrorExists, "File exists");
    AddFile(name, std::string(contents));
    created.push_back(name);
    return true;
  }
  bool ReadWholeFile(const std::string& name, std::string& contents, FileError& error) override {
    if (!HasFile(name)) return Fail(error, kFileErrorNoEntry, "No such file or directory");
    contents = ContentsOf(name);
    return true;
  }
  PathKind KindOf(const std::string& name) override {
    if (devices_.count(name) != 0) return PathKind::kOther;
    if (directories_.count(name) != 0) return PathKind::kDirectory;
    return HasFile(name) ? PathKind::kRegularFile : PathKind::kMissing;
  }
  std::string FollowLinks(const std::string& name) override { return name; }
  bool MayWrite(const std::string& name, FileError& error) override {
    if (readOnly.count(name) != 0) return Fail(error, kFileErrorAccess, "Permission denied");
    return true;
  }
  void CopyPermissions(const std::string& from, const std::string& to) override {
    permissionsCopied.push_back(from + " -> " + to);
  }
  bool SyncFile(const std::string& name, FileError& error) override {
    if (!HasFile(name)) return Fail(error, kFileErrorNoEntry, "No such file or directory");
    synced.push_back(name);
    if (onSync) onSync();
    return true;
  }
  bool MoveReplacing(const std::string& from, const std::string& to, FileError& error) override {
    if (failReplacing || !HasFile(from)) return Fail(error, kFileErrorIo, "Input/output error");
    files_[to] = files_.at(from);
    files_.erase(from);
    replaced.push_back(from + " -> " + to);
    return true;
  }

  // A device or a pipe: written as it is, never a file.
  void AddDevice(const std::string& name) { devices_.insert(name); }

  bool writable = true;
  bool failReplacing = false;
  std::function<void()> onSync;  // called while a file is made durable
  std::set<std::string> readOnly;
  std::vector<std::string> removed;
  std::vector<std::string> created;
  std::vector<std::string> synced;
  std::vector<std::string> replaced;
  std::vector<std::string> permissionsCopied;

 private:
  static bool Fail(FileError& error, int code, const char* message) {
    error = FileError{code, message};
    return false;
  }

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
