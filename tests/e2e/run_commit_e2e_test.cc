// A run changes no destination until its verdict is known, then each once:
// signals at every step, kill -9, concurrent runs, full disks, permissions,
// pipes, and a user's own files beside the destination.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOldFilm = "last week's film, which must survive";
constexpr const char* kMuxing = "Muxing source file to Matroska container. Please wait...";
constexpr const char* kAborted = "User aborted muxing.";

// A Blu-ray-like stream at film rate: H.264 and AC-3 in M2TS. `videoFilter`
// shifts or cuts the video's timing.
void MakeFilm(const std::string& path, double seconds, const std::string& videoFilter = "null") {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24000/1001", "-f", "lavfi", "-i", "sine=r=48000",
             "-t", std::to_string(seconds), "-vf", videoFilter, "-vsync", "passthrough", "-c:v", "libx264", "-preset",
             "ultrafast", "-bf", "0", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1", path});
}

std::vector<std::string> FakeMkvmerge(const ScratchDirectory& dir, std::vector<std::string> script) {
  script.push_back("PATH=" + std::string(QUORVEX_FAKE_MKVMERGE_DIR) + ":/usr/bin:/bin");
  script.push_back("FAKE_MKVMERGE_LOG=" + (dir / "mkvmerge.log"));
  return script;
}

// Waits, within a generous bound, until `done` holds.
template <class Condition>
void Await(Condition done) {
  for (int waited = 0; waited < 6000 && !done(); ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The mkvmerge stand-in has started its re-timing run (it logs "-o" first).
bool RetimeStarted(const ScratchDirectory& dir) {
  return fs::exists(dir / "mkvmerge.log") && ReadFile(dir / "mkvmerge.log").find("-o") != std::string::npos;
}

double Seconds(const std::string& text) { return text.empty() ? NAN : std::stod(text); }

// Where a stream starts, in seconds, by ffprobe.
double StartOf(const std::string& file, const char* stream) {
  return Seconds(Lines(RunCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                   "stream=start_time", "-of", "csv=p=0", file})
                           .output)
                     .front());
}

// The display time of every video frame, by ffprobe.
std::vector<double> FrameTimes(const std::string& file) {
  std::vector<double> times;
  for (const std::string& line : Lines(RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                   "frame=pts_time", "-of", "csv=p=0", file})
                                           .output)) {
    if (!line.empty()) times.push_back(Seconds(line));
  }
  return times;
}

// Decodes the whole file; the errors ffmpeg reports, if any.
std::string DecodeErrors(const std::string& file) {
  const CommandResult run = RunCommand({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"});
  return run.exitCode == 0 ? run.errorOutput : "exit " + std::to_string(run.exitCode) + ": " + run.errorOutput;
}

class RunCommitE2eTest : public ::testing::Test {
 protected:
  ScratchDirectory dir_;
};

TEST_F(RunCommitE2eTest, StopRequestsWhileMkvmergeRunsEndTheRunAndKeepTheOldDestination) {
  MakeFilm(dir_ / "film.m2ts", 2);
  struct Case {
    const char* name;
    int signal;
    bool toGroup;
    std::vector<std::string> arguments;  // after the source
  };
  const Case cases[] = {
      {"SIGTERM, default re-time", SIGTERM, false, {dir_ / "film.mkv"}},
      {"SIGINT", SIGINT, false, {dir_ / "film.mkv"}},
      {"SIGHUP", SIGHUP, false, {dir_ / "film.mkv"}},
      {"SIGQUIT", SIGQUIT, false, {dir_ / "film.mkv"}},
      {"Ctrl+C to the process group", SIGINT, true, {dir_ / "film.mkv"}},
      {"SIGTERM, -24p", SIGTERM, false, {dir_ / "film.mkv", "-24p"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir_ / "film.mkv", kOldFilm);
    fs::remove(dir_ / "mkvmerge.log");
    std::vector<std::string> command{"setsid", QuorvexBinary(), dir_ / "film.m2ts"};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    std::chrono::steady_clock::time_point signalled;
    // mkvmerge is in the middle of a line of its progress when it is ended.
    const CommandResult run = RunCommand(
        command,
        FakeMkvmerge(dir_, {"FAKE_MKVMERGE_SLEEP=60", "FAKE_MKVMERGE_UNFINISHED=The file is being fixed, part 2/4..."}),
        [&](int processId) {
          Await([&] { return RetimeStarted(dir_); });
          signalled = std::chrono::steady_clock::now();
          ::kill(c.toGroup ? -processId : processId, c.signal);
        });
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3)) << "mkvmerge was ended";
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), kAborted) << "on a line of its own";
    EXPECT_EQ(lines[lines.size() - 2], "The file is being fixed, part 2/4...");
    // mkvmerge's lines name the file the user gave, never the run's own.
    EXPECT_EQ(lines[lines.size() - 3], "fake mkvmerge: writing '" + (dir_ / "film.mkv") + "'");
    EXPECT_EQ(run.output.find(".quorvex-"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(dir_ / "film.mkv"), kOldFilm);
    EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.m2ts", "film.mkv", "mkvmerge.log"}));
  }
}

