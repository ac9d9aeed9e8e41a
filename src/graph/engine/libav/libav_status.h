#ifndef QUORVEX_GRAPH_ENGINE_LIBAV_LIBAV_STATUS_H_
#define QUORVEX_GRAPH_ENGINE_LIBAV_LIBAV_STATUS_H_

#include <string>

#include "platform/status.h"

namespace quorvex::engine {

// libav's reason for the failed call `result` (an AVERROR code), about
// `file`: an errno-style code keeps its number, libav's own codes read as
// an I/O error.
Status LibavFailure(int result, std::string file = {});

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_LIBAV_LIBAV_STATUS_H_
