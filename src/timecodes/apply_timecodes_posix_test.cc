// The re-timing jobs on the real POSIX services: files on disk, mkvmerge
// started as a process and found through PATH. Most cases run the stand-in
// from tests/support/fake_mkvmerge; the last ones run the real mkvmerge on a
// small file made with ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/posix/file_system_posix.h"
#include "platform/posix/mkvmerge_path_search.h"
#include "platform/posix/process_runner_posix.h"
#include "platform/testing/manual_interrupts.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_reporter.h"
#include "posix_test_support.h"
#include "timecodes/apply_timecodes.h"
#include "timecodes/testing/fake_services.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::ScratchDirectory;
using testing::EventLog;

// Builds the event the recording sink logs for a console line, so a verdict can be searched for in
// events_; Lines() strips the same five-character prefix.
std::string Say(std::string_view line) { return "say: " + std::string(line); }

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Puts back each variable as it was before its first Set: a saved value is written again and a
  // variable that was absent is unset.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::string& value) {
    // Only the first Set of a name records the old value, so setting the same name twice still
    // restores the value from before the test.
    if (saved_.count(name) == 0) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // A nullopt means the variable did not exist and must be unset on destruction.
  std::map<std::string, std::optional<std::string>> saved_;
};

// The arguments of each mkvmerge run, from the stand-in's log.
std::vector<std::vector<std::string>> LoggedRuns(const std::string& log) {
  // The log ends each argument with a NUL and each run with a newline right after that NUL; e.g.
  // "-J\0a\0\n" gives {{"-J","a"},{}}, and the trailing empty run is popped. An empty log gives no
  // runs.
  std::vector<std::vector<std::string>> runs(1);
  const std::string text = ReadFile(log);
  std::string argument;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      runs.back().push_back(argument);
      argument.clear();
    } else if (text[i] == '\n' && argument.empty()) {
      runs.emplace_back();
    } else {
      argument += text[i];
    }
  }
  // Drops the run opened after the last newline, which is empty for a complete log.
  runs.pop_back();
  return runs;
}

// Lists one folder level only; tests compare it to show that no staged copy or timecode helper
// file is left beside the outputs.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class PosixTimecodeJobTest : public ::testing::Test {
 protected:
  // services_ binds references in TimecodeServices' field order; noRequests_ as the interrupts
  // means no stop is requested unless a test builds its own services.
  PosixTimecodeJobTest()
      : sink_(events_, true),
        console_(sink_, errors_, "\n"),
        services_{console_, files_, processes_, registry_, outputs_, noRequests_, reporter_} {}

  // What the run does once the job is over: put what it kept in place.
  void Commit() {
    // Staged outputs only reach their final names here, which is why tests read the destination
    // both before and after this call.
    const Status committed = outputs_.Commit();
    EXPECT_TRUE(committed.ok()) << committed.ToString();
  }

  void UseFakeMkvmerge() {
    // The fake's folder comes first so the PATH search finds it ahead of any installed mkvmerge;
    // FAKE_MKVMERGE_LOG names the file LoggedRuns reads.
    environment_.Set("PATH", std::string(QUORVEX_FAKE_MKVMERGE_DIR) + ":/usr/bin:/bin");
    environment_.Set("FAKE_MKVMERGE_LOG", log_);
  }
  std::string Path(const std::string& name) const { return scratch_ / name; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // Assumes every recorded event carries the five-byte "say: " prefix.
    for (const std::string& event : events_) lines.push_back(event.substr(5));
    return lines;
  }

  // Members are built in this order, so scratch_ exists before log_ uses it, files_ before
  // outputs_, and every service before services_ binds to it.
  ScratchDirectory scratch_;
  const std::string log_ = scratch_ / "mkvmerge.log";
  ScopedEnvironment environment_;
  EventLog events_;
  testing::RecordingSink sink_;
  DiscardedOutput errors_;
  Console console_;
  PosixFileSystem files_;
  StagedOutputs outputs_{files_};
  ManualInterrupts noRequests_;
  PosixProcessRunner processes_;
  MkvmergePathSearch registry_;
  RecordingReporter reporter_;
  TimecodeServices services_;
};

