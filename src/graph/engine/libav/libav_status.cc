#include "graph/engine/libav/libav_status.h"

#include <utility>

extern "C" {
#include <libavutil/error.h>
}

namespace quorvex::engine {

Status LibavFailure(int result, std::string file) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  // AVERROR(e) is -e for errno values; libav's tagged codes are far below.
  const int code = result < 0 && result > -4096 ? -result : kErrorIo;
  return Status::Error(code, text, std::move(file));
}

}  // namespace quorvex::engine
