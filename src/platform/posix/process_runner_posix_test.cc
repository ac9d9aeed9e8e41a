/*
 * Runs real programs, mostly /bin/sh scripts, through PosixProcessRunner and checks the results:
 * exit codes and signal deaths, arguments passed byte for byte, output relayed chunk by chunk,
 * which signals the tool and the child ignore, and that a stop request ends a watched child's
 * whole process group. Several helpers read Linux's /proc files, so these tests assume Linux.
 */
#include "platform/posix/process_runner_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/testing/manual_interrupts.h"

namespace quorvex {
namespace {

ProcessCommand Shell(const std::string& script, std::vector<std::string> extra = {}) {
  // "sh" becomes the script's $0, so the extra arguments appended after it arrive as $1, $2 and
  // onward.
  ProcessCommand command{{"/bin/sh", "-c", script, "sh"}, ""};
  command.arguments.insert(command.arguments.end(), extra.begin(), extra.end());
  return command;
}

// Keeps what a child writes, chunk by chunk as it came.
class Collected final : public OutputRelay {
 public:
  // Each call carries the bytes of one read, so the number of chunks shows how the output was
  // split.
  void Relay(std::string_view bytes) override { chunks.emplace_back(bytes); }
  std::vector<std::string> chunks;
};

// Runs a command, keeping its output aside.
std::optional<uint32_t> RunAside(PosixProcessRunner& runner, const ProcessCommand& command) {
  Collected output;
  return runner.RunRelayingOutput(command, output);
}

// Sets a signal's disposition for one test and puts the old one back.
class ScopedDisposition {
 public:
  ScopedDisposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction replacement {};
    replacement.sa_handler = handler;
    sigemptyset(&replacement.sa_mask);
    // saved_ receives the old disposition for the destructor to put back.
    sigaction(signal, &replacement, &saved_);
  }
  ~ScopedDisposition() { sigaction(signal_, &saved_, nullptr); }
  ScopedDisposition(const ScopedDisposition&) = delete;
  ScopedDisposition& operator=(const ScopedDisposition&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

// Queries the current handler without changing it.
void (*Disposition(int signal))(int) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

// The signals a process ignores, from its /proc status line "SigIgn:".
uint64_t IgnoredSignalsOfChild(PosixProcessRunner& runner) {
  // exec makes grep take the shell's place, so /proc/self/status describes the process the runner
  // started. When the run fails, every bit is set, so each "not ignored" check fails.
  const std::optional<CapturedRun> run = runner.RunCapturingOutput(Shell("exec grep SigIgn /proc/self/status"));
  if (!run) return ~uint64_t{0};
  // The hex mask follows the colon, e.g. "SigIgn:\t0000000000000001" gives 1, meaning SIGHUP is
  // ignored.
  return std::stoull(run->standardOutput.substr(run->standardOutput.find(':') + 1), nullptr, 16);
}

// Signal n is bit n-1; SIGHUP, 1, is bit 0.
bool Ignores(uint64_t mask, int signal) { return (mask >> (signal - 1)) & 1; }

std::filesystem::path TemporaryName(const std::string& stem) {
  return std::filesystem::temp_directory_path() / (stem + std::to_string(std::random_device()()));
}

TEST(PosixProcessRunnerTest, ExitCodesAndSignalDeaths) {
  PosixProcessRunner runner;
  EXPECT_EQ(RunAside(runner, Shell("exit 0")), 0u);
  EXPECT_EQ(RunAside(runner, Shell("exit 3")), 3u);
  // A shell that kills itself reports SignalExitCode of the signal rather than a plain exit
  // number.
  EXPECT_EQ(RunAside(runner, Shell("kill -TERM $$")), SignalExitCode(SIGTERM));
  EXPECT_EQ(RunAside(runner, Shell("kill -KILL $$")), SignalExitCode(SIGKILL));
  // Output written before the crash is still captured.
  const std::optional<CapturedRun> captured = runner.RunCapturingOutput(Shell("echo partial; kill -SEGV $$"));
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->exitCode, SignalExitCode(SIGSEGV));
  EXPECT_EQ(captured->standardOutput, "partial\n");
}

TEST(PosixProcessRunnerTest, ArgumentsArriveIntactWithoutAShell) {
  PosixProcessRunner runner;
  const std::vector<std::string> names = {
      "a b.mkv", "\"quoted\" 'too'", "-leading.mkv", "caf\xc3\xa9", "l\xe9", "$HOME;`x`|*", ""};
  const std::optional<CapturedRun> run = runner.RunCapturingOutput(Shell("printf '%s|' \"$@\"", names));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exitCode, 0u);
  EXPECT_EQ(run->standardOutput, "a b.mkv|\"quoted\" 'too'|-leading.mkv|caf\xc3\xa9|l\xe9|$HOME;`x`|*||");
}

TEST(PosixProcessRunnerTest, RelayedOutputArrivesAsItComes) {
  PosixProcessRunner runner;
  Collected output;
  const std::optional<uint32_t> ended =
      runner.RunRelayingOutput(Shell("printf 'Progress: 50%%\\r'; sleep 0.3; printf 'Progress: 100%%\\r\\n'"), output);
  EXPECT_EQ(ended, 0u);
  ASSERT_EQ(output.chunks.size(), 2u) << "the first chunk before the program ended";
  EXPECT_EQ(output.chunks[0], "Progress: 50%\r");
  EXPECT_EQ(output.chunks[1], "Progress: 100%\r\n");
}

TEST(PosixProcessRunnerTest, CaptureTakesStandardOutputOnly) {
  PosixProcessRunner runner;
  const std::optional<CapturedRun> run =
      runner.RunCapturingOutput(Shell("echo out; echo err >&2; head -c 100000 /dev/zero; read x; exit 1"));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exitCode, 1u);
  EXPECT_EQ(run->standardOutput, "out\n" + std::string(100000, '\0'));
}

