// HDR10 and Dolby Vision metadata of the source reach the Matroska track:
// from Matroska colour elements that mkvmerge wrote, from the SEI messages
// of an x265 stream in a transport stream, and from a Dolby Vision
// configuration record (a transport stream's descriptor, a Matroska block
// addition mapping). Checked with mkvmerge -J, mkvinfo and ffprobe.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "ts_rewrite.h"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// x265's notation of a display: green, blue, red, white point in 0.00002
// units, luminance in 0.0001 cd/m2; Matroska keeps it as red, green, blue.
constexpr char kMasterDisplay[] = "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)";
constexpr char kChromaticity[] = "0.68,0.32,0.265,0.69,0.15,0.06";
constexpr char kWhitePoint[] = "0.3127,0.329";

json VideoTrackProperties(const std::string& file) {
  const json identity = json::parse(RunCommand({"mkvmerge", "-J", file}).output, nullptr, false);
  if (!identity.contains("tracks")) return json::object();
  for (const json& track : identity["tracks"]) {
    if (track["type"] == "video") return track["properties"];
  }
  return json::object();
}

// ffprobe's side data of the first video stream, by its type's name.
json VideoSideData(const std::string& file, const std::string& type) {
  const json probe = json::parse(
      RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", "-of", "json", file}).output,
      nullptr, false);
  if (!probe.contains("streams") || probe["streams"].empty()) return nullptr;
  const json& stream = probe["streams"][0];
  if (!stream.contains("side_data_list")) return nullptr;
  for (const json& data : stream["side_data_list"]) {
    if (data["side_data_type"] == type) return data;
  }
  return nullptr;
}

class HdrMetadataE2eTest : public ::testing::Test {
 protected:
  // One second of 10-bit HEVC; `x265` adds to x265's parameters.
  void MakeHevc(const std::string& path, const std::string& x265, const std::vector<std::string>& format) {
    std::vector<std::string> arguments{"-f",
                                       "lavfi",
                                       "-i",
                                       "testsrc2=duration=1:size=320x240:rate=24",
                                       "-c:v",
                                       "libx265",
                                       "-preset",
                                       "ultrafast",
                                       "-pix_fmt",
                                       "yuv420p10le",
                                       "-x265-params",
                                       "log-level=error" + x265};
    arguments.insert(arguments.end(), format.begin(), format.end());
    arguments.push_back(path);
    RunFfmpeg(arguments);
  }

