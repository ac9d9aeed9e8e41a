/*
 * Serves as both the media file service and the general file service in tests, over one map of
 * names to shared nodes guarded by one mutex. What a run stages through the file calls is
 * therefore what the engine later opens and writes. Tests arm failures on a node (open, update, a
 * bad read offset) or for the whole store (a write byte budget, refused replaces) before the run.
 * Afterwards they read back contents, the openings log and the synced names. Symbolic links live
 * in their own map and are followed on lookup, while hard links are several names sharing one
 * node.
 */
#ifndef QUORVEX_PLATFORM_TESTING_IN_MEMORY_MEDIA_FILES_H_
#define QUORVEX_PLATFORM_TESTING_IN_MEMORY_MEDIA_FILES_H_

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media_file.h"
#include "platform/testing/failure.h"

namespace quorvex {

// Media files held in memory that fail on demand the ways real disks do: an
// unreadable file, a read error part-way, a short write, a full disk, a
// rename the system refuses. Safe to use from the engine's threads. The same
// files serve as the run's file services, so what a run stages the engine
// writes.
class InMemoryMediaFiles final : public MediaFileSystem, public FileSystem {
 public:
  // Any node already at the name is replaced with a fresh one and a new inode. Files already open
  // keep the old node through their shared pointer.
  void AddFile(const std::string& name, std::string contents) {
    std::lock_guard lock(mutex_);
    auto node = std::make_shared<Node>();
    node->contents = std::move(contents);
    node->inode = nextInode_++;
    nodes_[name] = node;
  }
  // A device such as /dev/null: anything written there is swallowed.
  void AddDevice(const std::string& name) {
    // The lock is taken again after AddFile returns, since AddFile locks the same mutex itself.
    AddFile(name, "");
    std::lock_guard lock(mutex_);
    nodes_[name]->kind = PathKind::kOther;
  }
  void AddDirectory(const std::string& name) {
    AddFile(name, "");
    std::lock_guard lock(mutex_);
    nodes_[name]->kind = PathKind::kDirectory;
  }
  // A link may point at another link; FollowLinks follows the chain to its end.
  void AddLink(const std::string& link, const std::string& target) {
    std::lock_guard lock(mutex_);
    links_[link] = target;
  }

  // Opening `name` for reading fails with an I/O error.
  void FailOpening(const std::string& name) { At(name).failOpen = true; }
  // Opening `name` for update fails with `code` (kErrorAccess for a file
  // the user may not write).
  void FailUpdating(const std::string& name, int code) { At(name).updateFailure = code; }
  // The byte at `offset` of `name` cannot be read: an I/O error.
  void FailReadingAt(const std::string& name, int64_t offset) { At(name).readErrorAt = offset; }
  // After `bytes` more bytes written, anywhere, writes fail with `code`
  // (kErrorNoSpace for a full disk, kErrorIo for a device error); the
  // write that crosses the line stores what fits, as a short write does.
  void FailWritesAfter(int64_t bytes, int code) {
    std::lock_guard lock(mutex_);
    // The budget counts bytes across every open file, and -1 means no limit.
    writeBudget_ = bytes;
    writeFailure_ = code;
  }
  // Makes Replace, MoveReplacing and ExchangeFiles fail with an I/O error.
  void FailReplacing() { failReplace_ = true; }
  // Called whenever a file open for writing is sought: muxers go back to
  // fill in sizes while they write their trailer.
  void OnWriterSeek(std::function<void()> hook) { onWriterSeek_ = std::move(hook); }

