// Re-timing through mkvmerge, run as a user would: the real binary, the real
// mkvmerge (or a scripted stand-in found through PATH), files made with
// ffmpeg and checked with ffprobe and mkvmerge --identify.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;

// First line a run prints once re-timing through mkvmerge begins; tests look for it to tell a
// re-timed run from one that keeps the video's own timing.
const std::string kPleaseWait = "Adding timecodes to MKV file by using \"mkvmerge\". Please wait...";
// Last line of a run whose in-place re-timing fails after the remux, so the remuxed MKV is left as
// the remux wrote it.
const std::string kTrailer = "MKV file was successfully created, but the timecodes are (probably) not set.";

// Video as track 0 at 24 fps and audio as track 1, one second; with audio
// first when `audioFirst` is set.
void MakeMovie(const std::string& name, bool audioFirst = false) {
  // Input 0 is the picture and input 1 the tone; without explicit maps ffmpeg puts video first,
  // giving track 0 video and track 1 audio.
  std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=24:duration=1",
                                     "-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
  // Explicit maps take streams in the order given, so audio becomes track 0 and video track 1.
  if (audioFirst) arguments.insert(arguments.end(), {"-map", "1:a", "-map", "0:v"});
  // Both inputs last one second, so -shortest ends the file there; the name goes last so ffmpeg
  // treats it as the output and picks the container from its extension.
  arguments.insert(arguments.end(), {"-c:v", "mpeg4", "-c:a", "mp2", "-shortest", name});
  RunFfmpeg(arguments);
}

// "codec_type,r_frame_rate" of every stream, one per line.
std::string StreamRates(const std::string& name) {
  // csv=p=0 drops the section prefix, so each stream prints as e.g. "video,24/1"; audio streams
  // report 0/0.
  return RunCommand(
             {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,r_frame_rate", "-of", "csv=p=0", name})
      .output;
}

// mkvmerge's own lines for the tracks of a file.
std::vector<std::string> TrackLines(const std::string& name) {
  std::vector<std::string> tracks;
  for (const std::string& line : Lines(RunCommand({"mkvmerge", "--identify", name}).output)) {
    // rfind at position 0 is a prefix test. Cutting at " (" keeps only "Track ID n: kind", e.g.
    // "Track ID 0: video (...)" becomes "Track ID 0: video"; a line without " (" is kept whole.
    if (line.rfind("Track ID ", 0) == 0) tracks.push_back(line.substr(0, line.find(" (")));
  }
  return tracks;
}

// The frame rate of the first video stream, as ffprobe reads it.
std::string VideoRate(const std::string& name) {
  const std::vector<std::string> lines =
      Lines(RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=r_frame_rate",
                        "-of", "default=nw=1:nk=1", name})
                .output);
  // An empty string means ffprobe printed nothing, for example when there is no video stream.
  return lines.empty() ? std::string() : lines.front();
}

// The script is taken by value so callers can pass a temporary. The fake directory comes first in
// PATH so its mkvmerge wins, and the log is written into the scratch folder, which is why
// "mkvmerge.log" appears in the expected directory listings.
std::vector<std::string> FakeMkvmergeEnvironment(const ScratchDirectory& scratch, std::vector<std::string> script) {
  script.push_back("PATH=" + std::string(QUORVEX_FAKE_MKVMERGE_DIR) + ":/usr/bin:/bin");
  script.push_back("FAKE_MKVMERGE_LOG=" + (scratch / "mkvmerge.log"));
  return script;
}

TEST(RetimeE2eTest, RetimesAnExistingMkvAtEachRateKeepingEveryTrack) {
  ScratchDirectory scratch;
  const std::string movie = scratch / "in.mkv";
  ASSERT_NO_FATAL_FAILURE(MakeMovie(movie));
  // Source bytes kept to prove each run leaves in.mkv unchanged.
  const std::string original = ReadFile(movie);
  const struct {
    const char* option;
    const char* videoRate;
  } rates[] = {{"-24p", "2997/125"}, {"-25p", "25/1"}, {"-30p", "2997/100"}};
  for (const auto& rate : rates) {
    SCOPED_TRACE(rate.option);
    const CommandResult result = RunQuorvex({movie, rate.option});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> lines = Lines(result.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kPleaseWait);
    EXPECT_EQ(lines.back(), "Done.");
    // With no destination given, the output lands beside the source as "<name>.new.mkv".
    const std::string retimed = scratch / "in.new.mkv";
    EXPECT_EQ(StreamRates(retimed), std::string("video,") + rate.videoRate + "\naudio,0/0\n");
    EXPECT_EQ(TrackLines(retimed), (std::vector<std::string>{"Track ID 0: video", "Track ID 1: audio"}));
    EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"in.mkv", "in.new.mkv"}));
    EXPECT_EQ(ReadFile(movie), original);
    // Removed so the next iteration's directory check sees only its own output.
    fs::remove(retimed);
  }
}