TEST_F(PosixTimecodeJobTest, InPlaceSuccessReplacesTheFileAndLeavesNothingBeside) {
  UseFakeMkvmerge();
  const std::string movie = Path("movie.mkv");
  std::ofstream(movie) << "<remuxed>";
  EXPECT_TRUE(ApplyTimecodesInPlace(services_, movie, "25.000"));
  EXPECT_EQ(ReadFile(movie), "<remuxed>") << "untouched until the run commits";
  Commit();
  // The fake writes the timecode file's text ahead of the input's bytes, so this shows both the
  // rate given and the input mkvmerge read.
  EXPECT_EQ(ReadFile(movie), "# timecode format v1\r\nassume 25.000\r\n<remuxed>");
  EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"movie.mkv", "mkvmerge.log"}));

  // Three runs: identify the input, merge, and identify what was written.
  const std::vector<std::vector<std::string>> runs = LoggedRuns(log_);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"-J", movie}));
  ASSERT_EQ(runs[1].size(), 7u);
  // rfind with position 0 is a starts-with test: mkvmerge writes to a hidden staged name in the
  // destination's folder.
  EXPECT_EQ(runs[1][1].rfind(Path(".quorvex-"), 0), 0u) << runs[1][1];
  // The helper file is named after the destination and applies to track 0, the video.
  EXPECT_EQ(runs[1][3], "0:" + Path("movie.24p.txt"));
  EXPECT_EQ(runs[1][6], movie);
  EXPECT_EQ(runs[2], (std::vector<std::string>{"-J", runs[1][1]})) << "what mkvmerge wrote is checked";
  // mkvmerge's own line comes through, naming the file the user gave.
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(kPleaseWaitLine), "",
                                               "fake mkvmerge: writing '" + movie + "'", ""}));
}

TEST_F(PosixTimecodeJobTest, AStopRequestWhileMkvmergeRunsEndsItAtOnce) {
  UseFakeMkvmerge();
  ScopedEnvironment script;
  script.Set("FAKE_MKVMERGE_INTERRUPT", "1");  // sends the stop requests to the tool
  script.Set("FAKE_MKVMERGE_SLEEP", "30");     // and would then run on
  const std::string movie = Path("movie.mkv");
  std::ofstream(movie) << "<remuxed>";
  // This runner watches the process-wide interrupts, so a stop request can end the child it runs.
  PosixProcessRunner watched(&SystemInterrupts());
  TimecodeServices services{console_, files_, watched, registry_, outputs_, SystemInterrupts(), reporter_};
  const auto started = std::chrono::steady_clock::now();
  {
    // The watch only lasts for the job's call.
    const InterruptWatch watch(SystemInterrupts());
    EXPECT_FALSE(ApplyTimecodesInPlace(services, movie, "25.000"));
  }
  // The fake would sleep 30 seconds, so ending well under 10 shows mkvmerge was ended rather than
  // waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "mkvmerge was ended";
  EXPECT_EQ(Lines().back(), std::string(kUserAbortedLine));
  // Drops what was staged instead of committing it, so the original must still be in place.
  outputs_.Discard();
  EXPECT_EQ(ReadFile(movie), "<remuxed>");
  EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"movie.mkv", "mkvmerge.log"}));
}