TEST_F(RunCommitE2eTest, RetimingIntoAnExistingNameStoppedOrFailedKeepsIt) {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-c:v", "libx264", dir_ / "in.mkv"});
  WriteText(dir_ / "r25.mkv", kOldFilm);
  const CommandResult stopped =
      RunQuorvex({dir_ / "in.mkv", dir_ / "r25.mkv", "-25p"}, FakeMkvmerge(dir_, {"FAKE_MKVMERGE_SLEEP=60"}),
                 [&](int processId) {
                   Await([&] { return RetimeStarted(dir_); });
                   ::kill(processId, SIGTERM);
                 });
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_EQ(Lines(stopped.output).back(), kAborted) << "and no line about a file that was not made";
  EXPECT_EQ(ReadFile(dir_ / "r25.mkv"), kOldFilm);

  // mkvmerge's errors and its warnings alike leave the earlier file alone
  // when it fails; on warnings its output takes the name, as it would anew.
  const CommandResult failed =
      RunQuorvex({dir_ / "in.mkv", dir_ / "r25.mkv", "-25p"}, FakeMkvmerge(dir_, {"FAKE_MKVMERGE_EXIT=2"}));
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(Lines(failed.output).back(), "mkvmerge reported one or more errors.");
  EXPECT_EQ(ReadFile(dir_ / "r25.mkv"), kOldFilm);
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"in.mkv", "r25.mkv", "mkvmerge.log"}));
}

TEST_F(RunCommitE2eTest, KilledOutrightTheDestinationIsUntouchedAndOnlyTheRunsOwnFilesRemain) {
  MakeFilm(dir_ / "film.m2ts", 2);
  WriteText(dir_ / "film.mkv", kOldFilm);
  const CommandResult run = RunCommand({"setsid", QuorvexBinary(), dir_ / "film.m2ts"},
                                       FakeMkvmerge(dir_, {"FAKE_MKVMERGE_SLEEP=60"}), [&](int processId) {
                                         Await([&] { return RetimeStarted(dir_); });
                                         ::kill(-processId, SIGKILL);
                                       });
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(ReadFile(dir_ / "film.mkv"), kOldFilm);
  for (const std::string& name : NamesIn(dir_.path())) {
    // Besides the run's own names, only the timecode file mkvmerge was
    // reading can remain: no destination's name.
    if (name == "film.m2ts" || name == "film.mkv" || name == "mkvmerge.log" || name == "film.24p.txt") continue;
    EXPECT_EQ(name.rfind(".quorvex-", 0), 0u) << name << " is under no name of the user's";
  }
}

TEST_F(RunCommitE2eTest, ConcurrentRunsOnOneDestinationEachGiveATrueVerdictAndLeaveOneGoodFile) {
  MakeFilm(dir_ / "film.m2ts", 6);
  const int frames = static_cast<int>(FrameTimes(dir_ / "film.m2ts").size());
  for (bool earlierFile : {false, true}) {
    for (int runs : {2, 3}) {
      SCOPED_TRACE(std::to_string(runs) + " runs" + (earlierFile ? " over an earlier file" : ""));
      fs::remove(dir_ / "same.mkv");
      if (earlierFile) WriteText(dir_ / "same.mkv", kOldFilm);
      std::vector<CommandResult> results(static_cast<size_t>(runs));
      std::vector<std::thread> threads;
      for (int i = 0; i < runs; ++i) {
        threads.emplace_back([&, i] { results[static_cast<size_t>(i)] = RunQuorvex({dir_ / "film.m2ts", dir_ / "same.mkv"}); });
      }
      for (std::thread& thread : threads) thread.join();
      for (const CommandResult& result : results) {
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errorOutput;
        EXPECT_EQ(Lines(result.output).back(), "Done.");
      }
      EXPECT_EQ(DecodeErrors(dir_ / "same.mkv"), "");
      EXPECT_EQ(static_cast<int>(FrameTimes(dir_ / "same.mkv").size()), frames);
      EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.m2ts", "same.mkv"}));
    }
  }
}