TEST(RetimeE2eTest, VideoThatIsNotTheFirstTrackIsRetimedToo) {
  ScratchDirectory scratch;
  const std::string movie = scratch / "audio first.mkv";
  ASSERT_NO_FATAL_FAILURE(MakeMovie(movie, true));
  // An explicit destination, so the output is out.mkv rather than a ".new" name.
  const CommandResult result = RunQuorvex({movie, scratch / "out.mkv", "-25p"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Track order is kept: audio stays first and only the video's rate changes.
  EXPECT_EQ(StreamRates(scratch / "out.mkv"), "audio,0/0\nvideo,25/1\n");
  EXPECT_EQ(VideoRate(movie), "24/1") << "the source is never touched";
}

// A non-MKV source is first remuxed to in.mkv and then re-timed into that same file, so no ".new"
// file remains.
TEST(RetimeE2eTest, RemuxResultIsRetimedInPlace) {
  ScratchDirectory scratch;
  const std::string source = scratch / "in.ts";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=24:duration=1", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=1", "-c:v", "mpeg2video", "-c:a", "mp2", "-shortest", source});
  const CommandResult result = RunQuorvex({source, "-25p"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Lines(result.output).back(), "Done.");
  EXPECT_EQ(VideoRate(scratch / "in.mkv"), "25/1");
  EXPECT_EQ(TrackLines(scratch / "in.mkv"), (std::vector<std::string>{"Track ID 0: video", "Track ID 1: audio"}));
  EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"in.ts", "in.mkv"}));
}

// Re-timed into a new name, a failed run leaves no MKV file of its own, so
// no trailer speaks of one.
TEST(RetimeE2eTest, WithoutMkvmergeNothingIsWritten) {
  ScratchDirectory scratch;
  const std::string movie = scratch / "in.mkv";
  ASSERT_NO_FATAL_FAILURE(MakeMovie(movie));
  fs::create_directory(scratch.path() / "empty");
  // PATH holds only an empty folder, so mkvmerge cannot be found at all.
  const CommandResult result = RunQuorvex({movie, "-25p"}, {"PATH=" + (scratch / "empty")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Lines(result.output),
            (std::vector<std::string>{"Failed to locate \"mkvmerge\". Is mkvtoolnix installed?"}));
  // "empty" is the folder this test made; no re-timed file appears beside in.mkv.
  EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"in.mkv", "empty"}));
}

// Each case sets the fake mkvmerge's behaviour through environment entries. outputRemains says
// whether "my film.new.mkv" survives: on warnings (exit 1) the run still fails with code 1 but
// keeps the file.
TEST(RetimeE2eTest, VerdictLinesFollowMkvmergesOwnOutputInOrder) {
  const struct {
    std::vector<std::string> script;
    int exitCode;
    std::vector<std::string> tail;
    bool outputRemains;
  } cases[] = {
      {{}, 0, {"Done."}, true},
      {{"FAKE_MKVMERGE_EXIT=2"}, 1, {"mkvmerge reported one or more errors."}, false},
      {{"FAKE_MKVMERGE_SIGNAL=6"}, 1, {"mkvmerge reported one or more errors."}, false},
      {{"FAKE_MKVMERGE_WRITE_OUTPUT=0"}, 1, {"mkvmerge unexpectedly didn't create a new MKV file."}, false},
      {{"FAKE_MKVMERGE_EXIT=1"},
       1,
       {"mkvmerge reported some warnings. Please check if the MKV file plays correctly.",
        "The file \"*.old.mkv\" should be alright, but (probably) has no timecodes."},
       true},
  };
  for (const auto& c : cases) {
    // The first script entry names the case; an empty script is the plain success.
    SCOPED_TRACE(c.script.empty() ? "success" : c.script.front());
    ScratchDirectory scratch;
    const std::string movie = scratch / "my film.mkv";
    // The bytes need not be a film, since only the mkvmerge from QUORVEX_FAKE_MKVMERGE_DIR ever
    // reads them.
    std::ofstream(movie) << "<film>";
    const CommandResult result = RunQuorvex({movie, "-25p"}, FakeMkvmergeEnvironment(scratch, c.script));
    EXPECT_EQ(result.exitCode, c.exitCode);
    // mkvmerge writes a name of the run's own beside the destination, and
    // its lines name the destination the user gave.
    const std::vector<std::string> lines = Lines(result.output);
    // Expected output: the wait line, mkvmerge's own line naming the ".new" file between two blank
    // lines, then the case's tail.
    std::vector<std::string> expected{kPleaseWait, "", "fake mkvmerge: writing '" + (scratch / "my film.new.mkv") + "'",
                                      ""};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(lines, expected);
    std::set<std::string> names{"my film.mkv", "mkvmerge.log"};
    if (c.outputRemains) names.insert("my film.new.mkv");
    EXPECT_EQ(NamesIn(scratch.path()), names);
  }
}

TEST(RetimeE2eTest, NoVideoTrackWritesNothing) {
  ScratchDirectory scratch;
  const std::string movie = scratch / "in.mkv";
  std::ofstream(movie) << "<sound only>";
  const CommandResult result =
      RunQuorvex({movie, "-25p"},
                 FakeMkvmergeEnvironment(scratch, {R"(FAKE_MKVMERGE_TRACKS={"tracks":[{"id":0,"type":"audio"}]})"}));
  EXPECT_EQ(result.exitCode, 1);
  // The output is just this line; the wait line never appears, so the run stops before mkvmerge
  // writes anything.
  EXPECT_EQ(Lines(result.output), (std::vector<std::string>{"mkvmerge found no video track to re-time."}));
  EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"in.mkv", "mkvmerge.log"}));
}

