// Ctrl+C during a remux, as a user presses it, and every stop request
// while the run waits on a pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "e2e_support.h"
#include "ts_rewrite.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kMuxing = "Muxing source file to Matroska container. Please wait...";
constexpr const char* kDemuxing = "Demuxing source file streams. Please wait...";
constexpr const char* kAborted = "User aborted muxing.";

// Whether the process has ended; it is left for its parent to reap.
// Whether the process has `file` open.
bool HasOpen(int processId, const std::string& file) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(file, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(processId) + "/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted) return true;
  }
  return false;
}

bool Ended(int processId) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(processId), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

TEST(InterruptE2eTest, CtrlCDuringARemuxIsAUserAbort) {
  ScratchDirectory dir;
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=20:size=96x64:rate=25", "-c:v", "libx264", "-g", "25", "-f",
             "mpegts", dir / "film.ts"});
  const std::string source = ReadFile(dir / "film.ts");
  // The Matroska file goes into a pipe that is not drained until the
  // interrupt has come, so the run is surely still going when it comes.
  const std::string pipe = dir / "film.mkv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const CommandResult run = RunQuorvex({dir / "film.ts", pipe}, {}, [&](int processId) {
    // Opened without waiting, so a run that never gets to write cannot hang the test.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    // Once the pipe is about full the run is streaming (a Matroska header
    // alone is far smaller), and stuck until the pipe is drained.
    const int capacity = reader >= 0 ? ::fcntl(reader, F_GETPIPE_SZ) : 0;
    for (int waited = 0; waited < 6000; ++waited) {
      int queued = 0;
      if (reader < 0 || (::ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity / 2)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(processId, SIGINT);
    if (reader < 0) return;
    ::fcntl(reader, F_SETFL, 0);
    char buffer[65536];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
    ::close(reader);
  });
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(run.output), (std::vector<std::string>{"Muxing source file to Matroska container. Please wait...",
                                                         "User aborted muxing."}));
  EXPECT_EQ(ReadFile(dir / "film.ts"), source);
}

TEST(InterruptE2eTest, EveryStopEndsARunThatWaitsOnAPipeAtOnce) {
  ScratchDirectory dir;
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=20:size=96x64:rate=25", "-c:v", "libx264", "-g", "25", "-f",
             "mpegts", dir / "film.ts"});
  struct Case {
    const char* name;
    std::string fifo;  // the destination that is a pipe
    std::vector<std::string> arguments;
    const char* firstLine;
    bool reader;  // a reader that opens the pipe and never reads
  };
  const Case cases[] = {
      {"a pipe with no reader", "film.mkv", {dir / "film.ts", dir / "film.mkv"}, kMuxing, false},
      {"a pipe whose reader never reads", "film.mkv", {dir / "film.ts", dir / "film.mkv"}, kMuxing, true},
      {"-demux into a pipe with no reader", "out.1.mpv", {dir / "film.ts", dir / "out", "-demux"}, kDemuxing, false},
      {"-demux into a pipe whose reader never reads", "out.1.mpv", {dir / "film.ts", dir / "out", "-demux"},
       kDemuxing, true},
  };
  std::vector<double> seconds;
  for (const Case& c : cases) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
      const std::string pipe = dir / c.fifo;
      fs::remove(pipe);
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      int reader = -1;
      Clock::time_point signalled;
      bool forced = false;
      // A sanitizer build's leak check at exit takes tenths of a second,
      // which is not the run's to answer for here.
      const CommandResult run = RunQuorvex(c.arguments, {"ASAN_OPTIONS=detect_leaks=0"}, [&](int processId) {
        if (c.reader) {
          reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
          // Once the pipe is about full the run is stuck writing.
          const int capacity = reader >= 0 ? ::fcntl(reader, F_GETPIPE_SZ) : 0;
          int queued = 0;
          for (int waited = 0; waited < 3000 && !Ended(processId); ++waited) {
            if (reader < 0 || (::ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity / 2)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        } else {
          // Time to probe the source and reach the pipe, which no one opens.
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        signalled = Clock::now();
        ::kill(processId, signal);
        // A run that does not stop would hold up the test: bounded here.
        while (!Ended(processId) && Clock::now() - signalled < std::chrono::seconds(3)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!Ended(processId)) {
          forced = true;
          ::kill(processId, SIGKILL);
        }
      });
      const double took = std::chrono::duration<double>(Clock::now() - signalled).count();
      if (reader >= 0) ::close(reader);
      seconds.push_back(took);
      EXPECT_FALSE(forced) << "the run ignored the stop";
      EXPECT_LT(took, 0.5);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(Lines(run.output), (std::vector<std::string>{c.firstLine, kAborted}));
      EXPECT_EQ(run.errorOutput, "");
      EXPECT_TRUE(fs::is_fifo(pipe)) << "a pipe is never replaced";
      EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"film.ts", c.fifo})) << "nothing left";
      fs::remove(pipe);
    }
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::cout << "time to exit after the stop: median " << median << " s, longest " << seconds.back() << " s\n";
  EXPECT_LT(median, 0.1);
}