TEST_F(RunCommitE2eTest, AUsersFileWithTheTimecodeFilesNameIsLeftAlone) {
  MakeFilm(dir_ / "movie.m2ts", 2);
  WriteText(dir_ / "movie.24p.txt", "my notes");
  const CommandResult run = RunQuorvex({dir_ / "movie.m2ts"});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(ReadFile(dir_ / "movie.24p.txt"), "my notes");
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"movie.m2ts", "movie.mkv", "movie.24p.txt"}));
}

TEST_F(RunCommitE2eTest, DefaultRetimeKeepsTheVideosStartAndSkipsFilmWithGaps) {
  // Video that starts half a second after its audio.
  MakeFilm(dir_ / "late.m2ts", 4, "setpts=PTS+0.5/TB");
  const CommandResult late = RunQuorvex({dir_ / "late.m2ts"});
  EXPECT_EQ(Lines(late.output).back(), "Done.") << late.output << late.errorOutput;
  // mkvmerge's lines speak of the file the user gave, never of the run's own.
  EXPECT_NE(late.output.find("'" + (dir_ / "late.mkv") + "': Using the demultiplexer"), std::string::npos);
  EXPECT_NE(late.output.find("The file '" + (dir_ / "late.mkv") + "' has been opened for writing."),
            std::string::npos)
      << late.output;
  EXPECT_EQ(late.output.find(".quorvex-"), std::string::npos) << late.output;
  const double sourceLead = StartOf(dir_ / "late.m2ts", "v:0") - StartOf(dir_ / "late.m2ts", "a:0");
  const double outputLead = StartOf(dir_ / "late.mkv", "v:0") - StartOf(dir_ / "late.mkv", "a:0");
  EXPECT_NEAR(outputLead, sourceLead, 0.042);
  const std::vector<double> retimed = FrameTimes(dir_ / "late.mkv");
  ASSERT_GT(retimed.size(), 24u);
  EXPECT_NEAR(retimed[24] - retimed[0], 24 * 1.001 / 24, 0.002) << "re-timed to 23.976";

  // A second missing from the video after frame 48.
  MakeFilm(dir_ / "gap.m2ts", 6, "setpts=PTS+gte(N\\,48)/TB");
  const CommandResult gapped = RunQuorvex({dir_ / "gap.m2ts"});
  EXPECT_EQ(Lines(gapped.output),
            (std::vector<std::string>{kMuxing, "The video has gaps: its own timing is kept.", "Done."}));
  const std::vector<double> source = FrameTimes(dir_ / "gap.m2ts");
  const std::vector<double> output = FrameTimes(dir_ / "gap.mkv");
  ASSERT_GT(source.size(), 100u);
  ASSERT_EQ(output.size(), source.size());
  EXPECT_NEAR(output[100] - output[0], source[100] - source[0], 0.002);

  // An explicit rate still re-times, and keeps the start too.
  const CommandResult explicitRate = RunQuorvex({dir_ / "late.m2ts", dir_ / "late25.mkv", "-25p"});
  EXPECT_EQ(Lines(explicitRate.output).back(), "Done.");
  EXPECT_NEAR(StartOf(dir_ / "late25.mkv", "v:0") - StartOf(dir_ / "late25.mkv", "a:0"), sourceLead, 0.042);
}

