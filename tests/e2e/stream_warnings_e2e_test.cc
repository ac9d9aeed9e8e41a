// What a run says about the streams it cannot keep and the damage it meets,
// and that a recording of many programmes keeps all of its audio: sources
// made with ffmpeg, some bent in place; results read with ffprobe and
// mkvmerge -J.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "robustness_support.h"
#include "ts_rewrite.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// "codec_type:codec_name:sample_rate:channels" for each stream of the file.
std::vector<std::string> Streams(const std::string& file) {
  const json probe = json::parse(
      RunCommand({"ffprobe", "-v", "error", "-show_streams", "-of", "json", file}).output, nullptr, false);
  std::vector<std::string> streams;
  if (!probe.contains("streams")) return streams;
  for (const json& stream : probe["streams"]) {
    std::string line = stream.value("codec_type", "") + ":" + stream.value("codec_name", "");
    if (stream.value("codec_type", "") == "audio") {
      line += ":" + stream.value("sample_rate", "") + ":" + std::to_string(stream.value("channels", 0));
    }
    streams.push_back(line);
  }
  return streams;
}

int StreamPid(const std::string& file, const std::string& select) {
  const std::vector<std::string> lines = Lines(
      RunCommand({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries", "stream=id", "-of", "csv=p=0",
                  file})
          .output);
  return lines.empty() || lines.front().empty() ? -1 : std::stoi(lines.front(), nullptr, 16);
}

// The standard error lines that name a damaged stretch, with their offsets.
std::vector<long long> DamageOffsets(const std::string& errorOutput) {
  std::vector<long long> offsets;
  const std::string phrase = "damaged data at byte ";
  for (const std::string& line : Lines(errorOutput)) {
    const size_t at = line.find(phrase);
    if (at != std::string::npos) offsets.push_back(std::stoll(line.substr(at + phrase.size())));
  }
  return offsets;
}

TEST(StreamWarningsE2eTest, RecordingOfEightProgrammesKeepsEveryAudioTrack) {
  ScratchDirectory work;
  // One programme's video at 15 Mb/s with its 5.1 AC-3 starting 1.5 s in,
  // then eight copies of it: 10 MB of video pass before the first audio
  // frame, more than a first probing reads.
  const std::string one = work / "one.ts";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=3,noise=alls=80:allf=t", "-itsoffset", "1.5",
             "-f", "lavfi", "-i", "sine=f=440:d=1.5:sample_rate=48000", "-c:v", "mpeg2video", "-b:v", "15M",
             "-minrate", "15M", "-maxrate", "15M", "-bufsize", "1835008", "-g", "12", "-c:a", "ac3", "-ac", "6", "-b:a",
             "448k", "-f", "mpegts", one});
  const std::string source = work / "prog8.ts";
  std::vector<std::string> arguments{"-i", one};
  for (int i = 0; i < 8; ++i) arguments.insert(arguments.end(), {"-map", "0:v", "-map", "0:a"});
  for (int i = 0; i < 8; ++i) {
    arguments.insert(arguments.end(), {"-program", "program_num=" + std::to_string(i + 1) + ":st=" +
                                                       std::to_string(2 * i) + ":st=" + std::to_string(2 * i + 1)});
  }
  arguments.insert(arguments.end(), {"-c", "copy", "-f", "mpegts", source});
  RunFfmpeg(arguments);
  // The fixture shows the fault: the first probing's window leaves the
  // audio undescribed.
  const std::vector<std::string> probed = Lines(
      RunCommand({"ffprobe", "-v", "error", "-probesize", "10000000", "-analyzeduration", "10000000",
                  "-select_streams", "a:0", "-show_entries", "stream=sample_rate", "-of", "csv=p=0", source})
          .output);
  ASSERT_FALSE(probed.empty());
  ASSERT_EQ(probed.front(), "0");

  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i) expected.insert(expected.end(), {"video:mpeg2video", "audio:ac3:48000:6"});
  const CommandResult remux = RunQuorvex({source, work / "out.mkv", "-no24p"});
  ASSERT_EQ(remux.exitCode, 0) << remux.output << remux.errorOutput;
  EXPECT_EQ(remux.errorOutput, "");
  EXPECT_EQ(Streams(work / "out.mkv"), expected);

  const CommandResult demux = RunQuorvex({source, work / "film", "-demux"});
  ASSERT_EQ(demux.exitCode, 0) << demux.output << demux.errorOutput;
  EXPECT_EQ(demux.errorOutput, "");
  for (int i = 0; i < 8; ++i) {
    const std::string audio = work / ("film." + std::to_string(2 * i + 2) + ".mpa");
    EXPECT_EQ(Streams(audio), std::vector<std::string>{"audio:ac3:48000:6"}) << audio;
    EXPECT_EQ(fs::file_size(audio), fs::file_size(work / "film.2.mpa"));
  }
}

