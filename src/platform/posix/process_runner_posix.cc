#include "platform/posix/process_runner_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <array>
#include <string>
#include <vector>

#include "platform/posix/mkvmerge_path_search.h"

extern char** environ;

namespace quorvex {
namespace {

// An exit code for a child whose end could not be learnt: any code above 1
// reads as an error, so nothing is taken for a success.
constexpr uint32_t kUnknownExitCode = 0xFFFFFFFFu;

// The signals that stop the tool from the terminal or the system.
constexpr std::array<int, 4> kInterrupts = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Unless the run watches for the interrupts (then they are stop requests
// it acts on), the tool ignores them while it waits for a child, so that
// its clean-up after the child always runs; the child, in the same process
// group, still receives them. SIGCHLD is held at its default meanwhile:
// inherited as ignored, it would let the system reap the child before its
// exit code could be read.
class WaitingSignals {
 public:
  explicit WaitingSignals(bool watched) {
    for (size_t i = 0; i < kInterrupts.size(); ++i) {
      if (watched) {
        interrupts_[i].Peek(kInterrupts[i]);
      } else {
        interrupts_[i].Set(kInterrupts[i], SIG_IGN);
      }
    }
    childEnded_.Set(SIGCHLD, SIG_DFL);
  }
  ~WaitingSignals() {
    childEnded_.Restore(SIGCHLD);
    for (size_t i = 0; i < kInterrupts.size(); ++i) interrupts_[i].Restore(kInterrupts[i]);
  }
  WaitingSignals(const WaitingSignals&) = delete;
  WaitingSignals& operator=(const WaitingSignals&) = delete;

  // Whether the tool was started with interrupt `i` ignored (a program
  // started under nohup, a background job of a script): whoever started it
  // asked for that, and the child is started so too.
  bool WasIgnored(size_t i) const { return interrupts_[i].WasIgnored(); }

 private:
  class Saved {
   public:
    void Set(int signal, void (*handler)(int)) {
      struct sigaction replacement {};
      replacement.sa_handler = handler;
      sigemptyset(&replacement.sa_mask);
      valid_ = ::sigaction(signal, &replacement, &action_) == 0;
    }
    // Learns the disposition without changing it.
    void Peek(int signal) {
      ::sigaction(signal, nullptr, &action_);
      peeked_ = true;
    }
    void Restore(int signal) const {
      if (valid_) ::sigaction(signal, &action_, nullptr);
    }
    bool WasIgnored() const { return (valid_ || peeked_) && action_.sa_handler == SIG_IGN; }

   private:
    struct sigaction action_ {};
    bool valid_ = false;
    bool peeked_ = false;
  };

  std::array<Saved, kInterrupts.size()> interrupts_{};
  Saved childEnded_;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Both ends of a pipe whose descriptors close on exec; the child's end is
// put in place by dup2, which clears the flag on the copy.
struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
  bool Open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read.Reset(ends[0]);
    write.Reset(ends[1]);
    return true;
  }
};

// What the child gets besides its arguments: everything is decided before
// the fork, since the child of a threaded program may only make plain
// system calls until it runs its program.
struct ChildPlan {
  std::vector<char*> argv;
  int standardInput = -1;   // a descriptor to read from, or -1 to keep the tool's
  int standardOutput = -1;  // a descriptor to write to, or -1 to keep the tool's
  int standardError = -1;
  bool ownGroup = false;
  // The signals the child starts with ignored; every other one the tool
  // handles starts at its default.
  std::array<bool, kInterrupts.size()> ignored{};
  pid_t parent = 0;
  int failureReport = -1;  // where the child writes errno when it cannot start
};

[[noreturn]] void BecomeChild(const ChildPlan& plan) {
  // A group of its own, so that the terminal's Ctrl+C and a signal to the
  // tool's group reach only the tool, which ends the child's whole group
  // itself: a child that installs its own handlers cannot be aborted
  // behind the tool's back.
  if (plan.ownGroup) ::setpgid(0, 0);
#ifdef __linux__
  // The child ends with the thread that started it, even when the tool is
  // killed outright and cannot stop it. The tool may have gone already.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != plan.parent) ::_exit(127);
#endif
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kInterrupts.size(); ++i) {
    action.sa_handler = plan.ignored[i] ? SIG_IGN : SIG_DFL;
    ::sigaction(kInterrupts[i], &action, nullptr);
  }
  // The tool ignores broken pipes for its own sake only.
  action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &action, nullptr);
  ::sigaction(SIGCHLD, &action, nullptr);
  // The run holds the interrupts back in its threads; the program must not
  // inherit that.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.standardInput >= 0) ::dup2(plan.standardInput, STDIN_FILENO);
  if (plan.standardOutput >= 0) ::dup2(plan.standardOutput, STDOUT_FILENO);
  if (plan.standardError >= 0) ::dup2(plan.standardError, STDERR_FILENO);
  ::execve(plan.argv[0], plan.argv.data(), environ);
  const int failure = errno;
  [[maybe_unused]] const ssize_t written = ::write(plan.failureReport, &failure, sizeof failure);
  ::_exit(127);
}

// A started child: its process id, which is also its group's when it has
// a group of its own.
struct Child {
  pid_t pid = 0;
  bool ownGroup = false;
};

