/*
 * Reads a Matroska file's chapter names and languages, and overwrites each "und" language among an
 * output's chapters in place with the code of the matching source chapter. Both functions pass an
 * open MediaFile to ReadMatroskaChapters through FileByteSource, which bounds reads by the size
 * taken at open and keeps the first failed read. The patch re-reads the three bytes before each
 * write, and returns a kept read failure instead of the result of closing the file.
 */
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
    // Written as count > size_ - offset so that offset plus count cannot overflow; a read past the
    // end returns false without being kept as an error.
    if (offset > size_ || count > size_ - offset) return false;
    Status read = file_->Seek(static_cast<int64_t>(offset));
    if (read.ok()) read = ReadExactly(*file_, out, count);  // fails if the file shrank
    return read.ok() || Failed(read);
  }
  const Status& error() const { return error_; }

 private:
  // Only the first failure is kept; it always returns false, so Read can return through it.
  bool Failed(const Status& error) const {
    if (error_.ok()) error_ = error;
    return false;
  }

  MediaFile* file_;
  uint64_t size_;
  mutable Status error_;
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
  std::unique_ptr<MediaFile> opened;
  if (!files.OpenForReading(file, &opened).ok() || opened->Size() < 0) return {};
  return ReadMatroskaChapters(FileByteSource(*opened, static_cast<uint64_t>(opened->Size())));
}

Status PatchChapterLanguages(MediaFileSystem& files, const std::string& output,
                             const std::vector<ChapterLabel>& source) {
  if (source.empty()) return Status();
  std::unique_ptr<MediaFile> opened;
  Status status = files.OpenForUpdate(output, &opened);
  if (!status.ok()) return status;
  const int64_t size = opened->Size();
  if (size < 0) return Status::Error(kErrorInvalid, "not a file", output);
  const FileByteSource file(*opened, static_cast<uint64_t>(size));
  // Matching only moves forward: with source One, Lost, Two and output One, Two, One takes index
  // 0, then Two searches from 1, skips Lost and takes 2.
  size_t next = 0;
  for (const ChapterLabel& written : ReadMatroskaChapters(file)) {
    size_t match = next;
    while (match < source.size() && source[match].name != written.name) ++match;
    // next stays where it was, so an output chapter with no match uses up no source chapters.
    if (match == source.size()) continue;  // no source chapter by that name
    next = match + 1;
    const std::string& language = source[match].language;
    // Left as written: a language other than "und", an offset of 0, or a source code that is "und"
    // or not three lowercase letters.
    if (written.language != "und" || written.languageOffset == 0 || language == "und" || !IsLanguageCode(language)) {
      continue;
    }
    uint8_t current[3];
    // The bytes on disk must still read "und" before they are overwritten; a failed read here is
    // kept and returned after the loop.
    if (!file.Read(written.languageOffset, sizeof current, current) || std::string(current, current + 3) != "und") {
      continue;
    }
    status = opened->Seek(static_cast<int64_t>(written.languageOffset));
    if (status.ok()) status = opened->Write(reinterpret_cast<const uint8_t*>(language.data()), 3);
    if (!status.ok()) return status;
  }
  if (!file.error().ok()) return file.error();
  return opened->Close();
}

}  // namespace quorvex::engine
