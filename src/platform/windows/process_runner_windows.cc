#include "platform/windows/process_runner_windows.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/windows/win32_handle.h"

namespace quorvex {
namespace {

// Ties the lifetime of a child, and of everything it starts, to the tool's:
// a job object ends every process in it when its last handle closes, which
// the system does when the tool ends, however it ends.
class ChildJob {
 public:
  ChildJob() : job_(CreateJobObjectA(nullptr, nullptr)) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_.valid() &&
        !SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      job_.Close();
    }
  }
  // A tool that runs in a job of its own which forbids another leaves its
  // children outside one: they are then ended one by one.
  bool Adopt(HANDLE process) {
    adopted_ = job_.valid() && AssignProcessToJobObject(job_.get(), process) != FALSE;
    return adopted_;
  }
  bool adopted() const { return adopted_; }
  HANDLE get() const { return job_.get(); }

 private:
  Win32Handle job_;
  bool adopted_ = false;
};

struct StartedProcess {
  Win32Handle process;
  Win32Handle thread;
  std::unique_ptr<ChildJob> job;
};

// CreateProcessA may write into the command line, so it gets a copy. The
// child starts suspended until it is in its job, so nothing it starts can
// escape it. Watched, it gets a process group of its own, which Ctrl+C
// does not reach: the tool ends it on a stop request instead.
std::optional<StartedProcess> Start(const std::string& commandLine, bool inheritHandles, STARTUPINFOA& startup,
                                    bool watched) {
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  PROCESS_INFORMATION info{};
  const DWORD flags = CREATE_SUSPENDED | (watched ? CREATE_NEW_PROCESS_GROUP : 0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, flags, nullptr, nullptr,
                      &startup, &info)) {
    return std::nullopt;
  }
  StartedProcess started{Win32Handle(info.hProcess), Win32Handle(info.hThread), std::make_unique<ChildJob>()};
  started.job->Adopt(started.process.get());
  ResumeThread(started.thread.get());
  return started;
}

// Ctrl+C during the wait is for the child: the tool lives on, so the
// caller's clean-up (restoring a backup, deleting the timecode file) runs.
// The child was started before this, so it does not inherit the ignoring.
class InterruptsIgnored {
 public:
  InterruptsIgnored() : ignoring_(SetConsoleCtrlHandler(nullptr, TRUE) != FALSE) {}
  ~InterruptsIgnored() {
    if (ignoring_) SetConsoleCtrlHandler(nullptr, FALSE);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  bool ignoring_;
};

// The exit code of a child ended on the user's stop request, as Windows
// gives a program ended by Ctrl+C.
constexpr DWORD kStoppedExitCode = 0xC000013Au;

uint32_t WaitForExitCode(const StartedProcess& started, const Interrupts* interrupts) {
  // A watched wait looks for a stop request between short waits and ends
  // the child on one.
  while (WaitForSingleObject(started.process.get(), interrupts == nullptr ? INFINITE : 10) == WAIT_TIMEOUT) {
    if (interrupts->RequestSeen()) {
      // With everything it started, where it could be put in a job.
      if (started.job->adopted()) {
        TerminateJobObject(started.job->get(), kStoppedExitCode);
      } else {
        TerminateProcess(started.process.get(), kStoppedExitCode);
      }
      WaitForSingleObject(started.process.get(), INFINITE);
      break;
    }
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(started.process.get(), &exitCode);
  return exitCode;
}

}  // namespace

namespace {

// Starts `command` with its standard output into a pipe, hands what it
// writes to `take` as it comes and answers its exit code; nullopt when it
// cannot start.
template <class Take>
std::optional<uint32_t> RunReading(const ProcessCommand& command, const Interrupts* interrupts, Take take) {
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return std::nullopt;
  Win32Handle reader(readEnd);
  Win32Handle writer(writeEnd);
  // Only the write end goes to the child; holding the read end there too
  // would keep the pipe open after the child's end.
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof(STARTUPINFOA);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writer.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::optional<StartedProcess> started = Start(command.commandLine, true, startup, interrupts != nullptr);
  // Our copy of the write end must go, or the read below never sees the end.
  writer.Close();
  if (!started) return std::nullopt;

  // Unwatched, Ctrl+C is for the child alone; watched, the run acts on it.
  std::optional<InterruptsIgnored> ignored;
  if (interrupts == nullptr) ignored.emplace();
  char chunk[4096];
  bool ended = false;
  for (;;) {
    // Watched, the pipe is looked into between short waits, so that a stop
    // request is heard while the child writes nothing; the wait below then
    // ends the child. Once the child has ended, what it wrote last is
    // still read; a process it started may hold the pipe open, so its end
    // is not waited for.
    if (interrupts != nullptr) {
      DWORD available = 0;
      if (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr)) break;
      if (available == 0) {
        if (ended || interrupts->RequestSeen()) break;
        ended = WaitForSingleObject(started->process.get(), 10) == WAIT_OBJECT_0;
        continue;
      }
    }
    DWORD got = 0;
    if (!ReadFile(reader.get(), chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    take(std::string_view(chunk, got));
  }
  // The handles close when `started` goes, after the exit code is read.
  return WaitForExitCode(*started, interrupts);
}

}  // namespace

std::optional<uint32_t> WindowsProcessRunner::RunRelayingOutput(const ProcessCommand& command, OutputRelay& relay) {
  return RunReading(command, interrupts_, [&](std::string_view bytes) { relay.Relay(bytes); });
}

std::optional<CapturedRun> WindowsProcessRunner::RunCapturingOutput(const ProcessCommand& command) {
  CapturedRun run;
  const std::optional<uint32_t> exitCode =
      RunReading(command, interrupts_, [&](std::string_view bytes) { run.standardOutput.append(bytes); });
  if (!exitCode) return std::nullopt;
  run.exitCode = *exitCode;
  return run;
}

std::string WindowsProcessRunner::FindOnPath(const std::string& program) {
  char found[MAX_PATH];
  const DWORD length = SearchPathA(nullptr, program.c_str(), nullptr, sizeof found, found, nullptr);
  return length > 0 && length < sizeof found ? std::string(found, length) : std::string();
}

}  // namespace quorvex
