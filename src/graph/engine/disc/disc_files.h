#ifndef QUORVEX_GRAPH_ENGINE_DISC_DISC_FILES_H_
#define QUORVEX_GRAPH_ENGINE_DISC_DISC_FILES_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media_file.h"

namespace quorvex::engine {

// Finds `relative` ("BDMV/PLAYLIST/00001.mpls") under `root`, each of its
// parts in any letter case: discs copied through other systems arrive in
// lower case.
std::optional<std::filesystem::path> ResolveInDisc(MediaFileSystem& files, const std::filesystem::path& root,
                                                   std::string_view relative);

// The names of what `folder` of a disc holds, folded to lower case, in
// order; none when it cannot be listed.
std::vector<std::string> ListDiscFolder(MediaFileSystem& files, const std::filesystem::path& folder);

// The whole of a small disc file (navigation, not media), read through the
// media file system; nothing when it cannot be read or is larger than any
// such file is.
std::optional<std::vector<uint8_t>> ReadSmallDiscFile(MediaFileSystem& files, const std::filesystem::path& path);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_DISC_FILES_H_
