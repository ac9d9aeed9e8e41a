// What the run tells the user beside its own lines, for the real binary: a
// note for a recording cut short, the reason when no stream is wanted, the
// line when a re-time moves the video's end away from the audio's, both
// streams in the order things happened, and a progress line on a terminal
// that never shares a line with another. Sources are made with ffmpeg; the
// outputs are read back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "robustness_support.h"
#include "terminal_screen.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;

using Arguments = std::vector<std::string>;

const std::string kMuxing = "Muxing source file to Matroska container. Please wait...";
const std::string kDemuxing = "Demuxing source file streams. Please wait...";
const std::string kDone = "Done.";
const std::string kStartingFailed = "Starting muxing failed.";

Arguments operator+(Arguments a, const Arguments& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Small pictures at `rate` and a tone, `seconds` long, as ffmpeg input.
Arguments Picture(const std::string& rate, const std::string& seconds) {
  return {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=" + rate + ":duration=" + seconds};
}
Arguments Tone(const std::string& seconds) {
  return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + seconds};
}
const Arguments kCodecs{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p",
                        "-c:a", "ac3",     "-b:a",    "128k"};

// What a terminal shows of the bytes written to it, its empty lines left out.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines = test_support::TerminalScreen(bytes);
  lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
  return lines;
}

// The end of the last packet of each stream of a file, in seconds, by
// ffprobe: "video" and "audio".
double StreamEnd(const std::string& file, const std::string& stream) {
  const CommandResult probed = RunCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                           "packet=pts_time,duration_time", "-of", "csv=p=0", file});
  double end = 0;
  for (const std::string& line : Lines(probed.output)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    end = std::max(end, std::atof(line.substr(0, comma).c_str()) + std::atof(line.substr(comma + 1).c_str()));
  }
  return end;
}

class MessagesE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures_ = std::make_unique<ScratchDirectory>();
    RunFfmpeg(Picture("25", "4") + Tone("4") + kCodecs + Arguments{"-f", "mpegts", Fixture("clip.ts")});
    RunFfmpeg(Picture("25", "4") + Tone("4") + kCodecs +
              Arguments{"-f", "mpegts", "-mpegts_m2ts_mode", "1", Fixture("clip.m2ts")});
    RunFfmpeg(Tone("3") + Arguments{"-c:a", "mp2", "-f", "mpegts", Fixture("radio.ts")});
    // Long enough for a re-time to 23.976 to move the end by more than a
    // second: 750 frames of 40 ms become 750 of 41.7 ms.
    RunFfmpeg(Picture("25", "30") + Tone("30") + kCodecs + Arguments{"-f", "mpegts", Fixture("pal.ts")});
    RunFfmpeg(Picture("24000/1001", "30") + Tone("30") + kCodecs + Arguments{"-f", "mpegts", Fixture("film.ts")});
  }
  static void TearDownTestSuite() { fixtures_.reset(); }
  static std::string Fixture(const std::string& name) { return *fixtures_ / name; }

  // The clip with garbage in its middle, which the reader finds its way
  // past and names on standard error.
  std::string Garbled() {
    const std::string bytes = ReadFile(Fixture("clip.ts"));
    const size_t middle = bytes.size() / 2 / 188 * 188 + 100;
    const std::string source = work_ / "garbage.ts";
    WriteBytes(source, bytes.substr(0, middle) + RandomBytes(20000, 3) + bytes.substr(middle));
    return source;
  }
  // The first `size` bytes of a fixture, as a copy that stopped there.
  std::string Cut(const std::string& fixture, uintmax_t size) {
    const std::string cut = work_ / ("cut" + fs::path(fixture).extension().string());
    CopyRange(Fixture(fixture), cut, 0, size);
    return cut;
  }

  static std::unique_ptr<ScratchDirectory> fixtures_;
  ScratchDirectory work_;
};

std::unique_ptr<ScratchDirectory> MessagesE2eTest::fixtures_;

