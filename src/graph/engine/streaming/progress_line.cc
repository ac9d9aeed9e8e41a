/*
 * Turns a byte count into a whole percentage clamped to 0 through 100 and shows it only when that
 * number changes.
 */
#include "graph/engine/streaming/progress_line.h"

#include <algorithm>

namespace quorvex::engine {

std::string ProgressLine::Text(int percent) { return "Progress: " + std::to_string(percent) + "%"; }

void ProgressLine::Update(int64_t done, int64_t total) {
  if (terminal_ == nullptr || total <= 0) return;
  // Example: 420 of 1000 gives 42, and a count past the total, 2000 of 1000, clamps to 100.
  const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
  if (percent == shown_) return;
  shown_ = percent;
  terminal_->Show(Text(percent));
}

void ProgressLine::Clear() {
  if (terminal_ == nullptr || shown_ < 0) return;
  terminal_->Clear();
  shown_ = -1;
}

}  // namespace quorvex::engine
