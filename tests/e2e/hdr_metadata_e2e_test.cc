// HDR10 and Dolby Vision metadata of the source reach the Matroska track:
// from Matroska colour elements that mkvmerge wrote (wherever the stream
// states none of its own), from the SEI messages of an x265 stream in a
// transport stream, and from a Dolby Vision configuration record (a
// Matroska block addition mapping that mkvmerge made from the stream's
// RPUs, a transport stream's descriptor). Checked with mkvmerge -J, mkvinfo
// and ffprobe.
#include <gtest/gtest.h>

#include <fstream>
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

// The colour a Matroska source's container states (mkvmerge's colour
// options: BT.2020, PQ, full range, chroma sited in the middle, a 4000
// cd/m2 display) reaches the output for each thing the stream itself
// leaves unsaid; what the stream says stands. x264 without colour options
// says nothing; x265 says the range is limited; an x265 stream given its own
// colour, siting and HDR messages says all of it.
TEST_F(HdrMetadataE2eTest, ContainerColourFillsWhatTheStreamLeavesUnsaid) {
  const std::string avc = work_ / "plain.h264";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=320x240:rate=24", "-c:v", "libx264", "-preset",
             "ultrafast", "-f", "h264", avc});
  const std::string hevc = work_ / "plain.hevc";
  MakeHevc(hevc, "", {"-f", "hevc"});
  const std::string own = work_ / "own.hevc";
  MakeHevc(own,
           std::string(":colorprim=bt709:transfer=bt709:colormatrix=bt709:chromaloc=2:master-display=") +
               kMasterDisplay + ":max-cll=1000,400",
           {"-f", "hevc"});
  const json container = {{"color_matrix_coefficients", 9},
                          {"color_transfer_characteristics", 16},
                          {"color_primaries", 9},
                          {"color_range", 2},
                          {"chroma_siting", "2,2"},
                          {"max_content_light", 1200},
                          {"max_frame_light", 300},
                          {"max_luminance", 4000.0},
                          {"chromaticity_coordinates", "0.708,0.292,0.17,0.797,0.131,0.046"}};
  json limited = container;
  limited["color_range"] = 1;
  const json stream = {{"color_matrix_coefficients", 1},
                       {"color_transfer_characteristics", 1},
                       {"color_primaries", 1},
                       {"color_range", 1},
                       {"chroma_siting", "1,1"},
                       {"max_content_light", 1000},
                       {"max_frame_light", 400},
                       {"max_luminance", 1000.0},
                       {"chromaticity_coordinates", kChromaticity}};
  struct Case {
    std::string name;
    std::string elementary;
    json expected;  // mkvmerge's names of the video track's properties
  };
  const std::vector<Case> cases = {
      {"H.264 stating no colour", avc, container},
      {"HEVC stating only a limited range", hevc, limited},
      {"HEVC stating its own colour", own, stream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = work_ / "colour.mkv";
    const CommandResult made = RunCommand(
        {"mkvmerge", "-q", "-o", source, "--colour-matrix-coefficients", "0:9", "--colour-transfer-characteristics",
         "0:16", "--colour-primaries", "0:9", "--colour-range", "0:2", "--chroma-siting", "0:2,2",
         "--max-content-light", "0:1200", "--max-frame-light", "0:300", "--max-luminance", "0:4000",
         "--min-luminance", "0:0.005", "--chromaticity-coordinates", "0:0.708,0.292,0.170,0.797,0.131,0.046",
         "--white-colour-coordinates", "0:0.3127,0.3290", c.elementary});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const json given = VideoTrackProperties(source);
    for (const auto& [key, value] : container.items()) ASSERT_EQ(given.value(key, json()), value) << key;

    Remux(source, {"-videoonly"});
    const json properties = VideoTrackProperties(output_);
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(properties.value(key, json()), value) << key;
    EXPECT_EQ(properties.value("white_color_coordinates", ""), kWhitePoint);
    const std::string info = RunCommand({"mkvinfo", output_}).output;
    const int transfer = c.expected["color_transfer_characteristics"];
    EXPECT_NE(info.find("Color transfer: " + std::to_string(transfer) + "\n"), std::string::npos) << info;
    const json light = VideoSideData(output_, "Content light level metadata");
    ASSERT_FALSE(light.is_null());
    EXPECT_EQ(light["max_content"], c.expected["max_content_light"]);
  }
}

