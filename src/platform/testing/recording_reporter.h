#ifndef QUORVEX_PLATFORM_TESTING_RECORDING_REPORTER_H_
#define QUORVEX_PLATFORM_TESTING_RECORDING_REPORTER_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reporter.h"

namespace quorvex {

// Keeps what a test's code reports, as the lines standard error would show.
// The engine reports from its streaming threads, so the lines are guarded.
class RecordingReporter final : public Reporter {
 public:
  void Report(std::string_view text) override {
    const std::lock_guard lock(mutex_);
    lines_.push_back("quorvex: " + std::string(text));
  }
  std::vector<std::string> lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  // Forgets what was reported so far, so the next step's lines stand alone.
  void Clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_TESTING_RECORDING_REPORTER_H_
