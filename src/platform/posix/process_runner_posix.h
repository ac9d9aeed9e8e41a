#ifndef QUORVEX_PLATFORM_POSIX_PROCESS_RUNNER_POSIX_H_
#define QUORVEX_PLATFORM_POSIX_PROCESS_RUNNER_POSIX_H_

#include "platform/interrupts.h"
#include "platform/process_runner.h"

namespace quorvex {

// Starts programs with fork and execve and an argument vector: no shell
// sees the arguments, so every byte of a file name reaches the program. A
// child is killed when the thread that started it ends (on Linux), so
// nothing it does outlives the tool, even one killed outright.
//
// With `interrupts`, the child runs in a process group of its own, which a
// signal to the tool's group does not reach; a stop request while it runs
// ends that group (asked first, then forced) and the wait returns at once;
// the caller learns of the request from `interrupts`. Without, the child
// shares the tool's group and a stop request ends the tool as usual.
class PosixProcessRunner : public ProcessRunner {
 public:
  explicit PosixProcessRunner(const Interrupts* interrupts = nullptr) : interrupts_(interrupts) {}
  std::optional<uint32_t> RunRelayingOutput(const ProcessCommand& command, OutputRelay& relay) override;
  std::optional<CapturedRun> RunCapturingOutput(const ProcessCommand& command) override;
  std::string FindOnPath(const std::string& program) override;

 private:
  const Interrupts* interrupts_;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_POSIX_PROCESS_RUNNER_POSIX_H_