// An H.264 SEI unit with x265's mastering display and a content light
// level of 1000 and 400 cd/m2, as an encoder that writes them would put it
// after each access unit delimiter.
std::string H264HdrSeiUnit() {
  const std::vector<uint8_t> rbsp{137,  24,   0x33, 0xC2, 0x86, 0xC4, 0x1D, 0x4C, 0x0B, 0xB8, 0x84, 0xD0,
                                  0x3E, 0x80, 0x3D, 0x13, 0x40, 0x42, 0x00, 0x98, 0x96, 0x80, 0x00, 0x00,
                                  0x00, 0x01, 144,  4,    0x03, 0xE8, 0x01, 0x90, 0x80};
  std::string unit("\x00\x00\x01\x06", 4);
  int zeros = 0;
  for (const uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      unit.push_back('\x03');
      zeros = 0;
    }
    unit.push_back(static_cast<char>(byte));
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return unit;
}

// Puts `unit` after the delimiter (`delimiter` and one byte more) that
// starts each access unit of a byte stream.
void InsertAfterEachDelimiter(const std::string& path, const std::string& delimiter, const std::string& unit) {
  const std::string bytes = ReadFile(path);
  std::string out;
  size_t from = 0;
  for (size_t at = bytes.find(delimiter); at != std::string::npos; at = bytes.find(delimiter, at + 1)) {
    const size_t after = at + delimiter.size() + 1;
    out += bytes.substr(from, after - from) + unit;
    from = after;
  }
  out += bytes.substr(from);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// x265 writes the messages itself; for H.264 (Debian's x264 writes none)
// the test puts them into the stream.
TEST_F(HdrMetadataE2eTest, SeiMessagesInATransportStreamReachTheColourElements) {
  const std::string hevc = work_ / "hdr10.m2ts";
  MakeHevc(hevc,
           std::string(":colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:master-display=") + kMasterDisplay +
               ":max-cll=1000,400",
           {"-mpegts_m2ts_mode", "1", "-f", "mpegts"});
  const std::string raw = work_ / "avc.h264";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=320x240:rate=25", "-c:v", "libx264", "-preset",
             "ultrafast", "-x264-params", "aud=1", "-f", "h264", raw});
  InsertAfterEachDelimiter(raw, std::string("\x00\x00\x00\x01\x09", 5), H264HdrSeiUnit());
  const std::string avc = work_ / "hdr10.ts";
  RunFfmpeg({"-fflags", "+genpts", "-r", "25", "-i", raw, "-c", "copy", "-f", "mpegts", avc});

  for (const std::string& source : {hevc, avc}) {
    SCOPED_TRACE(source);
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

// Writes big-endian bit fields and Exp-Golomb numbers, as an RPU holds them.
class BitWriter {
 public:
  void Put(int count, uint32_t value) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
  }
  void PutGolomb(uint32_t value) {
    const uint32_t coded = value + 1;
    int width = 0;
    while ((coded >> width) > 1) ++width;
    Put(width, 0);
    Put(width + 1, coded);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (0x80 >> (i % 8)));
    }
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

