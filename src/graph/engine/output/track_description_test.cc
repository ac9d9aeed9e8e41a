/*
 * Tests CopyTrackDescription and MarkDefaultTracks on streams built inside bare format contexts,
 * with no file opened and no codec set up. Each test adds source and output streams through Add,
 * copies the description onto the output stream, and then checks what reached it: default and
 * forced flags, pixel shape, bit depth and sample format, or side data. The default-flag test
 * copies every description before it marks, as an output path would, so the marking sees flags
 * already cut down to the travelling ones.
 */
#include "graph/engine/output/track_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quorvex::engine {
namespace {

// avformat_free_context also frees the streams added to the context, so a test's AVStream pointers
// stay valid only while their context lives.
struct FormatDeleter {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};

class TrackDescriptionTest : public ::testing::Test {
 protected:
  // Only the type and codec id are set in the codec parameters; everything else keeps libav's
  // defaults until a test sets it.
  AVStream* Add(AVFormatContext* format, AVMediaType type, AVCodecID codec, int disposition = 0) {
    AVStream* stream = avformat_new_stream(format, nullptr);
    stream->codecpar->codec_type = type;
    stream->codecpar->codec_id = codec;
    stream->disposition = disposition;
    return stream;
  }
  // Shared by the single-case tests; the table test builds fresh contexts for each case, so
  // streams never carry over between cases.
  std::unique_ptr<AVFormatContext, FormatDeleter> source_{avformat_alloc_context()};
  std::unique_ptr<AVFormatContext, FormatDeleter> output_{avformat_alloc_context()};
};

TEST_F(TrackDescriptionTest, FirstVideoAndAudioBecomeDefaultOnlyWhenTheSourceHasNoDefaultFlags) {
  struct Case {
    std::string name;
    const char* format;  // the source's container, null when unknown
    // Index i goes with types[i]: with no flag set anywhere, marking gives tracks 0 and 1 the
    // flag, while the second audio (2) and second video (3) stay unmarked.
    std::vector<int> sourceFlags;  // video, audio, audio, video
    std::vector<bool> expectedDefault;
  };
  // mpegts, avi, asf and mpeg are not matched by HasDefaultFlags, so they mark like an unknown
  // source; a forced flag is no default, so it does not stop the marking. For "mp4",
  // av_find_input_format returns the demuxer whose name list contains mov, so nothing is marked.
  const std::vector<Case> cases = {
      {"no flags at all", nullptr, {0, 0, 0, 0}, {true, true, false, false}},
      {"a transport stream", "mpegts", {0, 0, 0, 0}, {true, true, false, false}},
      {"an AVI file", "avi", {0, 0, 0, 0}, {true, true, false, false}},
      {"a WMV file", "asf", {0, 0, 0, 0}, {true, true, false, false}},
      {"a flag on the second audio", nullptr, {0, 0, AV_DISPOSITION_DEFAULT, 0}, {false, false, true, false}},
      {"forced is no default", "mpeg", {0, AV_DISPOSITION_FORCED, 0, 0}, {true, true, false, false}},
      {"Matroska marking no track default", "matroska", {0, 0, 0, 0}, {false, false, false, false}},
      {"Matroska marking one", "matroska", {0, 0, AV_DISPOSITION_DEFAULT, 0}, {false, false, true, false}},
      {"MP4 marking none", "mp4", {0, AV_DISPOSITION_FORCED, 0, 0}, {false, false, false, false}},
  };
  const AVMediaType types[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AVFormatContext, FormatDeleter> source(avformat_alloc_context());
    std::unique_ptr<AVFormatContext, FormatDeleter> output(avformat_alloc_context());
    std::vector<const AVStream*> sources;
    std::vector<AVStream*> tracks;
    for (size_t i = 0; i < 4; ++i) {
      const AVStream* from = Add(source.get(), types[i], AV_CODEC_ID_NONE, c.sourceFlags[i]);
      AVStream* to = Add(output.get(), types[i], AV_CODEC_ID_NONE);
      // Copies the disposition masked to the travelling flags, so a source's DEFAULT or FORCED
      // flag is already on the track before MarkDefaultTracks runs.
      CopyTrackDescription(*from, *to);
      sources.push_back(from);
      tracks.push_back(to);
    }
    // A null format leaves only the sources' own default flags to decide whether marking happens.
    MarkDefaultTracks(c.format == nullptr ? nullptr : av_find_input_format(c.format), sources, tracks);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ((tracks[i]->disposition & AV_DISPOSITION_DEFAULT) != 0, c.expectedDefault[i]) << "track " << i;
      // FORCED must survive both the copy and the marking, which only adds DEFAULT.
      EXPECT_EQ(tracks[i]->disposition & AV_DISPOSITION_FORCED, c.sourceFlags[i] & AV_DISPOSITION_FORCED);
    }
  }
}

