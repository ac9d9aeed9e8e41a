#ifndef QUORVEX_PLATFORM_MEDIA_FILE_H_
#define QUORVEX_PLATFORM_MEDIA_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quorvex {

// What the run will do with a file it writes, once the file is done. The
// committing side knows; the file uses it to choose whether its data goes
// to the disk while it is written.
enum class Durability {
  // Nothing waits for the data: the system writes it out when it likes, and
  // a run that ends sooner, or a file removed first, never costs the disk
  // anything.
  kLeftToSystem,
  // The file is synced before it takes an existing file's place: its data
  // is sent to the disk as it is written, so the sync waits only for the
  // last of it.
  kSyncedBeforeReplacing,
};

// One open file that media is read from or written to. No call throws; a
// failure comes back as a Status with its reason.
class MediaFile {
 public:
  virtual ~MediaFile() = default;

  // Reads up to `size` bytes at the current position; `*count` is the
  // count read, 0 at the end of the file.
  virtual Status Read(uint8_t* buffer, size_t size, size_t* count) = 0;
  // Writes all `size` bytes or fails.
  virtual Status Write(const uint8_t* data, size_t size) = 0;
  // Moves to `offset` from the start.
  virtual Status Seek(int64_t offset) = 0;
  // Size in bytes, -1 when the file has none (a pipe).
  virtual int64_t Size() = 0;
  // Closes the file; an error the system reports only then (a network file
  // system's late write error) fails it. Making the data durable is the
  // committing side's business.
  virtual Status Close() = 0;
};

// Reads exactly `size` bytes at the file's position: a file that ends
// first fails as an I/O error.
inline Status ReadExactly(MediaFile& file, uint8_t* buffer, size_t size) {
  while (size > 0) {
    size_t count = 0;
    const Status read = file.Read(buffer, size, &count);
    if (!read.ok()) return read;
    if (count == 0) return Status::IoError();
    buffer += count;
    size -= count;
  }
  return Status();
}

// The file services of the media engine. Names are 8-bit text as given by
// the user.
class MediaFileSystem {
 public:
  virtual ~MediaFileSystem() = default;

  // Each opener sets `*file` to the open file on success.
  // Opens an existing regular file for reading.
  virtual Status OpenForReading(const std::string& name, std::unique_ptr<MediaFile>* file) = 0;
  // Opens `name` for writing, creating it or emptying what is there; a
  // device or a pipe is opened as it is. `durability` says what the run
  // will do with the finished file.
  virtual Status OpenForWriting(const std::string& name, Durability durability, std::unique_ptr<MediaFile>* file) = 0;
  // Opens an existing regular file for reading and for writing in place:
  // nothing is emptied, and what is not written stays as it was.
  virtual Status OpenForUpdate(const std::string& name, std::unique_ptr<MediaFile>* file) = 0;
  // What `name` is, following symbolic links.
  virtual PathKind KindOf(const std::string& name) = 0;
  // The name a chain of symbolic links ends at; `name` itself when it is no link.
  virtual std::string FollowLinks(const std::string& name) = 0;
  // Renames `from` to `to`, replacing a file of that name in one step.
  virtual Status Replace(const std::string& from, const std::string& to) = 0;
  // Deletes a file; the outcome is deliberately not reported.
  virtual void Remove(const std::string& name) = 0;
  // Identity of the named file, following links; nullopt when it does not exist.
  virtual std::optional<FileIdentity> Identify(const std::string& name) = 0;
  // The names (not paths) of what the folder `folder` holds, in no order.
  virtual Status ListFolder(const std::string& folder, std::vector<std::string>* names) = 0;
  // `name` from the root of the file system: a relative name is taken from
  // the current folder. Nothing is resolved or checked.
  virtual std::string AbsoluteName(const std::string& name) = 0;
};

// The platform's real file system.
MediaFileSystem& SystemMediaFiles();

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_MEDIA_FILE_H_
