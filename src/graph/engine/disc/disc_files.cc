/*
 * Resolves, lists and reads disc files through a MediaFileSystem, matching names in any letter
 * case. ResolveInDisc walks a relative path one part at a time. Where no exact entry exists, it
 * takes the first folder entry equal under SameTextFold.
 */
#include "graph/engine/disc/disc_files.h"

#include <algorithm>
#include <memory>

#include "text/fold.h"

namespace quorvex::engine {

namespace fs = std::filesystem;

std::optional<fs::path> ResolveInDisc(MediaFileSystem& files, const fs::path& root, std::string_view relative) {
  fs::path current = root;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string part(relative.substr(start, end - start));
    start = end + 1;
    // Empty parts (from "//" or a trailing slash) and "." are skipped, so "BDMV//x/" resolves as
    // "BDMV/x".
    if (part.empty() || part == ".") continue;
    // The exact name is tried first, so the folder is listed only when it misses.
    if (files.KindOf((current / part).string()) != PathKind::kMissing) {
      current /= part;
      continue;
    }
    std::vector<std::string> names;
    if (!files.ListFolder(current.string(), &names).ok()) return std::nullopt;
    // When several entries are equal under folding, the first one listed wins.
    const auto found =
        std::find_if(names.begin(), names.end(), [&](const std::string& name) { return SameTextFold(name, part); });
    if (found == names.end()) return std::nullopt;
    current /= *found;
  }
  return current;
}

std::vector<std::string> ListDiscFolder(MediaFileSystem& files, const fs::path& folder) {
  std::vector<std::string> names;
  if (!files.ListFolder(folder.string(), &names).ok()) return {};
  for (std::string& name : names) {
    // Each byte is mapped on its own through LowerFold1252.
    for (char& c : name) c = static_cast<char>(LowerFold1252[static_cast<uint8_t>(c)]);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::vector<uint8_t>> ReadSmallDiscFile(MediaFileSystem& files, const fs::path& path) {
  // 64 << 20 is 67,108,864 bytes; a negative Size() or a larger one gives nothing.
  constexpr int64_t kLargest = 64 << 20;
  std::unique_ptr<MediaFile> file;
  if (!files.OpenForReading(path.string(), &file).ok()) return std::nullopt;
  const int64_t size = file->Size();
  if (size < 0 || size > kLargest) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!ReadExactly(*file, bytes.data(), bytes.size()).ok()) return std::nullopt;
  return bytes;
}

}  // namespace quorvex::engine
