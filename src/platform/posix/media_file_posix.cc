// The media engine's files on POSIX descriptors.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/interrupts.h"
#include "platform/media_file.h"
#include "platform/posix/file_system_posix.h"

namespace quorvex {
namespace {

// A file that will be synced before it replaces another has write-back
// started for every this many bytes written, so that its data flows to the
// disk while the run goes on and the final sync is short. Any other file
// is left to the system: starting its write-back would make the run do the
// disk's work (allocating blocks, queueing requests, waiting for a full
// queue) for nothing it waits on, and a file that is replaced or removed
// soon after would be written for nothing.
constexpr int64_t kWriteBackStep = 8 << 20;

// A pipe or a device may keep a run waiting for as long as its other end
// likes: for a reader to open it, or to read what fills it. Such waits are
// made in steps this long, and a stop request ends them. The watched
// signals are held back while a run is watched, so no system call that
// blocks would ever return for one.
constexpr int kWaitStepMilliseconds = 10;

// Waits one step for `fd` to take more data; false when a stop request
// came instead.
bool AwaitWritable(int fd, const Interrupts& interrupts) {
  pollfd writable{fd, POLLOUT, 0};
  ::poll(&writable, 1, kWaitStepMilliseconds);
  return !interrupts.Requested();
}

class PosixMediaFile final : public MediaFile {
 public:
  PosixMediaFile(int fd, std::string name, bool regular, bool writtenBack, const Interrupts* interrupts = nullptr)
      : fd_(fd), name_(std::move(name)), regular_(regular), writtenBack_(writtenBack), interrupts_(interrupts) {}
  ~PosixMediaFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixMediaFile(const PosixMediaFile&) = delete;
  PosixMediaFile& operator=(const PosixMediaFile&) = delete;

  Status Read(uint8_t* buffer, size_t size, size_t* count) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) {
        *count = static_cast<size_t>(got);
        return Status();
      }
      if (errno == EINTR) continue;
      *count = 0;
      return ErrorFromErrno(errno, name_);
    }
  }

  Status Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const ssize_t put = ::write(fd_, data, size);
      if (put < 0 && errno == EINTR) continue;
      // Only a pipe or a device, opened without blocking, says it is full.
      if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && interrupts_ != nullptr) {
        if (!AwaitWritable(fd_, *interrupts_)) return Status::Interrupted(name_);
        continue;
      }
      // A write that makes no progress means the disk is full.
      if (put <= 0) return ErrorFromErrno(put == 0 ? ENOSPC : errno, name_);
      data += put;
      size -= static_cast<size_t>(put);
      written_ += put;
    }
    if (writtenBack_) StartWriteBack();
    return Status();
  }

  Status Seek(int64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return ErrorFromErrno(errno, name_);
    return Status();
  }

  int64_t Size() override {
    struct stat info;
    if (!regular_ || ::fstat(fd_, &info) != 0) return -1;
    return info.st_size;
  }

  // Durability is the committing side's business: a file that replaces
  // nothing, or is abandoned, is never waited for.
  Status Close() override {
    if (fd_ < 0) return Status();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return ErrorFromErrno(errno, name_);
    return Status();
  }

 private:
  // Asks the system to start writing out the finished steps behind the
  // current position: only where the file is a regular one being written
  // in order (a muxer's seeks back to fill in sizes are small).
  void StartWriteBack() {
#ifdef SYNC_FILE_RANGE_WRITE
    if (!regular_ || written_ - startedUpTo_ < kWriteBackStep) return;
    const int64_t end = written_ - written_ % kWriteBackStep;
    ::sync_file_range(fd_, static_cast<off_t>(startedUpTo_), static_cast<off_t>(end - startedUpTo_),
                      SYNC_FILE_RANGE_WRITE);
    startedUpTo_ = end;
#endif
  }

  int fd_;
  std::string name_;
  bool regular_;
  bool writtenBack_;              // sent to the disk as it is written
  const Interrupts* interrupts_;  // ends the waits of a pipe or a device
  int64_t written_ = 0;
  int64_t startedUpTo_ = 0;  // write-back asked for up to here
};

class PosixMediaFileSystem final : public MediaFileSystem {
 public:
  explicit PosixMediaFileSystem(const Interrupts& interrupts) : interrupts_(interrupts) {}

  Status OpenForReading(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    return OpenRegular(name, O_RDONLY, file);
  }

  Status OpenForUpdate(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    return OpenRegular(name, O_RDWR, file);
  }

  Status OpenForWriting(const std::string& name, Durability durability, std::unique_ptr<MediaFile>* file) override {
    // Without blocking: a pipe with no reader yet fails at once (ENXIO)
    // and is tried again until one comes or the user asks to stop. A
    // regular file is not affected.
    int fd = -1;
    while ((fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666)) < 0) {
      if (errno == EINTR) continue;
      if (errno != ENXIO) return ErrorFromErrno(errno, name);
      ::poll(nullptr, 0, kWaitStepMilliseconds);
      if (interrupts_.Requested()) return Status::Interrupted(name);
    }
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    auto opened = std::make_unique<PosixMediaFile>(fd, name, regular, durability == Durability::kSyncedBeforeReplacing,
                                                   &interrupts_);
    // Emptied only where there is something to empty, never by O_TRUNC: on
    // ext4 truncating even an empty file (the one staging made to hold the
    // name) arms a flush of the whole file when it is closed, which would
    // queue every byte for the disk while the run waits.
    if (regular && info.st_size > 0 && ::ftruncate(fd, 0) != 0) return ErrorFromErrno(errno, name);
    *file = std::move(opened);
    return Status();
  }

  PathKind KindOf(const std::string& name) override { return KindOfPath(name); }

  std::string FollowLinks(const std::string& name) override { return FollowSymbolicLinks(name); }

  Status Replace(const std::string& from, const std::string& to) override { return RenameReplacing(from, to); }

  void Remove(const std::string& name) override { ::unlink(name.c_str()); }

  std::optional<FileIdentity> Identify(const std::string& name) override { return IdentifyFile(name); }

  Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (listing == nullptr) return ErrorFromErrno(errno, folder);
    names->clear();
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    if (errno != 0) return ErrorFromErrno(errno, folder);
    return Status();
  }

  std::string AbsoluteName(const std::string& name) override {
    if (!name.empty() && name.front() == '/') return name;
    char current[PATH_MAX];
    if (::getcwd(current, sizeof current) == nullptr) return name;
    return std::string(current) + "/" + name;
  }

 private:
  // An existing regular file; a folder opens on some systems, and is never
  // media. Opened without blocking, so that a pipe without a writer or a
  // device is refused at once instead of keeping the run waiting; the
  // flag means nothing to the regular file that is then read.
  static Status OpenRegular(const std::string& name, int access, std::unique_ptr<MediaFile>* file) {
    const int fd = ::open(name.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno, name);
    auto opened = std::make_unique<PosixMediaFile>(fd, name, true, false);
    struct stat info;
    if (::fstat(fd, &info) != 0) return ErrorFromErrno(errno, name);
    if (S_ISDIR(info.st_mode)) return ErrorFromErrno(EISDIR, name);
    if (!S_ISREG(info.st_mode)) return Status::Error(kErrorInvalid, "not a regular file", name);
    *file = std::move(opened);
    return Status();
  }

  const Interrupts& interrupts_;
};

}  // namespace

MediaFileSystem& SystemMediaFiles() {
  static PosixMediaFileSystem files(SystemInterrupts());
  return files;
}

}  // namespace quorvex