// A recording that stops inside a transport packet keeps every whole
// packet, and one note says where it was cut; a whole one gets none.
TEST_F(MessagesE2eTest, ARecordingCutShortKeepsWhatItHeldWithOneNote) {
  struct Case {
    const char* fixture;
    uintmax_t packet;
    uintmax_t rest;  // bytes of the packet after the last whole one; none for the whole file
  };
  const Case cases[] = {
      {"clip.ts", 188, 77},
      {"clip.m2ts", 192, 67},  // head -c 1000003 of a Blu-ray stream ends so
      {"clip.ts", 188, 0},
      {"clip.m2ts", 192, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " +" + std::to_string(c.rest));
    const uintmax_t whole = fs::file_size(Fixture(c.fixture));
    const uintmax_t packets = c.rest == 0 ? whole / c.packet : whole / c.packet * 3 / 4;
    const std::string source = Cut(c.fixture, packets * c.packet + c.rest);
    const std::string destination = work_ / "out.mkv";
    fs::remove(destination);

    const CommandResult run = RunQuorvex({source, destination, "-no24p"});

    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(Lines(run.output), (std::vector<std::string>{kMuxing, kDone}));
    if (c.rest == 0) {
      EXPECT_EQ(run.errorOutput, "");
    } else {
      EXPECT_EQ(Lines(run.errorOutput),
                std::vector<std::string>{"quorvex: " + source + ": the recording ends inside a packet at byte " +
                                         std::to_string(packets * c.packet) + " (cut short); what it held is kept"});
    }
    // Kept: both streams, nearly every packet of the stretch that was there.
    const std::vector<ProbedStream> original = ProbeStreams(Fixture(c.fixture));
    const std::vector<ProbedStream> kept = ProbeStreams(destination);
    ASSERT_EQ(StreamKinds(kept), "video:h264 audio:ac3");
    ASSERT_EQ(original.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const long expected = c.rest == 0 ? original[i].packets : original[i].packets * 3 / 4;
      EXPECT_GE(kept[i].packets, expected - 25) << kept[i].type;
    }
  }
}

