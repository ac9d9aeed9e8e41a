// Whatever ends a run early, an earlier file under the destination's name
// survives byte for byte, and nothing of the failed run stays behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;

// Distinct text, so that reading it back byte for byte shows the earlier destination was left
// untouched.
constexpr const char* kOldFilm = "last week's film, which must survive";

// The run's own files in `folder`: what it writes before it commits.
std::set<std::string> StagedIn(const fs::path& folder) {
  // Staged outputs are known only by the ".quorvex-" name prefix; rfind from position 0 tests the
  // prefix alone.
  std::set<std::string> staged;
  for (const std::string& name : NamesIn(folder)) {
    if (name.rfind(".quorvex-", 0) == 0) staged.insert(name);
  }
  return staged;
}

// Waits, within a generous bound, until the run has staged an output in
// `folder`: the run is then surely under way.
void AwaitStaged(const fs::path& folder) {
  // Polls every 10 ms up to 6000 times, about 60 s. If nothing is staged by then it returns
  // anyway, and the caller signals regardless.
  for (int waited = 0; waited < 6000 && StagedIn(folder).empty(); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class AtomicOutputE2eTest : public ::testing::Test {
 protected:
  // A short recording followed by gigabytes without media, as a damaged or
  // sparse file has: the run spends its time scanning, so a signal always
  // finds it going. truncate makes the file sparse, so it costs no disk.
  void MakeLongScanSource(const std::string& path) {
    // Two seconds of 96x64 H.264 with AC-3 in MPEG-TS, quick to encode.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=2:size=96x64:rate=25", "-f", "lavfi", "-i", "sine=duration=2",
               "-c:v", "libx264", "-c:a", "ac3", "-f", "mpegts", path});
    // 8ull << 30 bytes is 8 GiB, nearly all of it past the two seconds of media.
    fs::resize_file(path, 8ull << 30);
  }

  // Holds each test's files; the NamesIn checks expect no names here other than those the test
  // made.
  ScratchDirectory dir_;
};

TEST_F(AtomicOutputE2eTest, StopSignalsAbortTheRunAndKeepTheOldDestination) {
  struct Case {
    int signal;
    bool demux;
  };
  // Four catchable stop signals on a remux, plus SIGHUP once more on a demux, whose checked output
  // here is film.1.mpv instead of film.mkv.
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGHUP, true}};
  const std::string source = dir_ / "film.ts";
  MakeLongScanSource(source);
  for (const Case& c : cases) {
    const std::string destination = c.demux ? dir_ / "film.1.mpv" : dir_ / "film.mkv";
    WriteText(destination, kOldFilm);
    std::vector<std::string> arguments{source};
    if (c.demux) arguments.push_back("-demux");
    // The callback gets the child's process ID while it runs. Waiting for a staged file first
    // means the signal arrives mid-run and not before the output is opened.
    const CommandResult run = RunQuorvex(arguments, {}, [&](int processId) {
      AwaitStaged(dir_.path());
      ::kill(processId, c.signal);
    });
    SCOPED_TRACE("signal " + std::to_string(c.signal) + (c.demux ? " demux" : " remux"));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(Lines(run.output).empty());
    EXPECT_EQ(Lines(run.output).back(), "User aborted muxing.");
    EXPECT_EQ(ReadFile(destination), kOldFilm);
    // Only the source and the old destination remain, so the run removed its own staged file on
    // the way out.
    EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.ts", fs::path(destination).filename().string()}));
    // Removed so that the next case, whose destination may have the other name, finds only the
    // source beside its own old file.
    fs::remove(destination);
  }
}

// SIGKILL cannot be caught, so the run gets no chance to remove what it staged; the old file must
// still survive and exactly one staged file is left.
TEST_F(AtomicOutputE2eTest, KilledOutrightOnlyThePartialFileRemains) {
  const std::string source = dir_ / "film.ts";
  MakeLongScanSource(source);
  WriteText(dir_ / "film.mkv", kOldFilm);
  const CommandResult run = RunQuorvex({source}, {}, [&](int processId) {
    AwaitStaged(dir_.path());
    ::kill(processId, SIGKILL);
  });
  EXPECT_EQ(run.exitCode, -1);  // died by the signal
  EXPECT_EQ(ReadFile(dir_ / "film.mkv"), kOldFilm);
  const std::set<std::string> leftover = StagedIn(dir_.path());
  EXPECT_EQ(leftover.size(), 1u);
  std::set<std::string> expected{"film.ts", "film.mkv"};
  expected.insert(leftover.begin(), leftover.end());
  EXPECT_EQ(NamesIn(dir_.path()), expected);
  // Cleared by hand, so the last names check sees only what the next run commits.
  fs::remove(dir_ / *leftover.begin());
  // The next run puts a good file in place.
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=96x64:rate=25", "-c:v", "libx264", "-f", "mpegts",
             dir_ / "short.ts"});
  // Same destination as the killed run, now from a one-second source that finishes quickly.
  const CommandResult again = RunQuorvex({dir_ / "short.ts", dir_ / "film.mkv"});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(ReadFile(dir_ / "film.mkv"), kOldFilm);
  // The successful run leaves no staged file beside film.mkv.
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.ts", "short.ts", "film.mkv"}));
}

