#ifndef QUORVEX_GRAPH_ENGINE_DISC_DVD_NAVIGATION_H_
#define QUORVEX_GRAPH_ENGINE_DISC_DVD_NAVIGATION_H_

#include <filesystem>
#include <optional>

#include "graph/engine/disc/disc_context.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// What a DVD's title set information (VTS_nn_0.IFO, or its .BUP copy) says
// about one of the title set's VOB files, read through `files`: the
// languages of its audio streams, and the chapters of the title set's first
// title that start within this VOB, timed from the VOB's start.
DiscContext ReadDvdContext(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob);

// A DVD title given as the source: a title set's information file
// (VTS_nn_0.IFO or .BUP) stands for that set's first title; a DVD folder
// (the one holding VIDEO_TS, VIDEO_TS itself, or VIDEO_TS.IFO) for its main
// title.
struct DvdTitleSource {
  std::filesystem::path folder;  // VIDEO_TS
  std::optional<int> titleSet;   // none: the main title
};
// Nothing when `source` (from the root) names none of these.
std::optional<DvdTitleSource> FindDvdTitleSource(MediaFileSystem& files, const std::filesystem::path& source);

// The title's cells as stretches of its VOB files, its audio languages, and
// its chapters on its own timeline. The main title is the one the disc's
// first-play chain starts at once, else the longest (each cell counted
// once); standard error names it and the titles about as long. Fails,
// naming the file, when the disc's files cannot give the title.
Status ReadDvdTitle(MediaFileSystem& files, Reporter& reporter, const DvdTitleSource& source, DiscTitle* title);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_DVD_NAVIGATION_H_