TEST(RetimeE2eTest, FailedInPlaceRetimingLeavesTheRemuxedFile) {
  ScratchDirectory scratch;
  const std::string source = scratch / "in.ts";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=24:duration=1", "-c:v", "mpeg2video", source});
  // mkvmerge exits with 2 during the re-timing step that follows the remux.
  const CommandResult result = RunQuorvex({source, "-25p"}, FakeMkvmergeEnvironment(scratch, {"FAKE_MKVMERGE_EXIT=2"}));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Lines(result.output).back(), kTrailer);
  // The remuxed file still has the source's 24/1, showing the failed step changed nothing in it.
  EXPECT_EQ(VideoRate(scratch / "in.mkv"), "24/1") << "the remuxed file, as it was";
  EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"in.ts", "in.mkv", "mkvmerge.log"}));
}

// Where the last packet of the first stream of `type` ("v" or "a") ends, in
// seconds, as ffprobe reads the file.
double StreamEnd(const std::string& name, const std::string& type) {
  // Starts at 0, so a stream without packets ends at 0.
  double end = 0;
  for (const std::string& line :
       Lines(RunCommand({"ffprobe", "-v", "error", "-select_streams", type + ":0", "-show_entries",
                         "packet=pts_time,duration_time", "-of", "csv=p=0", name})
                 .output)) {
    const size_t comma = line.find(',');
    // Lines without a comma carry no packet and are skipped.
    if (comma == std::string::npos) continue;
    // A packet ends at pts plus duration; e.g. pts 7.958 and duration 0.042 give 8.0. The maximum
    // is taken because packets need not come in pts order.
    end = std::max(end, std::atof(line.substr(0, comma).c_str()) + std::atof(line.substr(comma + 1).c_str()));
  }
  return end;
}

// With no rate option, only 24000/1001 video is re-timed, to mkvmerge's 2997/125; every other rate
// keeps its own timing.
TEST(RetimeE2eTest, DefaultRateOfABlurayStreamOnlyWhereTheVideoIsFilm) {
  struct Case {
    const char* rate;
    const char* probedRate;
    const char* keptLine;  // empty when the video is re-timed
  };
  const Case cases[] = {
      {"24000/1001", "2997/125", ""},  // re-timed to mkvmerge's 23.976
      {"24", "24/1", "The video runs at 24.000 fps: its own timing is kept."},
      {"25", "25/1", "The video runs at 25.000 fps: its own timing is kept."},
      {"30000/1001", "30000/1001", "The video runs at 29.970 fps: its own timing is kept."},
      {"50", "50/1", "The video runs at 50.000 fps: its own timing is kept."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ScratchDirectory scratch;
    const std::string source = scratch / "movie.m2ts";
    // Eight seconds of each, long enough that slowing the video would leave a clear gap at the
    // end.
    RunFfmpeg({"-f", "lavfi", "-i", std::string("testsrc=size=64x48:duration=8:rate=") + c.rate, "-f", "lavfi", "-i",
               "sine=frequency=440:duration=8", "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts", source});
    const CommandResult result = RunQuorvex({source});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> lines = Lines(result.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Done.");
    const std::string movie = scratch / "movie.mkv";
    EXPECT_EQ(VideoRate(movie), c.probedRate);
    // An empty keptLine marks the case that is re-timed.
    if (*c.keptLine == '\0') {
      // The muxing line comes before the wait line, so the test only checks that the wait line is
      // present somewhere.
      EXPECT_NE(std::find(lines.begin(), lines.end(), kPleaseWait), lines.end()) << result.output;
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"Muxing source file to Matroska container. Please wait...", c.keptLine,
                                                 "Done."}));
      // Video and audio still end together: nothing was slowed down.
      EXPECT_NEAR(StreamEnd(movie, "v"), StreamEnd(movie, "a"), 0.1);
    }
    EXPECT_EQ(TrackLines(movie), (std::vector<std::string>{"Track ID 0: video", "Track ID 1: audio"}));
    EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"movie.m2ts", "movie.mkv"}));
  }
}

TEST(RetimeE2eTest, AudioOnlyFromABlurayStreamHasNothingToRetime) {
  ScratchDirectory scratch;
  const std::string source = scratch / "movie.m2ts";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=2:rate=25", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=2", "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts", source});
  // -audioOnly drops the video, so there is nothing to re-time and only the muxing and done lines
  // appear.
  const CommandResult result = RunQuorvex({source, "-audioOnly"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Lines(result.output),
            (std::vector<std::string>{"Muxing source file to Matroska container. Please wait...", "Done."}));
  EXPECT_EQ(TrackLines(scratch / "movie.mkv"), (std::vector<std::string>{"Track ID 0: audio"}));
}

}  // namespace
}  // namespace quorvex::e2e
