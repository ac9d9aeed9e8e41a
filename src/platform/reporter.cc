#include "platform/reporter.h"

#include <mutex>
#include <string>

#include "platform/standard_error.h"

namespace quorvex {
namespace {

class StandardErrorLines final : public Reporter {
 public:
  void Report(std::string_view text) override {
    std::string line = "quorvex: ";
    line += text;
    std::lock_guard lock(writing_);
    WriteErrorLine(line);
  }

 private:
  std::mutex writing_;
};

}  // namespace

Reporter& StandardErrorReporter() {
  static StandardErrorLines reporter;
  return reporter;
}

}  // namespace quorvex
