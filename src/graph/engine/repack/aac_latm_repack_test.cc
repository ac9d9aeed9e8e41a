/*
 * Tests AacLatmRepack against a fixture audio stream marked as AAC LATM, whose config is set as
 * extradata. Describe checks that an accepted stream is described as AAC with its extradata
 * unchanged. Repack feeds one packet and returns its data afterwards, or nullopt when Repack
 * fails. The cases cover a missing or unusable config, frames before and after a config, damage,
 * and a config change mid-stream.
 */
#include "graph/engine/repack/aac_latm_repack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/libav/libav_handles.h"
#include "platform/testing/recording_reporter.h"

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;

// LOAS frames: AAC-LC 48 kHz with its config (stereo, then mono), and one
// that uses the config in force; each carries a two-byte access unit.
const Bytes kStereoFrame = {0x56, 0xE0, 0x09, 0x20, 0x00, 0x11, 0x90, 0x1F, 0xE0, 0x16, 0xF5, 0x68};
const Bytes kMonoFrame = {0x56, 0xE0, 0x09, 0x20, 0x00, 0x11, 0x88, 0x1F, 0xE0, 0x16, 0xF5, 0x68};
const Bytes kSameConfigFrame = {0x56, 0xE0, 0x04, 0x81, 0x5F, 0x77, 0x80};

class AacLatmRepackTest : public ::testing::Test {
 protected:
  AacLatmRepackTest() : format_(avformat_alloc_context()) {
    stream_ = avformat_new_stream(format_.get(), nullptr);
    stream_->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream_->codecpar->codec_id = AV_CODEC_ID_AAC_LATM;
    stream_->codecpar->sample_rate = 48000;
  }

  void SetConfig(const Bytes& config) {
    // The padded buffer is zeroed by av_mallocz, and the stream's codec parameters own it, so it
    // goes when the format context is freed.
    stream_->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(stream_->codecpar->extradata, config.data(), config.size());
    stream_->codecpar->extradata_size = static_cast<int>(config.size());
  }

  bool Describe(StreamRepack& repack) {
    AVCodecParameters* output = avcodec_parameters_alloc();
    const bool described = repack.DescribeOutput(*stream_, output);
    if (described) {
      // DescribeOutput copies the source parameters before changing the codec id, so the extradata
      // carries over byte for byte.
      EXPECT_EQ(output->codec_id, AV_CODEC_ID_AAC);
      EXPECT_EQ(Bytes(output->extradata, output->extradata + output->extradata_size),
                Bytes(stream_->codecpar->extradata, stream_->codecpar->extradata + stream_->codecpar->extradata_size));
    }
    avcodec_parameters_free(&output);
    return described;
  }

  // Repacks one packet; its data afterwards, or nullopt when refused.
  std::optional<Bytes> Repack(StreamRepack& repack, const Bytes& data) {
    PacketHandle packet = MakePacket();
    EXPECT_EQ(av_new_packet(packet.get(), static_cast<int>(data.size())), 0);
    std::memcpy(packet->data, data.data(), data.size());
    packet->pts = packet->dts = 1234;
    if (!repack.Repack(packet.get()).ok()) return std::nullopt;
    // ReplaceData swaps only the buffer, so timestamps survive the repack.
    EXPECT_EQ(packet->pts, 1234);
    return Bytes(packet->data, packet->data + packet->size);
  }

  OutputFormatHandle format_;
  AVStream* stream_ = nullptr;
  RecordingReporter reporter_;
};

TEST_F(AacLatmRepackTest, StreamWithoutAUsableConfigIsNotDescribed) {
  AacLatmRepack noConfig(reporter_);
  // With no extradata the config span is empty, and UsableConfig refuses it.
  EXPECT_FALSE(Describe(noConfig));
  SetConfig({0x89, 0x90});  // error-resilient AAC (object type 17)
  AacLatmRepack errorResilient(reporter_);
  EXPECT_FALSE(Describe(errorResilient));
}

TEST_F(AacLatmRepackTest, FramesBecomeTheirAccessUnits) {
  SetConfig({0x11, 0x90});
  AacLatmRepack repack(reporter_);
  ASSERT_TRUE(Describe(repack));
  // Before any config no decoder can use a frame: it is left empty, skipped.
  EXPECT_EQ(Repack(repack, kSameConfigFrame), Bytes{});
  EXPECT_EQ(Repack(repack, kStereoFrame), (Bytes{0xDE, 0xAD}));
  EXPECT_EQ(Repack(repack, kSameConfigFrame), (Bytes{0xBE, 0xEF}));
  // Damage is skipped and said once.
  EXPECT_EQ(Repack(repack, Bytes{0x56, 0xE0, 0x40, 0x00}), Bytes{});
  EXPECT_EQ(Repack(repack, Bytes{0x00, 0x01}), Bytes{});
  EXPECT_EQ(reporter_.lines().size(), 1u);
  // Damage does not stop the track: a later good frame still repacks.
  EXPECT_EQ(Repack(repack, kStereoFrame), (Bytes{0xDE, 0xAD}));
}

TEST_F(AacLatmRepackTest, ConfigChangeMidStreamFailsLoudly) {
  SetConfig({0x11, 0x90});
  AacLatmRepack repack(reporter_);
  ASSERT_TRUE(Describe(repack));
  // This frame's config matches the stored {0x11, 0x90}, so it passes. The mono frame's config
  // differs, so Repack returns an error.
  EXPECT_TRUE(Repack(repack, kStereoFrame).has_value());
  PacketHandle packet = MakePacket();
  ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(kMonoFrame.size())), 0);
  std::memcpy(packet->data, kMonoFrame.data(), kMonoFrame.size());
  // The failure says why; the caller reports it, so nothing is said twice.
  EXPECT_EQ(repack.Repack(packet.get()).ToString(),
            "The AAC (LATM) audio changes its configuration mid-stream; one track cannot hold both.");
  EXPECT_TRUE(reporter_.lines().empty());
}

}  // namespace
}  // namespace quorvex::engine