// Starts the program named by the first argument (a path; no PATH search).
std::optional<Child> Start(const ProcessCommand& command, const WaitingSignals& signals, bool ownGroup,
                           int standardInput, int standardOutput, int standardError) {
  if (command.arguments.empty()) return std::nullopt;
  std::vector<std::string> arguments = command.arguments;
  ChildPlan plan;
  for (std::string& argument : arguments) plan.argv.push_back(argument.data());
  plan.argv.push_back(nullptr);
  plan.standardInput = standardInput;
  plan.standardOutput = standardOutput;
  plan.standardError = standardError;
  plan.ownGroup = ownGroup;
  for (size_t i = 0; i < kInterrupts.size(); ++i) plan.ignored[i] = signals.WasIgnored(i);
  plan.parent = ::getpid();
  Pipe report;
  if (!report.Open()) return std::nullopt;
  plan.failureReport = report.write.get();

  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) BecomeChild(plan);
  // Set on both sides, so the group exists whichever runs first.
  if (ownGroup) ::setpgid(pid, pid);
  report.write.Close();
  // The report closes unread when the program runs; it holds errno when it
  // could not.
  int failure = 0;
  ssize_t got;
  while ((got = ::read(report.read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  return Child{pid, ownGroup};
}

// How often a watched wait looks for a stop request, and how long a child
// asked to stop may take before it is forced to.
constexpr int kPollMilliseconds = 10;
constexpr int kGraceMilliseconds = 1000;

// Ends the child on a stop request: asked first, as the terminal would,
// then forced when it does not end in time. A child with a group of its
// own is ended with everything it started.
class ChildStopper {
 public:
  ChildStopper(const Child& child, const Interrupts* interrupts) : child_(child), interrupts_(interrupts) {}
  // Called between the steps of a wait.
  void Check() {
    if (interrupts_ == nullptr) return;
    if (waited_ < 0 && interrupts_->RequestSeen()) {
      Signal(SIGTERM);
      waited_ = 0;
    } else if (waited_ >= 0 && (waited_ += kPollMilliseconds) >= kGraceMilliseconds && !forced_) {
      Signal(SIGKILL);
      forced_ = true;
    }
  }

 private:
  void Signal(int signal) const { ::kill(child_.ownGroup ? -child_.pid : child_.pid, signal); }

  Child child_;
  const Interrupts* interrupts_;
  int waited_ = -1;  // since the child was asked to stop
  bool forced_ = false;
};

void Pause() {
  const timespec step{0, kPollMilliseconds * 1000000L};
  ::nanosleep(&step, nullptr);
}

uint32_t WaitForExitCode(const Child& child, const Interrupts* interrupts) {
  int status = 0;
  ChildStopper stopper(child, interrupts);
  for (;;) {
    const pid_t ended = ::waitpid(child.pid, &status, interrupts == nullptr ? 0 : WNOHANG);
    if (ended == child.pid) break;
    if (ended < 0 && errno != EINTR) return kUnknownExitCode;
    if (ended == 0) {
      stopper.Check();
      Pause();
    }
  }
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return SignalExitCode(WTERMSIG(status));
  return kUnknownExitCode;
}

}  // namespace

namespace {

// Starts `command` with its standard output into a pipe, standard input
// from nothing and standard error `standardError` (-1: the tool's), hands
// what it writes to `take` as it comes and answers its exit code; nullopt
// when it cannot start.
template <class Take>
std::optional<uint32_t> RunReading(const ProcessCommand& command, const Interrupts* interrupts, bool quiet,
                                   Take take) {
  Pipe output;
  if (!output.Open()) return std::nullopt;
  const FileDescriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (nothing.get() < 0) return std::nullopt;

  // Ignoring starts before the child does, so no interrupt can fall between.
  const WaitingSignals signals(interrupts != nullptr);
  const std::optional<Child> child = Start(command, signals, interrupts != nullptr, nothing.get(),
                                           output.write.get(), quiet ? nothing.get() : -1);
  output.write.Close();  // so that reading ends when the child's copy closes
  if (!child) return std::nullopt;

  std::array<char, 4096> buffer;
  ChildStopper stopper(*child, interrupts);
  pollfd readable{output.read.get(), POLLIN, 0};
  for (;;) {
    // A child that hangs (reading a pipe that never ends) must still stop
    // when asked, so the read waits only as long as a poll step.
    if (interrupts != nullptr) {
      const int ready = ::poll(&readable, 1, kPollMilliseconds);
      if (ready == 0 || (ready < 0 && errno == EINTR)) {
        stopper.Check();
        continue;
      }
    }
    const ssize_t got = ::read(output.read.get(), buffer.data(), buffer.size());
    if (got > 0) {
      take(std::string_view(buffer.data(), static_cast<size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  output.read.Close();  // a child still writing gets SIGPIPE instead of blocking the wait
  return WaitForExitCode(*child, interrupts);
}

}  // namespace

std::optional<uint32_t> PosixProcessRunner::RunRelayingOutput(const ProcessCommand& command, OutputRelay& relay) {
  return RunReading(command, interrupts_, false, [&](std::string_view bytes) { relay.Relay(bytes); });
}

std::optional<CapturedRun> PosixProcessRunner::RunCapturingOutput(const ProcessCommand& command) {
  CapturedRun run;
  const std::optional<uint32_t> exitCode =
      RunReading(command, interrupts_, true, [&](std::string_view bytes) { run.standardOutput.append(bytes); });
  if (!exitCode) return std::nullopt;
  run.exitCode = *exitCode;
  return run;
}

std::string PosixProcessRunner::FindOnPath(const std::string& program) {
  const std::string folder = FindProgramFolder(ProgramSearchPath(), program);
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder + program : folder + '/' + program;
}

}  // namespace quorvex
