#ifndef QUORVEX_PLATFORM_RUN_LINES_H_
#define QUORVEX_PLATFORM_RUN_LINES_H_

#include <string_view>

namespace quorvex {

// The lines with which any step of a run may end it: a graph job, the
// re-timing job or the run's final commit.
inline constexpr std::string_view kUserAbortedLine = "User aborted muxing.";
inline constexpr std::string_view kMuxingErrorLine = "An error ocurred during muxing.";

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_RUN_LINES_H_