TEST(InterruptE2eTest, AStopWhileTheSourceIsProbedIsTheOneLineOfTheRun) {
  // A recording whose second audio stream is declared but empty, so its
  // probing looks further for it, on a disk slow enough (each read takes a
  // tenth of a second) that the probing takes seconds.
  ScratchDirectory dir;
  const std::string source = dir / "film.ts";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=10:size=320x240:rate=25", "-f", "lavfi", "-i", "sine=d=10",
             "-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:v", "mpeg2video", "-b:v", "6M", "-c:a", "ac3",
             "-streamid", "0:0x100", "-streamid", "1:0x101", "-streamid", "2:0x102", "-f", "mpegts", source});
  ASSERT_GT(BlankPid(source, 0x101), 0);
  WriteText(dir / "film.mkv", "last week's film");
  struct Case {
    int signal;
    int afterMilliseconds;  // into the probing, which reads on until about 2.5 s after the source is opened
    bool demux;
  };
  const Case cases[] = {
      {SIGINT, 400, false},   {SIGTERM, 400, false},  {SIGHUP, 400, false},  {SIGQUIT, 400, false},
      {SIGINT, 1900, false},  {SIGTERM, 1900, false}, {SIGHUP, 1900, false}, {SIGQUIT, 1900, false},
      {SIGINT, 1900, true},   {SIGTERM, 1900, true},  {SIGHUP, 1900, true},  {SIGQUIT, 1900, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + " after " + std::to_string(c.afterMilliseconds) + " ms" +
                 (c.demux ? ", demux" : ""));
    std::vector<std::string> arguments{source, dir / "film.mkv"};
    if (c.demux) arguments.push_back("-demux");
    bool probing = false;
    Clock::time_point signalled;
    const CommandResult run = RunQuorvex(
        arguments,
        {std::string("LD_PRELOAD=") + QUORVEX_READ_ERROR_SHIM, "QUORVEX_BAD_FILE=" + source,
         "QUORVEX_SLOW_READ_MS=100", "ASAN_OPTIONS=verify_asan_link_order=0"},
        [&](int processId) {
          // Timed from the source's opening, which comes after the stop
          // handlers are set up: a loaded machine may be slow to start the
          // program.
          const Clock::time_point opening = Clock::now();
          while (!HasOpen(processId, source) && Clock::now() - opening < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMilliseconds));
          // Nothing staged yet: the graph is not built, the source still probed.
          probing = NamesIn(dir.path()) == std::set<std::string>{"film.ts", "film.mkv"};
          signalled = Clock::now();
          ::kill(processId, c.signal);
        });
    EXPECT_TRUE(probing) << "the stop came after the probing";
    EXPECT_LT(Clock::now() - signalled, std::chrono::milliseconds(500));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.output), (std::vector<std::string>{c.demux ? kDemuxing : kMuxing, kAborted}));
    EXPECT_EQ(run.errorOutput, "") << "no line of the work the stop cut short";
    EXPECT_EQ(ReadFile(dir / "film.mkv"), "last week's film");
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"film.ts", "film.mkv"}));
  }
}

TEST(InterruptE2eTest, APipeAsTheSourceIsRefusedAtOnce) {
  ScratchDirectory dir;
  const std::string pipe = dir / "film.ts";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const bool demux : {false, true}) {
    SCOPED_TRACE(demux ? "demux" : "remux");
    std::vector<std::string> arguments{pipe, dir / "film.mkv"};
    if (demux) arguments.push_back("-demux");
    const Clock::time_point start = Clock::now();
    // No writer ever opens the pipe: the run must not wait for one.
    const CommandResult run = RunQuorvex(arguments);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.output),
              (std::vector<std::string>{demux ? kDemuxing : kMuxing, "Loading source file failed."}));
    EXPECT_EQ(Lines(run.errorOutput), (std::vector<std::string>{"quorvex: " + pipe + ": not a regular file"}));
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"film.ts"}));
  }
}

}  // namespace
}  // namespace quorvex::e2e