TEST(PosixProcessRunnerTest, ProgramsThatCannotStart) {
  PosixProcessRunner runner;
  // An empty argument list and a missing program both give nullopt rather than an exit code.
  EXPECT_EQ(RunAside(runner, {{}, ""}), std::nullopt);
  EXPECT_EQ(RunAside(runner, {{"/nonexistent/mkvmerge"}, ""}), std::nullopt);
  EXPECT_EQ(runner.RunCapturingOutput({{"/nonexistent/mkvmerge"}, ""}), std::nullopt);

  const std::filesystem::path notAProgram = TemporaryName("quorvex-not-a-program-");
  std::ofstream(notAProgram) << "\x01\x02 not a program\n";
  // Without execute permission execve fails, so no exit code is reported.
  EXPECT_EQ(RunAside(runner, {{notAProgram.string()}, ""}), std::nullopt) << "not executable";
  std::filesystem::permissions(notAProgram, std::filesystem::perms::owner_all);
  // Executable but of no known format and without "#!": execve fails and, unlike execvp, does not
  // retry through a shell.
  EXPECT_EQ(RunAside(runner, {{notAProgram.string()}, ""}), std::nullopt) << "no known format";
  std::filesystem::remove(notAProgram);
}

TEST(PosixProcessRunnerTest, InterruptDuringTheWaitReachesTheChildAlone) {
  PosixProcessRunner runner;
  // The child interrupts its parent, the tool, which must live on and learn
  // the child's exit code; then it dies of the same signal itself.
  EXPECT_EQ(RunAside(runner, Shell("kill -INT $PPID; kill -TERM $PPID; kill -HUP $PPID; exit 4")), 4u);
  // Only the tool ignores SIGINT while it waits; the child starts at the default, so signalling
  // itself kills it.
  EXPECT_EQ(RunAside(runner, Shell("kill -INT $$")), SignalExitCode(SIGINT));
  const std::optional<CapturedRun> run = runner.RunCapturingOutput(Shell("kill -INT $PPID; exit 5"));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exitCode, 5u);
}

TEST(PosixProcessRunnerTest, DispositionsAreRestoredAfterTheWait) {
  PosixProcessRunner runner;
  // A real handler, not SIG_IGN or SIG_DFL, is installed so that its exact restoration can be
  // checked after both kinds of run.
  ScopedDisposition handled(SIGTERM, [](int) {});
  void (*handler)(int) = Disposition(SIGTERM);
  ASSERT_EQ(RunAside(runner, Shell("exit 0")), 0u);
  ASSERT_TRUE(runner.RunCapturingOutput(Shell("exit 0")));
  EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
  EXPECT_EQ(Disposition(SIGHUP), SIG_DFL);
  EXPECT_EQ(Disposition(SIGTERM), handler);
}