TEST_F(AtomicOutputE2eTest, FullDiskFailsTheRunAndKeepsTheOldDestination) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // At 8 Mbit/s for 4 s the source is about 4 MB, so its remux cannot fit on the 1 MiB tmpfs
  // mounted below.
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=4:size=1280x720:rate=25", "-c:v", "libx264", "-preset",
             "ultrafast", "-b:v", "8M", "-f", "mpegts", dir_ / "film.ts"});
  const std::string disk = dir_ / "disk";
  const TinyMount mount(disk, "size=1m");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // The small old file fits, so the run's own output is what fills the disk.
  WriteText(disk + "/film.mkv", kOldFilm);
  const CommandResult run = RunQuorvex({dir_ / "film.ts", disk + "/film.mkv"});
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_FALSE(Lines(run.output).empty());
  EXPECT_EQ(Lines(run.output).back(), "An error ocurred during muxing.");
  // The system's message for a full disk goes to standard error with the destination's name.
  EXPECT_NE(run.errorOutput.find("film.mkv: No space left on device"), std::string::npos) << run.errorOutput;
  EXPECT_EQ(ReadFile(disk + "/film.mkv"), kOldFilm);
  // The staged file is gone as well, leaving only the old destination on the tmpfs.
  EXPECT_EQ(NamesIn(disk), (std::set<std::string>{"film.mkv"}));
}

TEST_F(AtomicOutputE2eTest, SuccessReplacesTheTargetOfASymbolicLink) {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=96x64:rate=25", "-c:v", "libx264", "-f", "mpegts",
             dir_ / "film.ts"});
  fs::create_directory(dir_ / "store");
  WriteText(dir_ / "store/film.mkv", kOldFilm);
  // The link's target is relative and resolves from dir_, into store.
  fs::create_symlink("store/film.mkv", dir_ / "link.mkv");
  const CommandResult run = RunQuorvex({dir_ / "film.ts", dir_ / "link.mkv"});
  EXPECT_EQ(Lines(run.output).back(), "Done.");
  // The link is not replaced by a regular file; the new output goes to the file it points at.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.mkv"));
  const CommandResult probe = RunCommand({"mkvmerge", "-J", dir_ / "store/film.mkv"});
  // mkvmerge finds H.264 in the target, so the old text has given way to a real Matroska file.
  EXPECT_NE(probe.output.find("\"codec\": \"AVC/H.264/MPEG-4p10\""), std::string::npos) << probe.output;
  EXPECT_EQ(NamesIn(dir_ / "store"), (std::set<std::string>{"film.mkv"}));
}

TEST_F(AtomicOutputE2eTest, UnwritableDestinationSaysWhyOnStandardError) {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=96x64:rate=25", "-c:v", "libx264", "-f", "mpegts",
             dir_ / "film.ts"});
  // A directory under an output's name, which must be refused as a destination.
  fs::create_directory(dir_ / "folder.mkv");
  struct Case {
    std::string destination;
    std::string reason;
  };
  // One destination under a missing folder and one that is a directory; reasons are matched as the
  // tails of full paths under dir_.
  for (const Case& c : {Case{dir_ / "missing/film.mkv", "/missing/film.mkv: No such file or directory"},
                        Case{dir_ / "folder.mkv", "/folder.mkv: Is a directory"}}) {
    const CommandResult run = RunQuorvex({dir_ / "film.ts", c.destination});
    EXPECT_EQ(run.exitCode, 1);
    // Refused when the name is given, before anything is read.
    EXPECT_EQ(Lines(run.output).back(), "Setting destination file name failed.") << c.destination;
    EXPECT_NE(run.errorOutput.find(c.reason), std::string::npos) << run.errorOutput;
    // The error output starts with the program's name prefix.
    EXPECT_EQ(run.errorOutput.rfind("quorvex: ", 0), 0u) << run.errorOutput;
  }
  // Neither refusal created anything, missing/ included.
  EXPECT_EQ(NamesIn(dir_.path()), (std::set<std::string>{"film.ts", "folder.mkv"}));
}