  bool HasFile(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return nodes_.count(name) != 0;
  }
  std::string ContentsOf(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return nodes_.at(name)->contents;
  }
  // A file opened for writing, with what the run said it would do with it.
  struct Opening {
    std::string name;
    Durability durability;
    // Lets tests compare Openings() with EXPECT_EQ.
    bool operator==(const Opening&) const = default;
  };
  // Every file opened for writing, in the order they were opened.
  std::vector<Opening> Openings() const {
    std::lock_guard lock(mutex_);
    return openings_;
  }
  // Every file made durable, in order.
  std::vector<std::string> Synced() const {
    std::lock_guard lock(mutex_);
    return synced_;
  }
  // Every name a file has, in order.
  std::vector<std::string> Names() const {
    // The names come back sorted, as the map orders them, not in order of creation.
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, node] : nodes_) names.push_back(name);
    return names;
  }

  // Links are followed first, then the checks run missing, directory, failOpen. The file shares
  // the node, so writes made through any other name show in its reads.
  Status OpenForReading(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    std::shared_ptr<Node> node = Find(name);
    if (node == nullptr) return FailureOf(kErrorNoEntry, name);
    if (node->kind == PathKind::kDirectory) return FailureOf(kErrorIsDirectory, name);
    if (node->failOpen) return FailureOf(kErrorIo, name);
    *file = std::make_unique<File>(*this, node, name, false);
    return Status();
  }

  Status OpenForUpdate(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    std::shared_ptr<Node> node = Find(name);
    if (node == nullptr) return FailureOf(kErrorNoEntry, name);
    if (node->kind == PathKind::kDirectory) return FailureOf(kErrorIsDirectory, name);
    // An armed update failure comes back with its own code, such as kErrorAccess.
    if (node->updateFailure != 0) return FailureOf(node->updateFailure, name);
    *file = std::make_unique<File>(*this, node, name, false);
    return Status();
  }

  Status OpenForWriting(const std::string& name, Durability durability, std::unique_ptr<MediaFile>* file) override {
    // Resolved before taking the lock, because FollowLinks locks the same mutex.
    const std::string target = FollowLinks(name);
    std::lock_guard lock(mutex_);
    // Logged before any check, so a failed attempt still appears in Openings.
    openings_.push_back(Opening{name, durability});
    auto it = nodes_.find(target);
    if (it != nodes_.end() && it->second->kind == PathKind::kDirectory) return FailureOf(kErrorIsDirectory, name);
    if (it == nodes_.end()) {
      // A new file needs its parent to exist as a directory, unless it has no slash or sits at the
      // root. "a" and "/a" need none, while "out/a" needs "out".
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos && slash > 0) {
        auto folder = nodes_.find(target.substr(0, slash));
        if (folder == nodes_.end() || folder->second->kind != PathKind::kDirectory)
          return FailureOf(kErrorNoEntry, name);
      }
      auto node = std::make_shared<Node>();
      node->inode = nextInode_++;
      it = nodes_.emplace(target, node).first;
    }
    // An existing node, device included, is emptied and written in place, keeping its inode and
    // its other names.
    it->second->contents.clear();
    *file = std::make_unique<File>(*this, it->second, name, true);
    return Status();
  }

  PathKind KindOf(const std::string& name) override {
    std::shared_ptr<Node> node = Find(name);
    return node == nullptr ? PathKind::kMissing : node->kind;
  }

  std::string FollowLinks(const std::string& name) override {
    std::lock_guard lock(mutex_);
    std::string current = name;
    // Goes from link to link until a name with no link entry. The result need not exist.
    for (auto it = links_.find(current); it != links_.end(); it = links_.find(current)) current = it->second;
    return current;
  }

  // Moves the node itself, so open files and other names of it keep working, and the target is
  // overwritten. A refused replace reports the target name.
  Status Replace(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(from);
    if (failReplace_ || it == nodes_.end())
      return Status::Error(failReplace_ ? kErrorIo : kErrorNoEntry, "rename refused", to);
    nodes_[to] = it->second;
    nodes_.erase(it);
    return Status();
  }

  void Remove(const std::string& name) override {
    std::lock_guard lock(mutex_);
    // Removes only this name. The node lives on while another name or an open file holds it.
    nodes_.erase(name);
  }

  bool PathExists(const std::string& name) override { return Find(name) != nullptr; }
  void RemoveFile(const std::string& name) override { Remove(name); }
  bool MoveFileNoReplace(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(from);
    if (it == nodes_.end() || nodes_.count(to) != 0) return false;
    nodes_[to] = it->second;
    nodes_.erase(it);
    return true;
  }
  Status CreateNewFile(const std::string& name, std::string_view contents) override {
    std::lock_guard lock(mutex_);
    // Unlike OpenForWriting, links are not followed, and a link at the name counts as taken.
    if (nodes_.count(name) != 0 || links_.count(name) != 0) return FailureOf(kErrorExists, name);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      auto folder = nodes_.find(name.substr(0, slash));
      if (folder == nodes_.end() || folder->second->kind != PathKind::kDirectory) return FailureOf(kErrorNoEntry, name);
    }
    auto node = std::make_shared<Node>();
    node->contents = std::string(contents);
    node->inode = nextInode_++;
    nodes_[name] = node;
    return Status();
  }
  Status ReadWholeFile(const std::string& name, std::string* contents) override {
    std::shared_ptr<Node> node = Find(name);
    if (node == nullptr) return FailureOf(kErrorNoEntry, name);
    std::lock_guard lock(mutex_);
    *contents = node->contents;
    return Status();
  }
  // Permission checks always pass, and permissions are not modelled.
  Status MayWrite(const std::string&) override { return Status(); }
  Status MayReplace(const std::string&) override { return Status(); }
  Status MayCreate(const std::string&) override { return Status(); }
  void CopyPermissions(const std::string&, const std::string&) override {}
  Status SyncFile(const std::string& name) override {
    if (Find(name) == nullptr) return FailureOf(kErrorNoEntry, name);
    std::lock_guard lock(mutex_);
    synced_.push_back(name);
    return Status();
  }
  Status MoveReplacing(const std::string& from, const std::string& to) override { return Replace(from, to); }
  // Swaps the nodes behind the two names, so each file's inode moves with its contents.
  Status ExchangeFiles(const std::string& a, const std::string& b) override {
    std::lock_guard lock(mutex_);
    auto first = nodes_.find(a);
    auto second = nodes_.find(b);
    if (failReplace_ || first == nodes_.end() || second == nodes_.end())
      return Status::Error(failReplace_ ? kErrorIo : kErrorNoEntry, "rename refused", b);
    std::swap(first->second, second->second);
    return Status();
  }
  Status LinkFile(const std::string& existing, const std::string& alias) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(existing);
    if (it == nodes_.end()) return FailureOf(kErrorNoEntry, alias);
    if (nodes_.count(alias) != 0) return FailureOf(kErrorExists, alias);
    nodes_[alias] = it->second;
    return Status();
  }
  Status LockFolder(const std::string&, const std::function<bool()>&, std::unique_ptr<FolderLock>* lock) override {
    // Never waits and hands back no lock: *lock is null on success.
    lock->reset();
    return Status();
  }

  // Lists direct children only. A name counts when it starts with "folder/" and has no further
  // slash, so for "out", "out/a" is listed as "a" and "out/a/b" is not. The names come out sorted.
  Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
    std::shared_ptr<Node> node = Find(folder);
    if (node == nullptr) return FailureOf(kErrorNoEntry, folder);
    if (node->kind != PathKind::kDirectory) return Status::Error(kErrorInvalid, "Not a directory", folder);
    std::lock_guard lock(mutex_);
    names->clear();
    const std::string prefix = folder + "/";
    for (const auto& [name, entry] : nodes_) {
      if (name.rfind(prefix, 0) == 0 && name.find('/', prefix.size()) == std::string::npos) {
        names->push_back(name.substr(prefix.size()));
      }
    }
    return Status();
  }

  // The in-memory files have no current folder: names start at the root.
  std::string AbsoluteName(const std::string& name) override {
    // For example, "clip.ts" becomes "/clip.ts" and an empty name becomes "/".
    return !name.empty() && name.front() == '/' ? name : "/" + name;
  }

  std::optional<FileIdentity> Identify(const std::string& name) override {
    std::shared_ptr<Node> node = Find(name);
    if (node == nullptr) return std::nullopt;
    FileIdentity identity;
    identity.inode = node->inode;
    // The size is the current length of the contents.
    identity.size = node->contents.size();
    return identity;
  }

 private:
  // Shared by every name and open File that refers to it, so failure flags stay with the data
  // through renames and links.
  struct Node {
    std::string contents;
    PathKind kind = PathKind::kRegularFile;
    uint64_t inode = 0;
    bool failOpen = false;
    int updateFailure = 0;
    // -1 means no unreadable byte.
    int64_t readErrorAt = -1;
  };

  // Keeps its own position, starting at 0, and keeps the node alive through its shared pointer.
  // The owner must outlive it.
  class File final : public MediaFile {
   public:
    File(InMemoryMediaFiles& owner, std::shared_ptr<Node> node, std::string name, bool writing)
        : owner_(owner), node_(std::move(node)), name_(std::move(name)), writing_(writing) {}

    // Example: 10 bytes, bad byte at 4, position 0, size 8. end drops from 8 to 4 and four bytes
    // are read. The next read, at 4, fails, and after Seek(5) the rest reads. At or past the end a
    // read succeeds with count 0.
    Status Read(uint8_t* buffer, size_t size, size_t* count) override {
      std::lock_guard lock(owner_.mutex_);
      *count = 0;
      const auto length = static_cast<int64_t>(node_->contents.size());
      int64_t end = std::min(length, position_ + static_cast<int64_t>(size));
      // A bad sector: reads stop short of it, and the read that starts
      // there fails; what lies beyond reads again.
      const int64_t bad = node_->readErrorAt;
      if (bad >= 0 && position_ == bad) return FailureOf(kErrorIo, name_);
      if (bad >= 0 && position_ < bad && end > bad) end = bad;
      if (position_ >= length) return Status();
      std::memcpy(buffer, node_->contents.data() + position_, static_cast<size_t>(end - position_));
      *count = static_cast<size_t>(end - position_);
      position_ = end;
      return Status();
    }

    // Example: with a budget of 100, a write of 150 stores 100, leaves the budget at 0 and fails
    // with the armed code, and later writes store nothing and fail. Writes past the end grow the
    // file, and a gap left by a seek is zero-filled.
    Status Write(const uint8_t* data, size_t size) override {
      std::lock_guard lock(owner_.mutex_);
      size_t fits = size;
      if (owner_.writeBudget_ >= 0) {
        fits = static_cast<size_t>(std::min<int64_t>(owner_.writeBudget_, static_cast<int64_t>(size)));
        owner_.writeBudget_ -= static_cast<int64_t>(fits);
      }
      // A device drops the bytes, but the position still advances as if they were written.
      if (node_->kind == PathKind::kRegularFile) {
        std::string& contents = node_->contents;
        const auto at = static_cast<size_t>(position_);
        if (contents.size() < at + fits) contents.resize(at + fits);
        std::memcpy(contents.data() + at, data, fits);
      }
      position_ += static_cast<int64_t>(fits);
      if (fits < size) return FailureOf(owner_.writeFailure_, name_);
      return Status();
    }

    Status Seek(int64_t offset) override {
      // The hook runs on every seek of a file opened by OpenForWriting, before the offset is
      // checked.
      if (writing_ && owner_.onWriterSeek_) owner_.onWriterSeek_();
      // Seeking past the end is allowed; a later write fills the gap. Devices cannot seek.
      if (offset < 0 || node_->kind != PathKind::kRegularFile) return FailureOf(kErrorIo, name_);
      position_ = offset;
      return Status();
    }

    int64_t Size() override {
      std::lock_guard lock(owner_.mutex_);
      // -1 for a device, which has no size.
      return node_->kind == PathKind::kRegularFile ? static_cast<int64_t>(node_->contents.size()) : -1;
    }

    // Nothing to flush, because writes land in the node at once.
    Status Close() override { return Status(); }

   private:
    InMemoryMediaFiles& owner_;
    std::shared_ptr<Node> node_;
    std::string name_;
    bool writing_;
    int64_t position_ = 0;
  };

  // The name must exist: map::at throws std::out_of_range otherwise. Links are not followed.
  Node& At(const std::string& name) {
    std::lock_guard lock(mutex_);
    return *nodes_.at(name);
  }
  std::shared_ptr<Node> Find(const std::string& name) {
    // Links are followed before the lookup. The result is nullptr when the final name has no node.
    const std::string target = FollowLinks(name);
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(target);
    return it == nodes_.end() ? nullptr : it->second;
  }

  // Mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<std::string, std::string> links_;
  std::vector<Opening> openings_;
  std::vector<std::string> synced_;
  uint64_t nextInode_ = 1;
  // -1 means writes are unlimited until FailWritesAfter sets a budget.
  int64_t writeBudget_ = -1;
  int writeFailure_ = kErrorNoSpace;
  bool failReplace_ = false;
  std::function<void()> onWriterSeek_;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_TESTING_IN_MEMORY_MEDIA_FILES_H_