TEST(PosixProcessRunnerTest, ChildStartsWithDefaultDispositions) {
  PosixProcessRunner runner;
  ScopedDisposition brokenPipesIgnored(SIGPIPE, SIG_IGN);  // as the tool's main sets it
  // The tool ignores SIGPIPE, yet the child must start with SIGPIPE and the interrupts at their
  // defaults.
  const uint64_t ignored = IgnoredSignalsOfChild(runner);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(Ignores(ignored, signal)) << signal;
}

TEST(PosixProcessRunnerTest, ChildKeepsInterruptsTheToolInheritedAsIgnored) {
  PosixProcessRunner runner;
  ScopedDisposition likeNohup(SIGHUP, SIG_IGN);
  // An interrupt the tool inherited as ignored stays ignored in the child and in the tool
  // afterwards.
  const uint64_t ignored = IgnoredSignalsOfChild(runner);
  EXPECT_TRUE(Ignores(ignored, SIGHUP));
  EXPECT_FALSE(Ignores(ignored, SIGINT));
  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
}

TEST(PosixProcessRunnerTest, ExitCodeIsReadEvenWhenChildEndingsAreIgnored) {
  PosixProcessRunner runner;
  // With SIGCHLD ignored, the kernel reaps children on its own and no status could be read; exit 6
  // still arrives, and the disposition is back to ignored afterwards.
  ScopedDisposition reaped(SIGCHLD, SIG_IGN);
  EXPECT_EQ(RunAside(runner, Shell("exit 6")), 6u);
  EXPECT_EQ(Disposition(SIGCHLD), SIG_IGN);
}

// Whether the process runs: a zombie, ended but not yet reaped by whoever
// took it over, counts as gone.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name in parentheses may itself contain ")" or spaces, so the last ")" is found;
  // the state letter sits two characters after it, and "Z" marks a zombie.
  const size_t afterName = line.rfind(')');
  return afterName != std::string::npos && afterName + 2 < line.size() && line[afterName + 2] != 'Z';
}

bool HasContents(const std::filesystem::path& file) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  // A missing or empty file counts as not written yet.
  return !error && size > 0;
}

// The process id and the process group of the shell the command runs in.
std::pair<long, long> IdAndGroup(PosixProcessRunner& runner) {
  const std::optional<CapturedRun> run =
      runner.RunCapturingOutput(Shell("read -r line < /proc/$$/stat; set -- $line; echo $1 $5"));
  std::istringstream words(run ? run->standardOutput : "");
  std::pair<long, long> ids{-1, -2};
  words >> ids.first >> ids.second;
  return ids;
}

TEST(PosixProcessRunnerTest, AWatchedChildRunsInAGroupOfItsOwnAndAStopEndsTheWholeGroup) {
  ManualInterrupts interrupts;
  const InterruptWatch watch(interrupts);
  PosixProcessRunner watched(&interrupts);
  const std::pair<long, long> ids = IdAndGroup(watched);
  EXPECT_EQ(ids.first, ids.second) << "its own group, which the tool's Ctrl+C does not reach";
  PosixProcessRunner unwatched;
  EXPECT_EQ(IdAndGroup(unwatched).second, static_cast<long>(::getpgrp())) << "the tool's group, as the terminal's";

  // What the child starts goes with it.
  const std::filesystem::path started = TemporaryName("quorvex-started-");
  std::thread stop([&] {
    // Waits up to 500 × 10 ms = 5 s for the shell to write the grandchild's pid, then requests the
    // stop either way.
    for (int waited = 0; waited < 500 && !HasContents(started); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    interrupts.Request();
  });
  const auto start = std::chrono::steady_clock::now();
  const std::optional<uint32_t> ended =
      RunAside(watched, Shell("sleep 30 & echo $! > \"$1\"; wait", {started.string()}));
  stop.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The shell died of the first, asking SIGTERM, not of the forced SIGKILL that would follow
  // later.
  EXPECT_EQ(ended, SignalExitCode(SIGTERM));
  pid_t grandchild = 0;
  std::ifstream(started) >> grandchild;
  std::filesystem::remove(started);
  ASSERT_GT(grandchild, 0);
  // Allows up to 1 s for the grandchild to end; once reparented, it may linger as a zombie, which
  // Running counts as gone.
  for (int waited = 0; waited < 100 && Running(grandchild); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Running(grandchild)) << "the child's own child was stopped too";
}

}  // namespace
}  // namespace quorvex