  CommandResult Remux(const std::string& source, const std::vector<std::string>& options) {
    std::vector<std::string> arguments{source, output_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    CommandResult run = RunQuorvex(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    return run;
  }

  ScratchDirectory work_;
  const std::string output_ = work_ / "out.mkv";
};

TEST_F(HdrMetadataE2eTest, MatroskaColourElementsReachTheTrack) {
  const std::string hevc = work_ / "plain.hevc";
  MakeHevc(hevc, "", {"-f", "hevc"});
  const std::string source = work_ / "colour.mkv";
  const CommandResult made =
      RunCommand({"mkvmerge", "-q", "-o", source, "--max-content-light", "0:1200", "--max-frame-light", "0:300",
                  "--max-luminance", "0:4000", "--min-luminance", "0:0.005", "--chromaticity-coordinates",
                  "0:0.708,0.292,0.170,0.797,0.131,0.046", "--white-colour-coordinates", "0:0.3127,0.3290", hevc});
  ASSERT_EQ(made.exitCode, 0) << made.output;

  Remux(source, {"-videoonly"});
  const json properties = VideoTrackProperties(output_);
  EXPECT_EQ(properties.value("max_content_light", 0), 1200);
  EXPECT_EQ(properties.value("max_frame_light", 0), 300);
  EXPECT_DOUBLE_EQ(properties.value("max_luminance", 0.0), 4000.0);
  EXPECT_NEAR(properties.value("min_luminance", 0.0), 0.005, 1e-6);
  EXPECT_EQ(properties.value("chromaticity_coordinates", ""), "0.708,0.292,0.17,0.797,0.131,0.046");
  EXPECT_EQ(properties.value("white_color_coordinates", ""), kWhitePoint);
  const json light = VideoSideData(output_, "Content light level metadata");
  ASSERT_FALSE(light.is_null());
  EXPECT_EQ(light["max_content"], 1200);
  EXPECT_EQ(light["max_average"], 300);
  EXPECT_FALSE(VideoSideData(output_, "Mastering display metadata").is_null());
}

TEST_F(HdrMetadataE2eTest, HevcSeiMessagesInATransportStreamReachTheColourElements) {
  const std::string source = work_ / "hdr10.m2ts";
  MakeHevc(source,
           std::string(":colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:master-display=") + kMasterDisplay +
               ":max-cll=1000,400",
           {"-mpegts_m2ts_mode", "1", "-f", "mpegts"});
  // The container says nothing of them: only the stream's SEI does.
  ASSERT_TRUE(VideoSideData(source, "Mastering display metadata").is_null());

  Remux(source, {"-no24p"});
  const json properties = VideoTrackProperties(output_);
  EXPECT_EQ(properties.value("max_content_light", 0), 1000);
  EXPECT_EQ(properties.value("max_frame_light", 0), 400);
  EXPECT_DOUBLE_EQ(properties.value("max_luminance", 0.0), 1000.0);
  EXPECT_NEAR(properties.value("min_luminance", 0.0), 0.0001, 1e-7);
  EXPECT_EQ(properties.value("chromaticity_coordinates", ""), kChromaticity);
  EXPECT_EQ(properties.value("white_color_coordinates", ""), kWhitePoint);
  EXPECT_FALSE(VideoSideData(output_, "Mastering display metadata").is_null());
  EXPECT_FALSE(VideoSideData(output_, "Content light level metadata").is_null());
}

TEST_F(HdrMetadataE2eTest, StreamWithoutHdrMessagesGetsNoColourMetadata) {
  const std::string source = work_ / "sdr.ts";
  MakeHevc(source, "", {"-f", "mpegts"});
  Remux(source, {});
  const json properties = VideoTrackProperties(output_);
  ASSERT_FALSE(properties.empty());
  EXPECT_FALSE(properties.contains("max_content_light"));
  EXPECT_FALSE(properties.contains("chromaticity_coordinates"));
}

// A Dolby Vision profile 8.4 configuration (version 1.0, level 4, RPU and
// base layer present, compatibility 1) as the descriptor of a transport
// stream carries it, after the HEVC stream an x265 made.
TEST_F(HdrMetadataE2eTest, DolbyVisionConfigurationTravelsFromTransportStreamAndMatroska) {
  const std::string source = work_ / "dolby.ts";
  MakeHevc(source, ":colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc", {"-f", "mpegts"});
  const std::vector<uint8_t> descriptor{0xB0, 5, 1, 0, (8 << 1) | (4 >> 5), ((4 & 0x1F) << 3) | 0b101, 1 << 4};
  ASSERT_GT(AddStreamDescriptor(source, 0x24, descriptor), 0);
  // ffmpeg's own copy into Matroska makes the block addition mapping source.
  const std::string matroska = work_ / "dolby.mkv";
  RunFfmpeg({"-i", source, "-c", "copy", matroska});

  for (const auto& [input, options] : {std::pair<std::string, std::vector<std::string>>{source, {}},
                                       std::pair<std::string, std::vector<std::string>>{matroska, {"-videoonly"}}}) {
    SCOPED_TRACE(input);
    ASSERT_FALSE(VideoSideData(input, "DOVI configuration record").is_null());
    Remux(input, options);
    const json record = VideoSideData(output_, "DOVI configuration record");
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["dv_profile"], 8);
    EXPECT_EQ(record["dv_level"], 4);
    EXPECT_EQ(record["rpu_present_flag"], 1);
    EXPECT_EQ(record["el_present_flag"], 0);
    EXPECT_EQ(record["bl_present_flag"], 1);
    EXPECT_EQ(record["dv_bl_signal_compatibility_id"], 1);
    const std::string info = RunCommand({"mkvinfo", output_}).output;
    EXPECT_NE(info.find("Dolby Vision configuration"), std::string::npos) << info;
    EXPECT_EQ(VideoTrackProperties(output_).value("codec_id", ""), "V_MPEGH/ISO/HEVC");
  }
}

}  // namespace
}  // namespace quorvex::e2e
