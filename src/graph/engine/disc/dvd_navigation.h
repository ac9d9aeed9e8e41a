#ifndef QUORVEX_GRAPH_ENGINE_DISC_DVD_NAVIGATION_H_
#define QUORVEX_GRAPH_ENGINE_DISC_DVD_NAVIGATION_H_

#include "graph/engine/disc/disc_context.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// What a DVD's title set information (VTS_nn_0.IFO, or its .BUP copy) says
// about one of the title set's VOB files, read through `files`: the
// languages of its audio streams, and the chapters of the title set's first
// title that start within this VOB, timed from the VOB's start.
DiscContext ReadDvdContext(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_DVD_NAVIGATION_H_