TEST_F(PosixTimecodeJobTest, InPlaceFailuresRestoreTheRemuxedFile) {
  struct Case {
    std::map<std::string, std::string> script;
    std::string_view verdictLine;
  };
  const Case cases[] = {
      {{{"FAKE_MKVMERGE_EXIT", "2"}}, kErrorsLine},
      {{{"FAKE_MKVMERGE_SIGNAL", "9"}}, kErrorsLine},
      {{{"FAKE_MKVMERGE_WRITE_OUTPUT", "0"}}, kMissingOutputLine},
      {{{"FAKE_MKVMERGE_EXIT", "1"}}, kWarningsLine},
      {{{"FAKE_MKVMERGE_TRACKS", R"({"tracks":[{"id":0,"type":"audio"}]})"}}, kNoVideoTrackLine},
      {{{"FAKE_MKVMERGE_IDENTIFY_EXIT", "2"}}, kNoVideoTrackLine},
      // Ctrl+C reaches the tool and mkvmerge alike; the tool lives on to clean up.
      {{{"FAKE_MKVMERGE_INTERRUPT", "1"}, {"FAKE_MKVMERGE_SIGNAL", "2"}}, kErrorsLine},
  };
  UseFakeMkvmerge();
  const std::string movie = Path("movie.mkv");
  for (const Case& c : cases) {
    // Names the case by its first script variable, enough to tell the cases apart.
    SCOPED_TRACE(c.script.begin()->first + "=" + c.script.begin()->second);
    // Scoped inside the loop so each case's variables are gone before the next case.
    ScopedEnvironment script;
    for (const auto& [name, value] : c.script) script.Set(name, value);
    std::ofstream(movie) << "<remuxed>";
    // Clears earlier cases' lines so the verdict search sees only this case.
    events_.clear();
    EXPECT_FALSE(ApplyTimecodesInPlace(services_, movie, "23.976"));
    // Committing after a failure shows nothing staged is left to replace the file.
    Commit();
    EXPECT_EQ(ReadFile(movie), "<remuxed>");
    EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"movie.mkv", "mkvmerge.log"}));
    EXPECT_NE(std::find(events_.begin(), events_.end(), Say(c.verdictLine)), events_.end());
  }
  // signal returns the handler it replaces, so getting SIG_DFL shows the job restored default
  // SIGINT handling after the Ctrl+C case.
  EXPECT_EQ(signal(SIGINT, SIG_DFL), SIG_DFL) << "the tool's interrupt handling is back";
}

TEST_F(PosixTimecodeJobTest, MkvmergeMissingFromPathLeavesEverythingAsItWas) {
  // A folder holding no mkvmerge, so the PATH search fails before anything runs.
  environment_.Set("PATH", scratch_.path().string());
  const std::string movie = Path("movie.mkv");
  std::ofstream(movie) << "<remuxed>";
  EXPECT_FALSE(ApplyTimecodesInPlace(services_, movie, "25.000"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Failed to locate \"mkvmerge\". Is mkvtoolnix installed?",
                                               std::string(kTimecodesNotSetLine)}));
  EXPECT_EQ(ReadFile(movie), "<remuxed>");
  // No log either: mkvmerge was never started.
  EXPECT_EQ(NamesIn(scratch_.path()), std::set<std::string>{"movie.mkv"});
}

TEST_F(PosixTimecodeJobTest, UnstartableMkvmergeIsReportedAsSuch) {
  fs::create_directory(scratch_.path() / "bin");
  // Bytes that are no valid program, so the PATH search finds it but starting it fails.
  std::ofstream(scratch_.path() / "bin" / "mkvmerge") << "\x01\x02 no program\n";
  // Execute permission lets the PATH search accept the file.
  fs::permissions(scratch_.path() / "bin" / "mkvmerge", fs::perms::owner_all);
  environment_.Set("PATH", Path("bin"));
  std::ofstream(Path("in.mkv")) << "<film>";
  EXPECT_FALSE(ApplyTimecodes(services_, Path("in.mkv"), Path("out.mkv"), "25.000"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Starting \"mkvmerge\" failed."}));
  // Neither the output nor a helper file is left when mkvmerge cannot start.
  EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"bin", "in.mkv"}));
}

