#ifndef QUORVEX_PLATFORM_WINDOWS_PROCESS_RUNNER_WINDOWS_H_
#define QUORVEX_PLATFORM_WINDOWS_PROCESS_RUNNER_WINDOWS_H_

#include "platform/interrupts.h"
#include "platform/process_runner.h"

namespace quorvex {

// Starts programs with CreateProcessA on the command's exact `commandLine`
// (no application name, so the program is the line's first, quoted item)
// and waits for them without a time-out. Each child runs in a job object
// that ends it, and whatever it started, when the tool ends. With
// `interrupts`, the child gets a process group of its own, and a stop
// request while it runs ends its job and the wait.
class WindowsProcessRunner : public ProcessRunner {
 public:
  explicit WindowsProcessRunner(const Interrupts* interrupts = nullptr) : interrupts_(interrupts) {}
  std::optional<uint32_t> RunRelayingOutput(const ProcessCommand& command, OutputRelay& relay) override;
  std::optional<CapturedRun> RunCapturingOutput(const ProcessCommand& command) override;
  std::string FindOnPath(const std::string& program) override;

 private:
  const Interrupts* interrupts_;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_WINDOWS_PROCESS_RUNNER_WINDOWS_H_