// MPEG-2 video and two AC-3 tracks; each case spoils one stream.
class LeftOutStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=2:size=320x240:rate=25", "-f", "lavfi", "-i", "sine=d=2",
               "-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:v", "mpeg2video", "-c:a", "ac3", "-f", "mpegts",
               source_});
  }

  void ExpectLeftOut(const std::string& line, const std::vector<std::string>& kept, const std::string& missingFile) {
    const CommandResult remux = RunQuorvex({source_, work_ / "out.mkv"});
    ASSERT_EQ(remux.exitCode, 0) << remux.output << remux.errorOutput;
    EXPECT_EQ(Lines(remux.errorOutput), std::vector<std::string>{line});
    EXPECT_EQ(Streams(work_ / "out.mkv"), kept);

    const CommandResult demux = RunQuorvex({source_, work_ / "film", "-demux"});
    ASSERT_EQ(demux.exitCode, 0) << demux.output << demux.errorOutput;
    EXPECT_EQ(Lines(demux.errorOutput), std::vector<std::string>{line});
    EXPECT_FALSE(fs::exists(work_ / missingFile));
    EXPECT_EQ(DirectoryNames(work_.path()).size(), 2u + kept.size());  // the source, out.mkv and one file a stream
  }

  ScratchDirectory work_;
  const std::string source_ = work_ / "recording.ts";
};

TEST_F(LeftOutStreamTest, StreamWithoutPacketsHasNoData) {
  // Declared in the programme, never sent: a camcorder's empty track.
  ASSERT_GT(BlankPid(source_, StreamPid(source_, "a:0")), 0);
  ExpectLeftOut("quorvex: Audio 2 (codec ac3) has no data; it is left out.",
                {"video:mpeg2video", "audio:ac3:44100:1"}, "film.2.mpa");
}

TEST_F(LeftOutStreamTest, StreamThatNeverDecodesHasUnknownParameters) {
  // Without its sequence headers MPEG-2 video tells neither size nor rate.
  const int pid = StreamPid(source_, "v:0");
  const int edited = EditPesPayloadStarts(source_, pid, [](uint8_t* payload, size_t size) {
    if (size >= 4 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1 && payload[3] == 0xB3) payload[3] = 0xB2;
  });
  ASSERT_GT(edited, 0);
  ExpectLeftOut("quorvex: Video 1 (codec mpeg2video): its parameters are unknown; it is left out.",
                {"audio:ac3:44100:1", "audio:ac3:44100:1"}, "film.1.mpv");
}

TEST(StreamWarningsE2eTest, DamageIsToldOncePerStretchInByteOrderAndNeverAtTheEnd) {
  ScratchDirectory work;
  const std::string clean = work / "clean.m2ts";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=4:size=320x240:rate=25", "-f", "lavfi", "-i", "sine=d=4", "-map",
             "0:v", "-map", "1:a", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3",
             "-mpegts_m2ts_mode", "1", "-f", "mpegts", clean});
  const std::string bytes = ReadFile(clean);
  struct Case {
    const char* name;
    std::string source;
    size_t stretches;
  };
  // A recording cut between two transport packets, in the middle of each
  // stream's last packet; and the same with garbage in its middle too.
  const size_t cut = bytes.size() - 192 * 40;
  std::string damaged = bytes.substr(0, cut);
  damaged.replace(damaged.size() / 2, 20000, RandomBytes(20000, 11));
  const Case cases[] = {{"cut", bytes.substr(0, cut), 1}, {"cut and damaged", damaged, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = work / "source.m2ts";
    WriteBytes(source, c.source);
    const CommandResult run = RunQuorvex({source, work / "out.mkv", "-no24p"});
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<long long> offsets = DamageOffsets(run.errorOutput);
    EXPECT_LE(offsets.size(), c.stretches) << run.errorOutput;
    EXPECT_GE(offsets.size(), c.stretches - 1) << run.errorOutput;
    for (size_t i = 0; i < offsets.size(); ++i) {
      EXPECT_LT(offsets[i], static_cast<long long>(c.source.size())) << run.errorOutput;
      if (i > 0) {
        EXPECT_GT(offsets[i], offsets[i - 1]) << run.errorOutput;
      }
    }
  }
}

TEST(StreamWarningsE2eTest, RawWindowsMediaStreamsAreWrittenWithAWord) {
  ScratchDirectory work;
  const std::string source = work / "clip.wmv";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=320x240:rate=25", "-f", "lavfi", "-i", "sine=d=1", "-c:v",
             "wmv2", "-c:a", "wmav2", source});
  const CommandResult run = RunQuorvex({source, work / "clip", "-demux"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  const std::string video = work / "clip.1.mpv";
  const std::string audio = work / "clip.2.mpa";
  EXPECT_EQ(Lines(run.errorOutput),
            (std::vector<std::string>{
                "quorvex: " + video + ": raw Windows Media streams have no container, and most players cannot open them.",
                "quorvex: " + audio +
                    ": raw Windows Media streams have no container, and most players cannot open them."}));
  EXPECT_GT(fs::file_size(video), 0u);
  EXPECT_GT(fs::file_size(audio), 0u);
  // A remux into Matroska says nothing of it.
  const CommandResult remux = RunQuorvex({source, work / "clip.mkv"});
  ASSERT_EQ(remux.exitCode, 0) << remux.output << remux.errorOutput;
  EXPECT_EQ(remux.errorOutput, "");
}

}  // namespace
}  // namespace quorvex::e2e
