#include "platform/posix/file_system_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and tells whether the data reached the file.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    contents.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// A folder's lock is an advisory lock on the folder itself: nothing is
// created for it, so nothing can be left behind.
class PosixFolderLock final : public FolderLock {
 public:
  explicit PosixFolderLock(int fd) : fd_(fd) {}
  ~PosixFolderLock() override { ::close(fd_); }  // the lock goes with the descriptor
  PosixFolderLock(const PosixFolderLock&) = delete;
  PosixFolderLock& operator=(const PosixFolderLock&) = delete;

 private:
  int fd_;
};

// How often a wait for a folder's lock asks whether to give up.
constexpr int kLockPollMilliseconds = 10;

}  // namespace

Status ErrorFromErrno(int code, const std::string& file) {
  if (code == 0) code = EIO;
  return Status::Error(code, ::strerror(code), file);
}

bool PosixFileSystem::PathExists(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0;
}

void PosixFileSystem::RemoveFile(const std::string& name) { ::unlink(name.c_str()); }

bool PosixFileSystem::MoveFileNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // Filesystems without renameat2 support: link fails on an existing target,
  // so the move still never replaces a file.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

std::optional<FileIdentity> IdentifyFile(const std::string& name) {
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<uint64_t>(info.st_size);
  identity.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

std::optional<FileIdentity> PosixFileSystem::Identify(const std::string& name) { return IdentifyFile(name); }

Status PosixFileSystem::CreateNewFile(const std::string& name, std::string_view contents) {
  // O_EXCL fails on any existing name, a symbolic link included, so the
  // file made is always a new one of ours.
  FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.get() < 0) return ErrorFromErrno(errno, name);
  if (!WriteAll(file.get(), contents) || !file.Close()) {
    Status failure = ErrorFromErrno(errno, name);
    ::unlink(name.c_str());
    return failure;
  }
  return Status();
}

Status PosixFileSystem::ReadWholeFile(const std::string& name, std::string* contents) {
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return ErrorFromErrno(errno, name);
  contents->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) return Status();
    if (got < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno, name);
    }
    contents->append(buffer, static_cast<size_t>(got));
  }
}

PathKind KindOfPath(const std::string& name) {
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return PathKind::kMissing;
  if (S_ISREG(info.st_mode)) return PathKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

PathKind PosixFileSystem::KindOf(const std::string& name) { return KindOfPath(name); }

std::string FollowSymbolicLinks(const std::string& name) {
  std::string current = name;
  // Enough for any real chain; a loop is left to the open that follows.
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return current;
    std::string next(target, static_cast<size_t>(length));
    if (next.front() != '/') {
      // A relative target is relative to the link's own folder.
      const size_t slash = current.rfind('/');
      if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    }
    current = next;
  }
  return current;
}

std::string PosixFileSystem::FollowLinks(const std::string& name) { return FollowSymbolicLinks(name); }

Status PosixFileSystem::MayWrite(const std::string& name) {
  if (::access(name.c_str(), W_OK) == 0) return Status();
  return ErrorFromErrno(errno, name);
}

Status PosixFileSystem::MayReplace(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return ErrorFromErrno(errno, name);
  struct stat folderInfo;
  struct stat fileInfo;
  if (::stat(folder.c_str(), &folderInfo) != 0 || ::lstat(name.c_str(), &fileInfo) != 0) return Status();
  // In a sticky folder only the file's owner, the folder's owner or the
  // administrator may rename over a file; the rename would fail at the end.
  const uid_t user = ::geteuid();
  if ((folderInfo.st_mode & S_ISVTX) != 0 && user != 0 && fileInfo.st_uid != user && folderInfo.st_uid != user) {
    return ErrorFromErrno(EPERM, name);
  }
  return Status();
}

Status PosixFileSystem::MayCreate(const std::string& name) {
  // A link still there once its chain has been followed as far as it goes
  // is a loop, or a chain too long: nothing can be made through it.
  struct stat info;
  if (::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(name.c_str(), &info) != 0) {
    return ErrorFromErrno(errno, name);
  }
  return Status();
}

void PosixFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  struct stat info;
  if (::stat(from.c_str(), &info) != 0) return;
  // Owner first: changing it may clear the set-user and set-group bits,
  // which the mode then puts back where they were.
  if (::chown(to.c_str(), info.st_uid, info.st_gid) != 0) {
    // Not allowed to give the file away: the group may still be kept.
    [[maybe_unused]] const int ignored = ::chown(to.c_str(), static_cast<uid_t>(-1), info.st_gid);
  }
  ::chmod(to.c_str(), info.st_mode & 07777);
}

Status PosixFileSystem::SyncFile(const std::string& name) {
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0 || (::fsync(file.get()) != 0 && errno != EINVAL)) return ErrorFromErrno(errno, name);
  return Status();
}

Status RenameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return Status();
  return ErrorFromErrno(errno, to);
}

Status PosixFileSystem::MoveReplacing(const std::string& from, const std::string& to) {
  return RenameReplacing(from, to);
}

Status PosixFileSystem::ExchangeFiles(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return Status();
  // Older kernels and some file systems (network, FAT) know no exchange.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return ErrorFromErrno(errno, b);
#endif
  return ErrorFromErrno(EOPNOTSUPP, b);
}

Status PosixFileSystem::LinkFile(const std::string& existing, const std::string& alias) {
  if (::link(existing.c_str(), alias.c_str()) == 0) return Status();
  return ErrorFromErrno(errno, alias);
}

Status PosixFileSystem::LockFolder(const std::string& folder, const std::function<bool()>& giveUp,
                                   std::unique_ptr<FolderLock>* lock) {
  lock->reset();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened for reading (search permission only)
  // or locked (some network file systems) is committed to unlocked.
  if (fd < 0) return Status();
  auto held = std::make_unique<PosixFolderLock>(fd);
  // Asked without waiting, so that a stop request is heard while another
  // run holds the lock.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Status();
    if (giveUp && giveUp()) return Status::Interrupted(folder);
    ::poll(nullptr, 0, kLockPollMilliseconds);
  }
  *lock = std::move(held);
  return Status();
}

}  // namespace quorvex