TEST_F(RunCommitE2eTest, FullDiskDuringTheRetimeKeepsTheRemuxedFileOrTheEarlierOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  MakeFilm(dir_ / "film.m2ts", 20);
  const std::string disk = dir_ / "disk";
  // Room for the remux, not for a re-timed copy beside it.
  const auto remuxSize = fs::file_size(dir_ / "film.m2ts");
  const TinyMount mount(disk, "size=" + std::to_string(remuxSize * 3 / 2 / 1024) + "k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";

  WriteText(disk + "/film.mkv", kOldFilm);
  const CommandResult remux = RunQuorvex({dir_ / "film.m2ts", disk + "/film.mkv"});
  EXPECT_EQ(remux.exitCode, 1);
  EXPECT_EQ(Lines(remux.output).back(), "MKV file was successfully created, but the timecodes are (probably) not set.");
  EXPECT_EQ(DecodeErrors(disk + "/film.mkv"), "") << "the remuxed file is kept, whole";
  EXPECT_EQ(NamesIn(disk), (std::set<std::string>{"film.mkv"}));

  // Re-timed into an existing name: the earlier file stays.
  WriteText(disk + "/other.mkv", kOldFilm);
  const CommandResult full = RunQuorvex({disk + "/film.mkv", disk + "/other.mkv", "-25p"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(Lines(full.output).back(), "mkvmerge reported one or more errors.");
  EXPECT_EQ(ReadFile(disk + "/other.mkv"), kOldFilm);
  EXPECT_EQ(NamesIn(disk), (std::set<std::string>{"film.mkv", "other.mkv"}));
}

TEST_F(RunCommitE2eTest, PermissionsAreRespectedAndKept) {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264", "-f", "mpegts",
             dir_ / "film.ts"});
  // A replaced destination keeps its permission bits.
  WriteText(dir_ / "shared.mkv", kOldFilm);
  fs::permissions(dir_ / "shared.mkv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(RunQuorvex({dir_ / "film.ts", dir_ / "shared.mkv"}).exitCode, 0);
  EXPECT_EQ(fs::status(dir_ / "shared.mkv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A read-only file of a user's own is refused before any work, as cp
  // and mkvmerge refuse it.
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  fs::permissions(dir_.path(), fs::perms::all);
  fs::permissions(dir_ / "film.ts", fs::perms::all);
  WriteText(dir_ / "keep.mkv", kOldFilm);
  ASSERT_EQ(::chown((dir_ / "keep.mkv").c_str(), 65534, 65534), 0);
  fs::permissions(dir_ / "keep.mkv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const CommandResult run = RunCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QuorvexBinary(),
                                        dir_ / "film.ts", dir_ / "keep.mkv"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(run.output), (std::vector<std::string>{kMuxing, "Setting destination file name failed."}));
  EXPECT_NE(run.errorOutput.find("keep.mkv: Permission denied"), std::string::npos) << run.errorOutput;
  EXPECT_EQ(ReadFile(dir_ / "keep.mkv"), kOldFilm);
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.ts", "shared.mkv", "keep.mkv"}));
}

TEST_F(RunCommitE2eTest, APipeDestinationIsWrittenAsItIsAndKeepsItsTiming) {
  MakeFilm(dir_ / "film.m2ts", 2);
  const std::string pipe = dir_ / "fifo.mkv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread reader([&] { RunCommand({"sh", "-c", "cat \"$0\" > \"$1\"", pipe, dir_ / "received.mkv"}); });
  const CommandResult run = RunQuorvex({dir_ / "film.m2ts", pipe});
  reader.join();
  EXPECT_EQ(Lines(run.output),
            (std::vector<std::string>{kMuxing, "The destination is a pipe or a device: its own timing is kept.", "Done."}));
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(DecodeErrors(dir_ / "received.mkv"), "");
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.m2ts", "fifo.mkv", "received.mkv"}));
}

constexpr const char* kPleaseWait = "Adding timecodes to MKV file by using \"mkvmerge\". Please wait...";
constexpr const char* kTrailer = "MKV file was successfully created, but the timecodes are (probably) not set.";

// A folder holding what `programs` name: each a link to the real program,
// or a script; a PATH made of it alone, or of it before the system's.
class ToolFolder {
 public:
  explicit ToolFolder(const ScratchDirectory& dir) : path_(dir / "tools") { fs::create_directories(path_); }
  void Link(const std::string& name) { fs::create_symlink("/usr/bin/" + name, path_ + "/" + name); }
  void Script(const std::string& name, const std::string& text) {
    WriteText(path_ + "/" + name, "#!/bin/sh\n" + text);
    fs::permissions(path_ + "/" + name, fs::perms::owner_all);
  }
  std::string Alone() const { return "PATH=" + path_; }
  std::string BeforeTheSystems() const { return "PATH=" + path_ + ":/usr/bin:/bin"; }

