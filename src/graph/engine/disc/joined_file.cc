/*
 * Presents an ordered list of byte ranges, possibly taken from several files, as one read-only
 * MediaFile. Open opens every named file and checks each stretch against its file's size before
 * building the object. Read and Seek map a joined position to one file and offset through the
 * running starts_ table, and track each file's own position so that reads which follow on need no
 * seek.
 */
#include "graph/engine/disc/joined_file.h"

#include <algorithm>
#include <utility>

namespace quorvex::engine {

// Every name is opened before any stretch is checked, so a missing file is reported first. A
// stretch whose file index is out of range fails with an empty name.
Status JoinedFile::Open(MediaFileSystem& files, const std::vector<std::string>& names,
                        const std::vector<FileStretch>& stretches, std::unique_ptr<MediaFile>* joined) {
  std::vector<std::unique_ptr<MediaFile>> opened(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const Status status = files.OpenForReading(names[i], &opened[i]);
    if (!status.ok()) return status.About(names[i]);
  }
  for (const FileStretch& stretch : stretches) {
    if (stretch.file >= opened.size() || stretch.offset < 0 || stretch.length < 0 ||
        stretch.offset + stretch.length > opened[stretch.file]->Size()) {
      const std::string name = stretch.file < names.size() ? names[stretch.file] : std::string();
      return Status::Error(kErrorInvalid, "shorter than the disc's tables say", name);
    }
  }
  *joined = std::make_unique<JoinedFile>(std::move(opened), stretches);
  return Status();
}

// starts_ is the running sum of the lengths: lengths 5, 3 and 3 give starts 0, 5 and 8, and size_
// 11. Every file's position starts unknown, so the first read from each file seeks.
JoinedFile::JoinedFile(std::vector<std::unique_ptr<MediaFile>> files, std::vector<FileStretch> stretches)
    : files_(std::move(files)), stretches_(std::move(stretches)), filePositions_(files_.size(), -1) {
  for (const FileStretch& stretch : stretches_) {
    starts_.push_back(size_);
    size_ += stretch.length;
  }
}

Status JoinedFile::Read(uint8_t* buffer, size_t size, size_t* count) {
  *count = 0;
  while (stretch_ < stretches_.size() && position_ >= starts_[stretch_] + stretches_[stretch_].length) ++stretch_;
  if (stretch_ >= stretches_.size() || size == 0) return Status();
  const FileStretch& stretch = stretches_[stretch_];
  const int64_t within = position_ - starts_[stretch_];
  const int64_t filePosition = stretch.offset + within;
  MediaFile& file = *files_[stretch.file];
  // Seeks only when this file is not already where the read needs it.
  if (filePositions_[stretch.file] != filePosition) {
    const Status sought = file.Seek(filePosition);
    if (!sought.ok()) return sought;
    filePositions_[stretch.file] = filePosition;
  }
  // Capped at what is left of the stretch, so one call returns bytes from one file only; callers
  // loop for more.
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), stretch.length - within));
  size_t read = 0;
  const Status status = file.Read(buffer, wanted, &read);
  if (!status.ok()) {
    // After a failed read the file's position is unknown, so the next read seeks first.
    filePositions_[stretch.file] = -1;
    return status;
  }
  // The disc's tables promised these bytes; a file that ends first was cut.
  if (read == 0) return Status::IoError();
  filePositions_[stretch.file] += static_cast<int64_t>(read);
  position_ += static_cast<int64_t>(read);
  *count = read;
  return Status();
}

Status JoinedFile::Write(const uint8_t*, size_t) { return Status::Error(kErrorInvalid, "a disc's title is read only"); }

Status JoinedFile::Seek(int64_t offset) {
  if (offset < 0) return Status::Error(kErrorInvalid, "Invalid argument");
  position_ = offset;
  // The stretch holding the offset, found from the start.
  stretch_ = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  if (stretch_ > 0) --stretch_;
  return Status();
}

Status JoinedFile::Close() {
  Status first;
  // Closes every file even after one fails, and returns the first failure.
  for (std::unique_ptr<MediaFile>& file : files_) {
    const Status closed = file->Close();
    if (first.ok() && !closed.ok()) first = closed;
  }
  return first;
}

}  // namespace quorvex::engine
