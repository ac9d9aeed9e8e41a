#ifndef QUORVEX_GRAPH_ENGINE_DISC_JOINED_FILE_H_
#define QUORVEX_GRAPH_ENGINE_DISC_JOINED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media_file.h"

namespace quorvex::engine {

// A stretch of one of several files.
struct FileStretch {
  size_t file = 0;  // which of the files
  int64_t offset = 0;
  int64_t length = 0;
  bool operator==(const FileStretch&) const = default;
};

// Stretches of several files read as one file, in order: a DVD title's
// cells across its title set's VOB files. Read-only; a read never crosses
// a stretch's end, so each comes from one file.
class JoinedFile final : public MediaFile {
 public:
  // Opens `names` for reading through `files`; fails naming the first
  // that cannot be opened, or that is shorter than its stretches need.
  static Status Open(MediaFileSystem& files, const std::vector<std::string>& names,
                     const std::vector<FileStretch>& stretches, std::unique_ptr<MediaFile>* joined);

  JoinedFile(std::vector<std::unique_ptr<MediaFile>> files, std::vector<FileStretch> stretches);

  Status Read(uint8_t* buffer, size_t size, size_t* count) override;
  Status Write(const uint8_t* data, size_t size) override;
  Status Seek(int64_t offset) override;
  int64_t Size() override { return size_; }
  Status Close() override;

 private:
  std::vector<std::unique_ptr<MediaFile>> files_;
  std::vector<FileStretch> stretches_;
  std::vector<int64_t> starts_;          // each stretch's offset in the joined file
  std::vector<int64_t> filePositions_;   // where each file is, -1 when unknown
  int64_t size_ = 0;
  int64_t position_ = 0;
  size_t stretch_ = 0;  // the stretch holding position_, or one before it
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_JOINED_FILE_H_
