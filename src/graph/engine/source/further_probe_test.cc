/*
 * Checks how far the further read goes for a given stream count and bit rate, and when a video or
 * audio stream counts as described.
 */
#include "graph/engine/source/further_probe.h"

#include <gtest/gtest.h>

#include "graph/engine/source/probe_window.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace quorvex::engine {
namespace {

TEST(FurtherProbeTest, ReadsFurtherForMoreStreamsAndFasterSourcesWithinABound) {
  struct Case {
    int streams;
    int64_t bitRate;
    int64_t bytes;
  };
  // Zero streams still read one window, as the count is raised to one; at 2 Gb/s ten seconds are
  // 2.5 GB, so the 1 GiB bound wins.
  const Case cases[] = {
      {0, 0, kProbeWindowBytes},
      {2, 0, 2 * kProbeWindowBytes},
      {16, 8'000'000, 16 * kProbeWindowBytes},  // slow: ten seconds are 10 MB
      {2, 320'000'000, 400'000'000},            // eight Blu-ray video streams' worth
      {40, 2'000'000'000, int64_t{1} << 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FurtherProbeBytes(c.streams, c.bitRate), c.bytes) << c.streams << " streams at " << c.bitRate;
  }
}

TEST(FurtherProbeTest, KnowsAStreamByItsCodecAndPictureSizeOrSampleRateAndChannels) {
  AVCodecParameters video{};
  video.codec_type = AVMEDIA_TYPE_VIDEO;
  video.codec_id = AV_CODEC_ID_H264;
  EXPECT_FALSE(ParametersKnown(video));
  video.width = 1920;
  video.height = 1080;
  EXPECT_TRUE(ParametersKnown(video));
  // The codec id is checked before the type, so a sized picture without it is still unknown.
  video.codec_id = AV_CODEC_ID_NONE;
  EXPECT_FALSE(ParametersKnown(video));

  AVCodecParameters audio{};
  audio.codec_type = AVMEDIA_TYPE_AUDIO;
  audio.codec_id = AV_CODEC_ID_AC3;
  audio.sample_rate = 48000;
  EXPECT_FALSE(ParametersKnown(audio));
  // Six default channels give nb_channels 6, which audio needs beside a positive sample rate.
  av_channel_layout_default(&audio.ch_layout, 6);
  EXPECT_TRUE(ParametersKnown(audio));
  audio.sample_rate = 0;
  EXPECT_FALSE(ParametersKnown(audio));
}

}  // namespace
}  // namespace quorvex::engine