 private:
  std::string path_;
};

// Whether the process runs: a zombie, ended but not reaped by whoever took
// it over, counts as gone.
bool Running(int processId) {
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t afterName = line.rfind(')');
  return afterName != std::string::npos && afterName + 2 < line.size() && line[afterName + 2] != 'Z';
}

TEST_F(RunCommitE2eTest, MkvextractIsFoundOnThePathAndWithoutItTheVideoIsNeverRetimedBlind) {
  // Video that starts half a second after its audio, and film with a gap.
  MakeFilm(dir_ / "late.m2ts", 4, "setpts=PTS+0.5/TB");
  MakeFilm(dir_ / "gap.m2ts", 6, "setpts=PTS+gte(N\\,48)/TB");
  const double sourceLead = StartOf(dir_ / "late.m2ts", "v:0") - StartOf(dir_ / "late.m2ts", "a:0");
  // mkvmerge from a folder of its own, as a second installation put first
  // on the PATH has it: no mkvextract beside it.
  ToolFolder tools(dir_);
  tools.Link("mkvmerge");
  const std::string noTimes = "The video's frame times cannot be read: its own timing is kept.";
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    std::string output;  // the file whose video must start where the source's did
  };
  const Case cases[] = {
      {"late start, mkvextract on the PATH", tools.BeforeTheSystems(), {dir_ / "late.m2ts"}, {kMuxing, "Done."},
       dir_ / "late.mkv"},
      {"gap, mkvextract on the PATH",
       tools.BeforeTheSystems(),
       {dir_ / "gap.m2ts"},
       {kMuxing, "The video has gaps: its own timing is kept.", "Done."},
       ""},
      {"late start, no mkvextract", tools.Alone(), {dir_ / "late.m2ts", dir_ / "late2.mkv"}, {kMuxing, noTimes, "Done."},
       dir_ / "late2.mkv"},
      {"gap, no mkvextract", tools.Alone(), {dir_ / "gap.m2ts", dir_ / "gap2.mkv"}, {kMuxing, noTimes, "Done."}, ""},
      {"late start, no mkvextract, a rate asked for",
       tools.Alone(),
       {dir_ / "late.m2ts", dir_ / "late3.mkv", "-24p"},
       {kMuxing, "The video starts late and its frame times cannot be read: re-timing would move its start.", kTrailer},
       dir_ / "late3.mkv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult run = RunQuorvex(c.arguments, {c.path});
    // The tool's own lines, among mkvmerge's where it ran.
    const std::vector<std::string> lines = Lines(run.output);
    std::vector<std::string> own;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(own), [&](const std::string& line) {
      return std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end();
    });
    EXPECT_EQ(own, c.lines) << run.output << run.errorOutput;
    EXPECT_EQ(lines.back(), c.lines.back());
    if (!c.output.empty()) {
      EXPECT_NEAR(StartOf(c.output, "v:0") - StartOf(c.output, "a:0"), sourceLead, 0.042) << "the start moved";
    }
  }
  // Films with gaps that kept their timing kept every frame where it was.
  for (const char* gapped : {"gap.mkv", "gap2.mkv"}) {
    const std::vector<double> source = FrameTimes(dir_ / "gap.m2ts");
    const std::vector<double> output = FrameTimes(dir_ / gapped);
    ASSERT_GT(source.size(), 100u);
    ASSERT_EQ(output.size(), source.size()) << gapped;
    EXPECT_NEAR(output[100] - output[0], source[100] - source[0], 0.002) << gapped;
  }
}

