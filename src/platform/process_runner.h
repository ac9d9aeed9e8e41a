#ifndef QUORVEX_PLATFORM_PROCESS_RUNNER_H_
#define QUORVEX_PLATFORM_PROCESS_RUNNER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// A program to start. POSIX hands `arguments` (argv, the program path first)
// to the program without a shell; Windows hands it `commandLine`, which the
// caller builds by the quoting rules of the program it starts.
struct ProcessCommand {
  std::vector<std::string> arguments;
  std::string commandLine;
};

struct CapturedRun {
  uint32_t exitCode = 0;
  std::string standardOutput;
};

// Exit code of a process killed by a signal: top bit set, so it always reads
// as an error code.
constexpr uint32_t SignalExitCode(int signal) { return 0x80000000u | static_cast<uint32_t>(signal); }

// Receives what a program writes to its standard output, as it comes.
class OutputRelay {
 public:
  virtual ~OutputRelay() = default;
  virtual void Relay(std::string_view bytes) = 0;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs with its standard output handed to `relay` as it comes and the
  // tool's standard error as its own, and waits for the end; nullopt when
  // the program cannot be started. Interrupt signals reach the child, not
  // the tool, during the wait, so the caller's clean-up always runs; a
  // runner that watches for stop requests ends the child, and what it
  // started, on one instead. A signal the tool was started with ignored
  // starts the child ignored, and the child ends when the tool does,
  // however it ends.
  virtual std::optional<uint32_t> RunRelayingOutput(const ProcessCommand& command, OutputRelay& relay) = 0;
  // Runs with standard output read through a pipe; nullopt when it cannot start.
  virtual std::optional<CapturedRun> RunCapturingOutput(const ProcessCommand& command) = 0;
  // The full name of the first program called `program` in the folders the
  // system searches for programs (PATH); empty when there is none.
  virtual std::string FindOnPath(const std::string& program) = 0;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_PROCESS_RUNNER_H_