TEST_F(TrackDescriptionTest, PixelShapeComesFromTheCodecWhenTheSplitterLeftItOut) {
  AVStream* video = Add(source_.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO);
  // A 0/1 ratio counts as unknown, so PixelShape falls back to the 64/45 held in the codec
  // parameters.
  video->sample_aspect_ratio = AVRational{0, 1};
  video->codecpar->sample_aspect_ratio = AVRational{64, 45};
  AVStream* track = Add(output_.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO);
  CopyTrackDescription(*video, *track);
  EXPECT_EQ(av_cmp_q(track->sample_aspect_ratio, AVRational{64, 45}), 0);
  // The container's own shape wins where it has one.
  video->sample_aspect_ratio = AVRational{4, 3};
  // The second copy onto the same track overwrites the 64/45 from the first.
  CopyTrackDescription(*video, *track);
  EXPECT_EQ(av_cmp_q(track->sample_aspect_ratio, AVRational{4, 3}), 0);
}

TEST_F(TrackDescriptionTest, OnlyLosslessAudioKeepsABitDepth) {
  struct Case {
    AVCodecID codec;
    int bits;
    AVSampleFormat format;
    int keptBits;
  };
  const std::vector<Case> cases = {
      {AV_CODEC_ID_AC3, 0, AV_SAMPLE_FMT_FLTP, 0},     {AV_CODEC_ID_EAC3, 0, AV_SAMPLE_FMT_FLTP, 0},
      {AV_CODEC_ID_MP2, 16, AV_SAMPLE_FMT_S16P, 0},    {AV_CODEC_ID_FLAC, 24, AV_SAMPLE_FMT_S32, 24},
      {AV_CODEC_ID_TRUEHD, 24, AV_SAMPLE_FMT_S32, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(avcodec_get_name(c.codec));
    AVStream* audio = Add(source_.get(), AVMEDIA_TYPE_AUDIO, c.codec);
    AVStream* track = Add(output_.get(), AVMEDIA_TYPE_AUDIO, c.codec);
    // The depth and format go on the target, the stream whose codec parameters
    // KeepOnlyATrueBitDepth edits. For example, AC-3 has no fixed bits per sample and is lossy, so
    // its depth goes to 0, and MP2's 16 does the same; FLAC and TrueHD are lossless and keep 24.
    track->codecpar->bits_per_raw_sample = c.bits;
    track->codecpar->format = c.format;
    CopyTrackDescription(*audio, *track);
    EXPECT_EQ(track->codecpar->bits_per_raw_sample, c.keptBits);
    // None of these codecs has a fixed bits per sample, so the format is cleared in every case.
    EXPECT_EQ(track->codecpar->format, AV_SAMPLE_FMT_NONE);
  }
}

TEST_F(TrackDescriptionTest, VideoKeepsItsHdrAndDolbyVisionSideData) {
  const AVPacketSideDataType types[] = {AV_PKT_DATA_MASTERING_DISPLAY_METADATA, AV_PKT_DATA_CONTENT_LIGHT_LEVEL,
                                        AV_PKT_DATA_DOVI_CONF};
  AVStream* video = Add(source_.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_HEVC);
  AVStream* audio = Add(source_.get(), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3);
  for (AVStream* stream : {video, audio}) {
    // Each type gets its own fill value (1, 2, 3), so copying one type's data under another type
    // would fail the comparison.
    uint8_t fill = 1;
    for (const AVPacketSideDataType type : types) {
      uint8_t* data = av_stream_new_side_data(stream, type, 8);
      ASSERT_NE(data, nullptr);
      std::fill(data, data + 8, fill++);
    }
    // Other side data stays behind.
    ASSERT_NE(av_stream_new_side_data(stream, AV_PKT_DATA_CPB_PROPERTIES, 4), nullptr);
  }
  AVStream* videoTrack = Add(output_.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_HEVC);
  AVStream* audioTrack = Add(output_.get(), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3);
  CopyTrackDescription(*video, *videoTrack);
  CopyTrackDescription(*audio, *audioTrack);
  uint8_t fill = 1;
  for (const AVPacketSideDataType type : types) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(videoTrack, type, &size);
    ASSERT_NE(data, nullptr) << av_packet_side_data_name(type);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), std::vector<uint8_t>(8, fill++));
  }
  // Exactly three entries, so the CPB properties stayed behind; the audio track gets none, because
  // side data is copied only for video.
  EXPECT_EQ(videoTrack->nb_side_data, 3);
  EXPECT_EQ(audioTrack->nb_side_data, 0);
}

}  // namespace
}  // namespace quorvex::engine