TEST_F(RunCommitE2eTest, AStopSignalTheRunWasStartedWithIgnoredDoesNotReachMkvmerge) {
  MakeFilm(dir_ / "film.m2ts", 2);
  WriteText(dir_ / "film.mkv", kOldFilm);
  // A new session whose shell ignores SIGINT before it starts the tool, as
  // a script's background job is started; mkvmerge's stand-in then aborts
  // on SIGINT as mkvmerge's own handler makes it, whatever it inherited.
  const CommandResult run = RunCommand(
      {"setsid", "sh", "-c", "trap '' INT; exec \"$0\" \"$@\"", QuorvexBinary(), dir_ / "film.m2ts"},
      FakeMkvmerge(dir_, {"FAKE_MKVMERGE_SLEEP=2", "FAKE_MKVMERGE_ABORT_ON_INT=1"}), [&](int processId) {
        Await([&] { return RetimeStarted(dir_); });
        // To the whole session's group, as a terminal would send it.
        ::kill(-processId, SIGINT);
      });
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  ASSERT_FALSE(Lines(run.output).empty());
  EXPECT_EQ(Lines(run.output).back(), "Done.");
  EXPECT_EQ(ReadFile(dir_ / "film.mkv").rfind("# timestamp format v2", 0), 0u) << "the re-timed copy took the name";
}

TEST_F(RunCommitE2eTest, MkvmergeEndsWithTheToolEvenWhenTheToolIsKilledOutright) {
  MakeFilm(dir_ / "film.m2ts", 2);
  const std::string pidFile = dir_ / "mkvmerge.pid";
  int mkvmerge = 0;
  RunCommand({QuorvexBinary(), dir_ / "film.m2ts"},
             FakeMkvmerge(dir_, {"FAKE_MKVMERGE_SLEEP=60", "FAKE_MKVMERGE_PID_FILE=" + pidFile}), [&](int processId) {
               Await([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; });
               std::ifstream(pidFile) >> mkvmerge;
               ::kill(processId, SIGKILL);  // the tool alone, not its group
             });
  ASSERT_GT(mkvmerge, 0);
  for (int waited = 0; waited < 100 && Running(mkvmerge); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Running(mkvmerge)) << "mkvmerge outlived the tool by a second";
}

TEST_F(RunCommitE2eTest, WhatMkvmergeWritesIsCheckedBeforeItTakesAName) {
  MakeFilm(dir_ / "film.m2ts", 2);
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-c:v", "libx264", dir_ / "in.mkv"});
  // A stand-in that writes garbage where it is told to and says all went
  // well; its listings are the real mkvmerge's.
  ToolFolder tools(dir_);
  tools.Script("mkvmerge",
               "[ \"$1\" = -J ] && exec /usr/bin/mkvmerge \"$@\"\n"
               "while [ $# -gt 1 ]; do [ \"$1\" = -o ] && echo 'not a film' > \"$2\"; shift; done\nexit 0\n");
  WriteText(dir_ / "r25.mkv", kOldFilm);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    std::string destination;
  };
  const Case cases[] = {
      {"re-timed in place: the remux is kept",
       {dir_ / "film.m2ts"},
       {kMuxing, kPleaseWait, "", "", "mkvmerge reported one or more errors.", kTrailer},
       dir_ / "film.mkv"},
      {"re-timed into an existing name: the earlier file is kept",
       {dir_ / "in.mkv", dir_ / "r25.mkv", "-25p"},
       {kPleaseWait, "", "", "mkvmerge reported one or more errors."},
       dir_ / "r25.mkv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult run = RunQuorvex(c.arguments, {tools.BeforeTheSystems()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.output), c.lines);
    EXPECT_NE(run.errorOutput.find(c.destination + ": mkvmerge's output is not a Matroska file"), std::string::npos)
        << run.errorOutput;
  }
  EXPECT_EQ(DecodeErrors(dir_ / "film.mkv"), "") << "the remuxed file, whole";
  EXPECT_EQ(ReadFile(dir_ / "r25.mkv"), kOldFilm);
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.m2ts", "film.mkv", "in.mkv", "r25.mkv", "tools"}));
}

// A transport stream with video and two audio streams, which -demux writes
// to <dest>.1.mpv, <dest>.2.mpa and <dest>.3.mpa; `seconds` tells sources
// apart.
void MakeThreeStreams(const std::string& path, double seconds) {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-f",
             "lavfi", "-i", "sine=frequency=660", "-t", std::to_string(seconds), "-map", "0", "-map", "1", "-map", "2",
             "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "mp2", "-f", "mpegts", path});
}

const std::vector<std::string> kStreamFiles = {".1.mpv", ".2.mpa", ".3.mpa"};

