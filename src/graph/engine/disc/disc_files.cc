#include "graph/engine/disc/disc_files.h"

#include <memory>
#include <string>
#include <system_error>

#include "text/fold.h"

namespace quorvex::engine {

namespace fs = std::filesystem;

std::optional<fs::path> ResolveInDisc(const fs::path& root, std::string_view relative) {
  fs::path current = root;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string part(relative.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".") continue;
    std::error_code error;
    if (fs::exists(current / part, error)) {
      current /= part;
      continue;
    }
    std::optional<fs::path> found;
    for (fs::directory_iterator entry(current, error), last; !error && entry != last; entry.increment(error)) {
      if (SameTextFold(entry->path().filename().string(), part)) {
        found = entry->path();
        break;
      }
    }
    if (!found) return std::nullopt;
    current = *found;
  }
  return current;
}

std::optional<std::vector<uint8_t>> ReadSmallDiscFile(MediaFileSystem& files, const fs::path& path) {
  constexpr int64_t kLargest = 64 << 20;
  std::unique_ptr<MediaFile> file;
  if (!files.OpenForReading(path.string(), &file).ok()) return std::nullopt;
  const int64_t size = file->Size();
  if (size < 0 || size > kLargest) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    size_t count = 0;
    if (!file->Read(bytes.data() + done, bytes.size() - done, &count).ok() || count == 0) return std::nullopt;
    done += count;
  }
  return bytes;
}

}  // namespace quorvex::engine