// A log of both streams (`> log 2>&1`) reads in the order things happened:
// what standard error says of the source comes after the line the run
// began with, and before its verdict.
TEST_F(MessagesE2eTest, StandardOutputAndErrorInOneFileReadInOrder) {
  const uintmax_t packets = fs::file_size(Fixture("clip.m2ts")) / 192 / 2;
  const std::string cut = Cut("clip.m2ts", packets * 192 + 67);
  const std::string garbled = Garbled();
  struct Case {
    std::string source;
    std::string errorLineStart;
  };
  const Case cases[] = {
      {cut, "quorvex: " + cut + ": the recording ends inside a packet at byte " + std::to_string(packets * 192) +
                " (cut short); what it held is kept"},
      {garbled, "quorvex: " + garbled + ": damaged data at byte "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string log = work_ / "log";
    const CommandResult run = RunCommand({"sh", "-c", "\"$0\" \"$1\" \"$2\" -no24p > \"$3\" 2>&1", QuorvexBinary(),
                                          c.source, work_ / "out.mkv", log});
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> lines = Lines(ReadFile(log));
    ASSERT_EQ(lines.size(), 3u) << ReadFile(log);
    EXPECT_EQ(lines[0], kMuxing);
    EXPECT_EQ(lines[1].rfind(c.errorLineStart, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], kDone);
  }
}

// On a terminal the progress line is taken away before a warning and drawn
// again after it: the warning stands on a line of its own, nothing glued to
// the percentage.
TEST_F(MessagesE2eTest, OnATerminalAWarningDuringProgressGetsALineOfItsOwn) {
  if (RunCommand({"sh", "-c", "command -v script"}).exitCode != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  // The reader says it went past the garbage while the progress line shows.
  const std::string source = Garbled();
  const std::string command = "'" + QuorvexBinary() + "' '" + source + "' '" + (work_ / "out.mkv") + "' -no24p";
  const CommandResult run = RunCommand({"script", "-qec", command, "/dev/null"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;

  const std::string& shown = run.output;
  ASSERT_NE(shown.find("Progress: "), std::string::npos) << "no progress line to keep apart";
  EXPECT_EQ(shown.find("%quorvex"), std::string::npos) << shown;
  const std::vector<std::string> screen = Screen(shown);
  ASSERT_EQ(screen.size(), 3u) << shown;
  EXPECT_EQ(screen[0], kMuxing);
  EXPECT_EQ(screen[1].rfind("quorvex: " + source + ": damaged data at byte ", 0), 0u) << screen[1];
  EXPECT_EQ(screen[2], kDone);
}

// Where no stream is wanted, standard output keeps the verdict the graph
// gives and standard error says why, naming the source.
TEST_F(MessagesE2eTest, NoWantedStreamSaysWhyOnStandardError) {
  const std::string radio = Fixture("radio.ts");
  const std::string clip = Fixture("clip.ts");
  struct Case {
    Arguments arguments;
    int exitCode;
    std::vector<std::string> lines;
    std::string errorLine;
  };
  const Case cases[] = {
      {{radio, work_ / "radio.mkv", "-videoonly"},
       1,
       {kMuxing, kStartingFailed},
       radio + ": no video stream to take with -videoonly; nothing to mux"},
      {{clip, work_ / "clip.mkv", "-videoonly", "-audioonly"},
       1,
       {kMuxing, kStartingFailed},
       clip + ": -videoonly and -audioonly together take no stream; nothing to mux"},
      {{radio, work_ / "rdm", "-demux", "-videoonly"},
       0,
       {kDemuxing, kDone},
       radio + ": no video stream to take with -videoonly; no file is written"},
      {{clip, work_ / "both", "-demux", "-audioonly", "-videoonly"},
       0,
       {kDemuxing, kDone},
       clip + ": -videoonly and -audioonly together take no stream; no file is written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorLine);
    const CommandResult run = RunQuorvex(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(Lines(run.output), c.lines);
    EXPECT_EQ(Lines(run.errorOutput), std::vector<std::string>{"quorvex: " + c.errorLine});
    EXPECT_TRUE(NamesIn(work_.path()).empty()) << "no file was to be written";
  }
}

// mkvmerge re-times the video alone: 25 fps made film ends 1.3 s after the
// audio it ended with, and one line says so; film made film moves nothing.
TEST_F(MessagesE2eTest, ARetimeThatMovesTheVideosEndSaysByHowMuch) {
  const std::string pal = work_ / "pal.mkv";
  const CommandResult moved = RunQuorvex({Fixture("pal.ts"), pal, "-24p"});
  ASSERT_EQ(moved.exitCode, 0) << moved.output << moved.errorOutput;
  EXPECT_EQ(Lines(moved.output).back(), kDone);
  const std::vector<std::string> errorLines = Lines(moved.errorOutput);
  ASSERT_EQ(errorLines.size(), 1u) << moved.errorOutput;
  const std::string head = "quorvex: " + pal + ": the re-timed video ends ";
  const std::string tail =
      " s after the longest other track, with which it ended before: only the video's timestamps were rewritten";
  ASSERT_EQ(errorLines[0].rfind(head, 0), 0u) << errorLines[0];
  ASSERT_GT(errorLines[0].size(), head.size() + tail.size());
  EXPECT_EQ(errorLines[0].substr(errorLines[0].size() - tail.size()), tail);
  const double said = std::atof(errorLines[0].substr(head.size()).c_str());
  // What ffprobe reads of the file that was kept.
  const double apart = StreamEnd(pal, "v") - StreamEnd(pal, "a");
  EXPECT_GT(apart, 1.0);
  EXPECT_NEAR(said, apart, 0.1);

  const CommandResult kept = RunQuorvex({Fixture("film.ts"), work_ / "film.mkv", "-24p"});
  ASSERT_EQ(kept.exitCode, 0) << kept.output << kept.errorOutput;
  EXPECT_EQ(Lines(kept.output).back(), kDone);
  EXPECT_EQ(kept.errorOutput, "");
  EXPECT_LT(std::abs(StreamEnd(work_ / "film.mkv", "v") - StreamEnd(work_ / "film.mkv", "a")), 0.1);
}

}  // namespace
}  // namespace quorvex::e2e