std::vector<std::string> Preloaded(const std::vector<std::string>& settings) {
  std::vector<std::string> environment{std::string("LD_PRELOAD=") + QUORVEX_COMMIT_SHIM,
                                       // A sanitizer build's runtime is content not to come first here.
                                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

TEST_F(RunCommitE2eTest, ADemuxSetWhoseLaterRenameFailsKeepsEveryEarlierFileByteForByte) {
  MakeThreeStreams(dir_ / "film.ts", 1);
  struct Case {
    const char* name;
    std::string refused;               // the stream file whose rename fails
    std::vector<std::string> earlier;  // stream files that exist before the run
    bool exchange;                     // the file system can swap two names in one step
  };
  const Case cases[] = {
      {"second of three, all there before", ".2.mpa", kStreamFiles, true},
      {"third of three, all there before", ".3.mpa", kStreamFiles, true},
      {"third, the first two new", ".3.mpa", {".3.mpa"}, true},
      {"third, the second new", ".3.mpa", {".1.mpv", ".3.mpa"}, true},
      {"second, without exchange: kept through a second name", ".2.mpa", kStreamFiles, false},
      {"third, without exchange, the first new", ".3.mpa", {".2.mpa", ".3.mpa"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& stream : kStreamFiles) fs::remove(dir_ / ("out" + stream));
    std::set<std::string> expectedNames{"film.ts"};
    for (const std::string& stream : c.earlier) {
      WriteText(dir_ / ("out" + stream), "earlier " + stream + " of the user's, which must survive");
      expectedNames.insert("out" + stream);
    }
    const CommandResult run =
        RunQuorvex({dir_ / "film.ts", dir_ / "out", "-demux"},
                   Preloaded({"QUORVEX_REFUSE_RENAME_TO=/out" + c.refused,
                              std::string("QUORVEX_NO_EXCHANGE=") + (c.exchange ? "0" : "1")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.output), (std::vector<std::string>{"Demuxing source file streams. Please wait...",
                                                           "An error ocurred during muxing."}));
    EXPECT_EQ(Lines(run.errorOutput),
              (std::vector<std::string>{"quorvex: " + (dir_ / "out") + c.refused + ": Operation not permitted"}));
    for (const std::string& stream : c.earlier) {
      EXPECT_EQ(ReadFile(dir_ / ("out" + stream)), "earlier " + stream + " of the user's, which must survive");
    }
    EXPECT_EQ(NamesIn(dir_.path()), expectedNames) << "no new file stays";
  }
}

TEST_F(RunCommitE2eTest, ConcurrentDemuxRunsOfDifferentSourcesLeaveOneRunsWholeSet) {
  // Each source's own set, demuxed alone, to tell the sets apart by.
  constexpr int kSources = 4;
  std::vector<std::vector<std::string>> sets(kSources);
  for (int i = 0; i < kSources; ++i) {
    const std::string name = "film" + std::to_string(i);
    MakeThreeStreams(dir_ / (name + ".ts"), 1 + 0.2 * i);
    ASSERT_EQ(RunQuorvex({dir_ / (name + ".ts"), dir_ / name, "-demux"}).exitCode, 0);
    for (const std::string& stream : kStreamFiles) {
      sets[static_cast<size_t>(i)].push_back(ReadFile(dir_ / (name + stream)));
      fs::remove(dir_ / (name + stream));
    }
  }
  for (int runs : {3, 4}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(runs) + " runs, round " + std::to_string(round));
      std::vector<CommandResult> results(static_cast<size_t>(runs));
      std::vector<std::thread> threads;
      for (int i = 0; i < runs; ++i) {
        threads.emplace_back([&, i] {
          // Each rename waits a little, so the commits surely overlap.
          results[static_cast<size_t>(i)] =
              RunQuorvex({dir_ / ("film" + std::to_string(i) + ".ts"), dir_ / "out", "-demux"},
                         Preloaded({"QUORVEX_RENAME_DELAY_MS=40"}));
        });
      }
      for (std::thread& thread : threads) thread.join();
      for (const CommandResult& result : results) {
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errorOutput;
        EXPECT_EQ(Lines(result.output).back(), "Done.");
      }
      std::vector<std::string> onDisk;
      for (const std::string& stream : kStreamFiles) onDisk.push_back(ReadFile(dir_ / ("out" + stream)));
      const bool oneRunsSet = std::find(sets.begin(), sets.begin() + runs, onDisk) != sets.begin() + runs;
      EXPECT_TRUE(oneRunsSet) << "the files on disk are no one run's set";
      std::set<std::string> names{"out.1.mpv", "out.2.mpa", "out.3.mpa"};
      for (int i = 0; i < kSources; ++i) names.insert("film" + std::to_string(i) + ".ts");
      EXPECT_EQ(NamesIn(dir_.path()), names);
    }
  }
}

// What the run asked of the disk, one request a line (see the commit shim).
std::vector<std::string> DiskRequests(const std::string& log) {
  if (!fs::exists(log)) return {};
  std::vector<std::string> lines = Lines(ReadFile(log));
  lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
  return lines;
}

// The run's own name that was put in the place of `destination`, by the
// rename or exchange that did it; empty when none did.
std::string StagedFor(const std::vector<std::string>& requests, const std::string& destination) {
  for (const std::string& line : requests) {
    const size_t space = line.find(' ');
    const size_t last = line.rfind(' ');
    const std::string what = line.substr(0, space);
    if ((what == "rename" || what == "exchange") && line.substr(last + 1) == destination) {
      return line.substr(space + 1, last - space - 1);
    }
  }
  return {};
}

TEST_F(RunCommitE2eTest, OnlyAnOutputThatReplacesAFileWaitsForTheDiskAndOnlyForItsOwnSync) {
  // Big enough (about 17 MB) that an output which replaces a file is sent to
  // the disk in steps while it is written.
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=r=48000", "-t", "2",
             "-vf", "noise=alls=60:allf=t", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "10", "-c:a", "ac3", "-f",
             "mpegts", "-mpegts_m2ts_mode", "1", dir_ / "film.m2ts"});
  const std::string log = dir_ / "disk.log";
  const std::string destination = dir_ / "film.mkv";
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a film" : "a new name");
    fs::remove(destination);
    fs::remove(log);
    if (replacing) WriteText(destination, kOldFilm);
    const CommandResult run =
        RunQuorvex({dir_ / "film.m2ts", destination, "-no24p"}, Preloaded({"QUORVEX_DISK_LOG=" + log}));
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_GT(fs::file_size(destination), 12u << 20);
    const std::vector<std::string> requests = DiskRequests(log);
    const std::string staged = StagedFor(requests, destination);
    ASSERT_EQ(staged.rfind(dir_ / ".quorvex-", 0), 0u) << staged;
    if (!replacing) {
      // Nothing to keep safe: the system writes the file when it likes.
      EXPECT_EQ(requests, std::vector<std::string>{"rename " + staged + " " + destination});
      continue;
    }
    // Sent on its way while written, synced once, and only then renamed:
    // a crash leaves the old film or the whole new one.
    ASSERT_GE(requests.size(), 3u);
    for (size_t i = 0; i + 2 < requests.size(); ++i) EXPECT_EQ(requests[i], "sync_file_range " + staged);
    EXPECT_EQ(requests[requests.size() - 2], "fsync " + staged);
    EXPECT_EQ(requests.back(), "rename " + staged + " " + destination);
  }

  // A demuxed set: only the stream file that replaces one of the user's is
  // synced, whatever its place in the set.
  MakeThreeStreams(dir_ / "three.ts", 1);
  WriteText(dir_ / "three.2.mpa", "the user's earlier audio");
  fs::remove(log);
  const CommandResult run =
      RunQuorvex({dir_ / "three.ts", dir_ / "three", "-demux"}, Preloaded({"QUORVEX_DISK_LOG=" + log}));
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  const std::vector<std::string> requests = DiskRequests(log);
  std::vector<std::string> syncs;
  for (const std::string& line : requests) {
    if (line.rfind("fsync ", 0) == 0 || line.rfind("fdatasync ", 0) == 0) syncs.push_back(line);
  }
  EXPECT_EQ(syncs, std::vector<std::string>{"fsync " + StagedFor(requests, dir_ / "three.2.mpa")});
}

TEST_F(RunCommitE2eTest, AnyLegalDestinationNameWorks) {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264", "-f", "mpegts",
             dir_ / "film.ts"});
  const std::string longName = std::string(251, 'n') + ".mkv";  // 255 bytes, the most a name may have
  const CommandResult run = RunQuorvex({dir_ / "film.ts", dir_ / longName});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.ts", longName}));
}

}  // namespace
}  // namespace quorvex::e2e
