#include "graph/engine/output/matroska_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graph/engine/libav/libav_handles.h"
#include "platform/testing/recording_reporter.h"
#include "posix_test_support.h"

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Parameter sets of a 64x48 picture, in start codes, as a transport stream's
// reader gives them.
const Bytes kH264Extradata = Hex("000000016742c00ada11ec0440000003004000000c83c489a8" "0000000168ce0fc8");
const Bytes kHevcExtradata = Hex(
    "0000000140010c01ffff01600000030090000003000003001e959409"
    "0000000142010101600000030090000003000003001ea0208316595952930bc05a020000030002000003003210"
    "000000014401c073c089");

// Access units of every shape the conversion has a rule for; the muxer
// does not look inside the units.
const std::vector<Bytes> kAccessUnits = {
    Hex("0000000109f0" "00000001060102008180" "000001419a2012af1b000b0596"),  // delimiter, SEI, slice
    Hex("ff000000016588840021"),                                            // bytes before the first start code
    Hex("000001659a0000"),                                                  // trailing zeros
    Hex("00000165110000000001412233"),                                      // zeros before a start code
    Hex("000001651122000001"),                                              // a start code at the very end
    Hex("000001000001659a"),                                                // two start codes in a row
    Hex("6588840021"),                                                      // no start code at all
    Hex("000001"),                                                          // a start code alone
    Hex("0000016500000301000002000101"),                                    // emulation prevention, near misses
};

struct ReadBack {
  std::string file;
  Bytes codecPrivate;
  std::vector<std::string> packets;  // pts, dts, flags and bytes of each non-empty block
};

// Writes the access units as one video track with `fastPaths` on or off
// and reads the file back with libav's own reader.
ReadBack WriteAndRead(AVCodecID codec, const Bytes& extradata, bool fastPaths, bool* lengthsHere) {
  test_support::ScratchDirectory work;
  const std::string path = work / "out.mkv";
  const OutputFormatHandle container(avformat_alloc_context());
  AVStream* source = avformat_new_stream(container.get(), nullptr);
  source->time_base = {1, 90000};
  source->start_time = 0;
  source->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  source->codecpar->codec_id = codec;
  source->codecpar->width = 64;
  source->codecpar->height = 48;
  source->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(source->codecpar->extradata, extradata.data(), extradata.size());
  source->codecpar->extradata_size = static_cast<int>(extradata.size());

  RecordingReporter reporter;
  MatroskaWriter writer(SystemMediaFiles(), reporter, fastPaths);
  const Status opened = writer.Open({path, path}, {source}, nullptr);
  EXPECT_TRUE(opened.ok()) << opened.ToString();
  *lengthsHere = writer.PrefixesLengths(0);
  for (size_t i = 0; i < kAccessUnits.size(); ++i) {
    PacketHandle packet = MakePacket();
    EXPECT_EQ(av_new_packet(packet.get(), static_cast<int>(kAccessUnits[i].size())), 0);
    std::memcpy(packet->data, kAccessUnits[i].data(), kAccessUnits[i].size());
    packet->pts = packet->dts = static_cast<int64_t>(i) * 3600;
    packet->duration = 3600;
    if (i % 3 == 0) packet->flags |= AV_PKT_FLAG_KEY;
    const Status written = writer.Write(0, packet.get());
    EXPECT_TRUE(written.ok()) << written.ToString();
  }
  EXPECT_TRUE(writer.Finish().ok());
  EXPECT_TRUE(writer.Close().ok());

  ReadBack read;
  read.file = test_support::ReadFile(path);
  AVFormatContext* raw = nullptr;
  av_log_set_level(AV_LOG_QUIET);  // the made-up units are no pictures
  EXPECT_EQ(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), 0);
  const InputFormatHandle input(raw);
  if (input == nullptr || input->nb_streams != 1) return read;
  const AVCodecParameters& stored = *input->streams[0]->codecpar;
  read.codecPrivate.assign(stored.extradata, stored.extradata + stored.extradata_size);
  PacketHandle packet = MakePacket();
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    read.packets.push_back(std::to_string(packet->pts) + " " + std::to_string(packet->dts) + " " +
                           std::to_string(packet->flags) + " " +
                           std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)));
    av_packet_unref(packet.get());
  }
  return read;
}

class LengthPrefixFastPathTest : public testing::TestWithParam<AVCodecID> {};

TEST_P(LengthPrefixFastPathTest, WritesWhatTheMuxerWritesWhenItConverts) {
  const Bytes& extradata = GetParam() == AV_CODEC_ID_H264 ? kH264Extradata : kHevcExtradata;
  bool fastLengths = false;
  bool generalLengths = true;
  const ReadBack fast = WriteAndRead(GetParam(), extradata, true, &fastLengths);
  const ReadBack general = WriteAndRead(GetParam(), extradata, false, &generalLengths);
  EXPECT_TRUE(fastLengths);
  EXPECT_FALSE(generalLengths);
  // The codec private data is the configuration record the muxer made.
  ASSERT_FALSE(general.codecPrivate.empty());
  EXPECT_EQ(general.codecPrivate[0], 1);
  // libav's reader passes over the two empty blocks.
  EXPECT_EQ(general.packets.size(), kAccessUnits.size() - 2);
  EXPECT_EQ(fast.codecPrivate, general.codecPrivate);
  EXPECT_EQ(fast.packets, general.packets);
  // Byte for byte the same file but for the segment's and the track's
  // random UIDs (16 and twice 8 bytes).
  ASSERT_EQ(fast.file.size(), general.file.size());
  size_t differing = 0;
  for (size_t i = 0; i < fast.file.size(); ++i) differing += fast.file[i] != general.file[i] ? 1 : 0;
  EXPECT_LE(differing, 32u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, LengthPrefixFastPathTest, testing::Values(AV_CODEC_ID_H264, AV_CODEC_ID_HEVC),
                         [](const testing::TestParamInfo<AVCodecID>& param) {
                           return std::string(param.param == AV_CODEC_ID_H264 ? "H264" : "Hevc");
                         });

TEST(LengthPrefixFastPath, LeavesATrackInLengthsAlone) {
  // Parameter sets in a configuration record (from Matroska or MP4): the
  // packets are in lengths already and pass as they are, either way.
  Bytes record = {1, 0x42, 0xC0, 0x0A, 0xFF, 0xE1, 0x00, 0x15};
  const Bytes sps = Hex("6742c00ada11ec0440000003004000000c83c489a8");
  record.insert(record.end(), sps.begin(), sps.end());
  for (uint8_t byte : Hex("01000468ce0fc8")) record.push_back(byte);
  bool lengthsHere = true;
  WriteAndRead(AV_CODEC_ID_H264, record, true, &lengthsHere);
  EXPECT_FALSE(lengthsHere);
}

}  // namespace
}  // namespace quorvex::engine
