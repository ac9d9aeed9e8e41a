#ifndef QUORVEX_GRAPH_ENGINE_REPACK_REPACK_FOR_H_
#define QUORVEX_GRAPH_ENGINE_REPACK_REPACK_FOR_H_

#include <memory>

#include "graph/engine/repack/stream_repack.h"
#include "platform/reporter.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// The repack the stream needs, or nullptr when it is stored as it is.
// Damage the repack leaves out goes to `reporter`.
std::unique_ptr<StreamRepack> RepackFor(const AVStream& source, Reporter& reporter);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_REPACK_REPACK_FOR_H_
