#ifndef QUORVEX_PLATFORM_POSIX_PROCESS_RUNNER_POSIX_H_
#define QUORVEX_PLATFORM_POSIX_PROCESS_RUNNER_POSIX_H_

#include "platform/interrupts.h"
#include "platform/process_runner.h"

namespace quorvex {

// Starts programs with posix_spawn and an argument vector: no shell sees
// the arguments, so every byte of a file name reaches the program.
//
// With `interrupts`, a stop request while a child runs ends the child (asked
// first, then forced) and the wait returns at once; the caller learns of the
// request from `interrupts`. Without, a stop request ends the tool as usual.
class PosixProcessRunner : public ProcessRunner {
 public:
  explicit PosixProcessRunner(const Interrupts* interrupts = nullptr) : interrupts_(interrupts) {}
  std::optional<uint32_t> RunInConsole(const ProcessCommand& command) override;
  std::optional<CapturedRun> RunCapturingOutput(const ProcessCommand& command) override;

 private:
  const Interrupts* interrupts_;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_POSIX_PROCESS_RUNNER_POSIX_H_
