#ifndef QUORVEX_GRAPH_ENGINE_DISC_BLURAY_NAVIGATION_H_
#define QUORVEX_GRAPH_ENGINE_DISC_BLURAY_NAVIGATION_H_

#include <filesystem>
#include <optional>

#include "graph/engine/disc/disc_context.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// What a Blu-ray's navigation files say about one of its clips: the
// languages the clip information gives its PIDs, the entry marks of the
// longest playlist that plays the clip alone (each file from its backup copy
// when the first is unreadable or damaged), and the disc's name, read
// from the disc's metadata. The disc's folders and files are found in any
// letter case.
DiscContext ReadBlurayContext(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& clip);

// A Blu-ray title given as the source: a playlist file (*.mpls) for the
// title it plays, a Blu-ray folder (the one holding BDMV, or BDMV itself)
// for its main title.
struct BlurayTitleSource {
  std::filesystem::path root;                     // the folder holding BDMV
  std::optional<std::filesystem::path> playlist;  // none: the main title
};
// Nothing when `source` (from the root) names none of these.
std::optional<BlurayTitleSource> FindBlurayTitleSource(MediaFileSystem& files, const std::filesystem::path& source);

// The title's clips from IN to OUT, the languages of their streams, the
// playlist's entry marks as chapters on the title's timeline, and the
// disc's name. The main title is the longest playlist, each clip counted
// once; standard error names it and the playlists about as long. Fails,
// naming the file, when the disc's files cannot give the title: a
// playlist damaged with no readable backup, a clip file missing or
// unreadable, a folder without a playlist.
Status ReadBlurayTitle(MediaFileSystem& files, Reporter& reporter, const BlurayTitleSource& source, DiscTitle* title);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_BLURAY_NAVIGATION_H_