TEST_F(AtomicOutputE2eTest, EveryRefusedDestinationIsNamedWithItsReasonAndNothingIsLeft) {
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=96x64:rate=25", "-f", "lavfi", "-i", "sine=duration=1",
             "-c:v", "libx264", "-c:a", "mp2", "-f", "mpegts", dir_ / "film.ts"});
  // A Matroska copy of the source, the input for the -25p re-time case.
  RunFfmpeg({"-i", dir_ / "film.ts", "-c", "copy", dir_ / "in.mkv"});
  const std::string source = ReadFile(dir_ / "film.ts");
  // Two links that lead to each other, and a stream file that leads back
  // to the source.
  fs::create_symlink("loop.b", dir_ / "loop.mkv");
  // loop.mkv and loop.b point at each other, so resolving either runs past the system's limit on
  // link levels.
  fs::create_symlink("loop.mkv", dir_ / "loop.b");
  // A demux video output name reached through the loop.
  fs::create_symlink("loop.b", dir_ / "looped.1.mpv");
  // A demux video output name that leads to film.ts itself.
  fs::create_symlink("film.ts", dir_ / "back.1.mpv");
  // The snapshot is taken after the links exist, so each case must leave the folder exactly as it
  // is.
  const std::set<std::string> before = NamesIn(dir_.path());
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string line;
    std::string reason;
  };
  // Each case fails at a different step, as its expected line shows: naming the destination,
  // naming a demux stream, making the timecodes helper file, or starting the mux.
  const Case cases[] = {
      {"remux into a loop of links",
       {dir_ / "film.ts", dir_ / "loop.mkv"},
       "Setting destination file name failed.",
       dir_ / "loop.mkv: Too many levels of symbolic links"},
      {"demux into a loop of links",
       {dir_ / "film.ts", dir_ / "looped", "-demux"},
       "Setting \"Video 1\" destination file name failed.",
       dir_ / "looped.1.mpv: Too many levels of symbolic links"},
      {"re-time into a loop of links",
       {dir_ / "in.mkv", dir_ / "loop.mkv", "-25p"},
       "Error creating timecodes helper file.",
       dir_ / "loop.mkv: Too many levels of symbolic links"},
      {"demux whose video file is the source",
       {dir_ / "film.ts", dir_ / "back", "-demux"},
       "Starting muxing failed.",
       dir_ / "back.1.mpv: it is the source file, which is never written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult run = RunQuorvex(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(Lines(run.output).empty());
    EXPECT_EQ(Lines(run.output).back(), c.line);
    // Exactly one line on standard error: the prefix and the reason, nothing else.
    EXPECT_EQ(Lines(run.errorOutput), std::vector<std::string>{"quorvex: " + c.reason});
    EXPECT_EQ(NamesIn(dir_.path()), before) << "nothing replaced, nothing left";
    // The link itself was not turned into an output file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "loop.mkv"));
    // film.ts is unchanged even where an output name resolves to it.
    EXPECT_EQ(ReadFile(dir_ / "film.ts"), source);
  }
}

TEST_F(AtomicOutputE2eTest, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheJob) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as two other users needs root";
  // A shared folder, as /tmp is: anyone may write in it, only a file's
  // owner may replace it. The user's files are another user's to replace.
  fs::permissions(dir_.path(), fs::perms::all | fs::perms::sticky_bit);
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=96x64:rate=25", "-f", "lavfi", "-i", "sine=duration=1",
             "-c:v", "libx264", "-c:a", "mp2", "-f", "mpegts", dir_ / "film.ts"});
  // Lets the unprivileged run below read the source.
  fs::permissions(dir_ / "film.ts", fs::perms::all);
  for (const char* name : {"film.mkv", "out.2.mpa"}) {
    WriteText(dir_ / name, kOldFilm);
    // Gives both destinations to an owner other than the uid the run uses below.
    ASSERT_EQ(::chown((dir_ / name).c_str(), 65534, 65534), 0);
    // Read and write for everyone, so the file's mode allows writing; only the sticky folder's
    // rule against replacing another owner's file can refuse.
    fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  }
  const std::set<std::string> before = NamesIn(dir_.path());
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
    std::string refused;
  };
  const Case cases[] = {
      {{dir_ / "film.ts", dir_ / "film.mkv"}, "Setting destination file name failed.", dir_ / "film.mkv"},
      {{dir_ / "film.ts", dir_ / "out", "-demux"}, "Setting \"Audio 2\" destination file name failed.",
       dir_ / "out.2.mpa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // setpriv runs the binary with real and effective uid and gid 12345 and no supplementary
    // groups, so the run owns neither destination.
    std::vector<std::string> command{"setpriv", "--reuid=12345", "--regid=12345", "--clear-groups", QuorvexBinary()};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const CommandResult run = RunCommand(command);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(Lines(run.output).empty());
    EXPECT_EQ(Lines(run.output).back(), c.line);
    // The refusal of the named destination is the only error line.
    EXPECT_EQ(Lines(run.errorOutput), std::vector<std::string>{"quorvex: " + c.refused + ": Operation not permitted"});
    EXPECT_EQ(ReadFile(dir_ / "film.mkv"), kOldFilm);
    EXPECT_EQ(ReadFile(dir_ / "out.2.mpa"), kOldFilm);
    // The refused run left no staged file in the folder.
    EXPECT_EQ(NamesIn(dir_.path()), before);
  }
}

}  // namespace
}  // namespace quorvex::e2e