TEST_F(PosixTimecodeJobTest, AwkwardNamesReachMkvmergeIntact) {
  UseFakeMkvmerge();
  // Relative names, so that a leading dash or at sign is the name's first byte.
  const fs::path previous = fs::current_path();
  // Relative names need the scratch folder as the working folder; it is put back before any ASSERT
  // can return early.
  fs::current_path(scratch_.path());
  // A leading dash, quotes and bytes outside ASCII in the input name.
  const std::string input = "-in \"quoted\" caf\xc3\xa9 l\xe9.mkv";
  // A leading at sign and shell syntax, which must reach mkvmerge unexpanded.
  const std::string output = "@out $HOME `x`.mkv";
  std::ofstream(input) << "<film>";
  const bool result = ApplyTimecodes(services_, input, output, "29.970");
  Commit();
  const std::string written = ReadFile(output);
  fs::current_path(previous);

  EXPECT_TRUE(result);
  EXPECT_EQ(written, "# timecode format v1\r\nassume 29.970\r\n<film>");
  const std::vector<std::vector<std::string>> runs = LoggedRuns(log_);
  ASSERT_EQ(runs.size(), 3u);
  // The input reaches mkvmerge with "./" in front, so its leading dash is not read as an option.
  EXPECT_EQ(runs[0].back(), "./" + input);
  ASSERT_EQ(runs[1].size(), 7u);
  // The helper file takes the output's name with ".24p.txt" for ".mkv"; "$HOME" and the backticks
  // are passed through unexpanded.
  EXPECT_EQ(runs[1][3], "0:@out $HOME `x`.24p.txt");
  EXPECT_EQ(runs[1][6], "./" + input);
}

// A small Matroska file: video as track 0 at 24 fps, audio as track 1; or
// with audio first when `audioFirst` is set.
void MakeMovie(const std::string& name, bool audioFirst = false) {
  std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=24:duration=1",
                                     "-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
  // Mapping audio before video puts the video on track 1, testing that the re-time finds the video
  // track wherever it is.
  if (audioFirst) arguments.insert(arguments.end(), {"-map", "1:a", "-map", "0:v"});
  arguments.insert(arguments.end(), {"-c:v", "mpeg4", "-c:a", "mp2", "-shortest", name});
  test_support::RunFfmpeg(arguments);
}

std::string Probe(const std::string& name, const std::string& entries) {
  // csv=p=0 prints only the values, one stream per line.
  return test_support::RunCommand({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", name}).output;
}

TEST_F(PosixTimecodeJobTest, RealMkvmergeRetimesInPlaceAndKeepsEveryTrack) {
  for (bool audioFirst : {false, true}) {
    SCOPED_TRACE(audioFirst ? "audio first" : "video first");
    const std::string movie = Path(audioFirst ? "audio first.mkv" : "movie.mkv");
    ASSERT_NO_FATAL_FAILURE(MakeMovie(movie, audioFirst));
    EXPECT_TRUE(ApplyTimecodesInPlace(services_, movie, "25.000"));
    Commit();
    // 25/1 on the video shows the new rate took effect; both tracks stay in their order.
    EXPECT_EQ(Probe(movie, "stream=codec_type,r_frame_rate"),
              audioFirst ? "audio,0/0\nvideo,25/1\n" : "video,25/1\naudio,0/0\n");
    // With the movie removed the folder must be empty: no helper or staged file, and the next case
    // starts clean.
    fs::remove(movie);
    EXPECT_EQ(NamesIn(scratch_.path()), std::set<std::string>{});
  }
}

TEST_F(PosixTimecodeJobTest, RealMkvmergeWithoutVideoRestoresTheFile) {
  const std::string sound = Path("sound.mkv");
  test_support::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "mp2", sound});
  const std::string before = ReadFile(sound);
  // With the option rate, a file without video still fails, but it is left byte for byte as it
  // was.
  EXPECT_FALSE(ApplyTimecodesInPlace(services_, sound, "25.000"));
  Commit();
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(kNoVideoTrackLine), std::string(kTimecodesNotSetLine)}));
  EXPECT_EQ(ReadFile(sound), before);
  EXPECT_EQ(NamesIn(scratch_.path()), std::set<std::string>{"sound.mkv"});
}

}  // namespace
}  // namespace quorvex