// A Dolby Vision RPU NAL unit (HEVC type 62) for a profile 8 stream: a
// 10-bit base layer, no enhancement layer, identity mapping. Its header is
// what readers (mkvmerge) build the configuration record from.
std::vector<uint8_t> DolbyVisionRpu() {
  BitWriter rpu;
  rpu.Put(8, 25);  // rpu_nal_prefix
  rpu.Put(6, 2);   // rpu_type
  rpu.Put(11, 18);  // rpu_format
  rpu.Put(4, 1);   // vdr_rpu_profile
  rpu.Put(4, 0);   // vdr_rpu_level
  rpu.Put(1, 1);   // vdr_seq_info_present_flag
  rpu.Put(1, 0);   // chroma_resampling_explicit_filter_flag
  rpu.Put(2, 0);   // coefficient_data_type
  rpu.PutGolomb(23);  // coefficient_log2_denom
  rpu.Put(2, 1);   // vdr_rpu_normalized_idc
  rpu.Put(1, 0);   // bl_video_full_range_flag
  rpu.PutGolomb(2);  // bl_bit_depth_minus8
  rpu.PutGolomb(2);  // el_bit_depth_minus8
  rpu.PutGolomb(4);  // vdr_bit_depth_minus8
  rpu.Put(1, 0);   // spatial_resampling_filter_flag
  rpu.Put(3, 0);   // reserved
  rpu.Put(1, 0);   // el_spatial_resampling_filter_flag
  rpu.Put(1, 1);   // disable_residual_flag
  rpu.Put(1, 1);   // vdr_dm_metadata_present_flag
  rpu.Put(1, 0);   // use_prev_vdr_rpu_flag
  rpu.PutGolomb(0);  // vdr_rpu_id
  rpu.PutGolomb(0);  // mapping_color_space
  rpu.PutGolomb(0);  // mapping_chroma_format_idc
  for (int component = 0; component < 3; ++component) {
    rpu.PutGolomb(0);  // two pivots
    rpu.Put(10, 0);
    rpu.Put(10, 1023);
  }
  rpu.PutGolomb(0);  // num_x_partitions_minus1
  rpu.PutGolomb(0);  // num_y_partitions_minus1
  std::vector<uint8_t> payload = rpu.Bytes();
  payload.insert(payload.end(), {0x12, 0x34, 0x56, 0x78, 0x80});  // the rest, and the stop bit
  std::vector<uint8_t> unit{0, 0, 1, 0x7C, 0x01};
  int zeros = 0;
  for (const uint8_t byte : payload) {
    if (zeros >= 2 && byte <= 3) {
      unit.push_back(3);
      zeros = 0;
    }
    unit.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return unit;
}

// Puts an RPU at the end of every access unit of an HEVC byte stream whose
// access units start with a delimiter (x265's aud=1).
void AddDolbyVisionRpus(const std::string& path) {
  const std::string bytes = ReadFile(path);
  const std::string delimiter("\x00\x00\x00\x01\x46\x01", 6);
  const std::vector<uint8_t> unit = DolbyVisionRpu();
  const std::string rpu(unit.begin(), unit.end());
  std::string out;
  size_t from = 0;
  for (size_t at = bytes.find(delimiter, 1); at != std::string::npos; at = bytes.find(delimiter, at + 1)) {
    out += bytes.substr(from, at - from) + rpu;
    from = at;
  }
  out += bytes.substr(from) + rpu;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// The record readers make of that stream: profile 8, level 1 (320x240 at
// 24 fps), RPU and base layer present, an HDR10 base layer (compatibility 1).
void ExpectProfile8Record(const json& record) {
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["dv_version_major"], 1);
  EXPECT_EQ(record["dv_profile"], 8);
  EXPECT_EQ(record["dv_level"], 1);
  EXPECT_EQ(record["rpu_present_flag"], 1);
  EXPECT_EQ(record["el_present_flag"], 0);
  EXPECT_EQ(record["bl_present_flag"], 1);
  EXPECT_EQ(record["dv_bl_signal_compatibility_id"], 1);
}

// A Dolby Vision profile 8.1 stream: x265's HDR10 picture with an RPU in
// every access unit. mkvmerge makes its Matroska form (the block addition
// mapping); its transport stream form carries the record in its programme
// map table, as a UHD Blu-ray does.
TEST_F(HdrMetadataE2eTest, DolbyVisionConfigurationTravelsFromMatroskaAndTransportStream) {
  const std::string hevc = work_ / "dolby.hevc";
  MakeHevc(hevc, ":aud=1:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc", {"-f", "hevc"});
  AddDolbyVisionRpus(hevc);
  const std::string matroska = work_ / "dolby.mkv";
  const CommandResult made = RunCommand({"mkvmerge", "-q", "-o", matroska, hevc});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string transport = work_ / "dolby.m2ts";
  RunFfmpeg({"-i", matroska, "-c", "copy", "-mpegts_m2ts_mode", "1", "-f", "mpegts", transport});
  // The Dolby Vision video stream descriptor: version 1.0, profile 8,
  // level 1, RPU and base layer, compatibility 1.
  const std::vector<uint8_t> descriptor{0xB0, 5, 1, 0, (8 << 1) | (1 >> 5), ((1 & 0x1F) << 3) | 0b101, 1 << 4};
  ASSERT_GT(AddStreamDescriptor(transport, 0x24, descriptor), 0);

  for (const auto& [input, options] : {std::pair<std::string, std::vector<std::string>>{matroska, {"-videoonly"}},
                                       std::pair<std::string, std::vector<std::string>>{transport, {"-no24p"}}}) {
    SCOPED_TRACE(input);
    ExpectProfile8Record(VideoSideData(input, "DOVI configuration record"));  // the fixture is what it should be
    Remux(input, options);
    ExpectProfile8Record(VideoSideData(output_, "DOVI configuration record"));
    const std::string info = RunCommand({"mkvinfo", output_}).output;
    EXPECT_NE(info.find("Block addition ID name: Dolby Vision configuration"), std::string::npos) << info;
    EXPECT_NE(info.find("(dvvC)"), std::string::npos) << info;
    EXPECT_EQ(VideoTrackProperties(output_).value("codec_id", ""), "V_MPEGH/ISO/HEVC");
  }
}

}  // namespace
}  // namespace quorvex::e2e
