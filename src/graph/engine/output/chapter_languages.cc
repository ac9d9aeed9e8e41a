#include "graph/engine/output/chapter_languages.h"

#include <memory>
#include <string>

namespace quorvex::engine {
namespace {

// An open file as a byte source for the chapter reader; the first failure
// is kept, so it can be named.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(MediaFile& file, uint64_t size) : file_(&file), size_(size) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, size_t count, uint8_t* out) const override {
    if (offset > size_ || count > size_ - offset) return false;
    FileError error;
    if (file_->Seek(static_cast<int64_t>(offset), error) < 0) return Failed(error);
    while (count > 0) {
      const int64_t got = file_->Read(out, count, error);
      if (got < 0) return Failed(error);
      if (got == 0) return Failed(FileError{kFileErrorIo, "Input/output error"});  // the file shrank
      out += got;
      count -= static_cast<size_t>(got);
    }
    return true;
  }
  const FileError& error() const { return error_; }

 private:
  bool Failed(const FileError& error) const {
    if (!error_.failed()) error_ = error;
    return false;
  }

  MediaFile* file_;
  uint64_t size_;
  mutable FileError error_;
};

bool IsLanguageCode(const std::string& code) {
  if (code.size() != 3) return false;
  for (const char c : code) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

}  // namespace

std::vector<ChapterLabel> ReadChapterLabels(MediaFileSystem& files, const std::string& file) {
  FileError error;
  const std::unique_ptr<MediaFile> opened = files.OpenForReading(file, error);
  if (opened == nullptr || opened->Size() < 0) return {};
  return ReadMatroskaChapters(FileByteSource(*opened, static_cast<uint64_t>(opened->Size())));
}

bool PatchChapterLanguages(MediaFileSystem& files, const std::string& output, const std::vector<ChapterLabel>& source,
                           FileError& error) {
  if (source.empty()) return true;
  const std::unique_ptr<MediaFile> opened = files.OpenForUpdate(output, error);
  if (opened == nullptr) return false;
  const int64_t size = opened->Size();
  if (size < 0) {
    error = FileError{kFileErrorIo, "not a file"};
    return false;
  }
  const FileByteSource file(*opened, static_cast<uint64_t>(size));
  size_t next = 0;
  for (const ChapterLabel& written : ReadMatroskaChapters(file)) {
    size_t match = next;
    while (match < source.size() && source[match].name != written.name) ++match;
    if (match == source.size()) continue;  // no source chapter by that name
    next = match + 1;
    const std::string& language = source[match].language;
    if (written.language != "und" || written.languageOffset == 0 || language == "und" || !IsLanguageCode(language)) {
      continue;
    }
    uint8_t current[3];
    if (!file.Read(written.languageOffset, sizeof current, current) || std::string(current, current + 3) != "und") {
      continue;
    }
    if (opened->Seek(static_cast<int64_t>(written.languageOffset), error) < 0 ||
        !opened->Write(reinterpret_cast<const uint8_t*>(language.data()), 3, error)) {
      return false;
    }
  }
  if (file.error().failed()) {
    error = file.error();
    return false;
  }
  return opened->Close(error);
}

}  // namespace quorvex::engine
