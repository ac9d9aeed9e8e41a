#ifndef QUORVEX_GRAPH_ENGINE_DISC_BLURAY_NAVIGATION_H_
#define QUORVEX_GRAPH_ENGINE_DISC_BLURAY_NAVIGATION_H_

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

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_BLURAY_NAVIGATION_H_
