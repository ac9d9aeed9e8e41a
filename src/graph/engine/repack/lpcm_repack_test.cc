/*
 * Checks that LpcmRepack turns Blu-ray and DVD LPCM into little-endian PCM in WAV channel order,
 * sample for sample, with timestamps kept. DiscTrack encodes known samples with libavcodec's own
 * disc encoders and records the bytes a correct repack must give. The first test runs those
 * packets through Create, DescribeOutput and then Repack, and compares the result with those
 * bytes. Hand-built packets cover 24-bit 7.1 and damaged input, where each bad packet must come
 * out empty and be reported only once. A stream of another codec must get no repack.
 */
#include "graph/engine/repack/lpcm_repack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/engine/libav/libav_handles.h"
#include "platform/testing/recording_reporter.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace quorvex::engine {
namespace {

// These deleters let unique_ptr own libav objects; the libav free calls that take a pointer's
// address also null that local copy.
struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FormatDeleter {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};

struct LpcmCase {
  AVCodecID codec;
  // An AV_CH_LAYOUT_* mask, turned into the encoder's channel layout by
  // av_channel_layout_from_mask.
  uint64_t layout;
  AVSampleFormat format;  // what the disc encoder takes: S16, or S32 for 24 bits
  // The channel count the repacked stream must report: for odd layouts this leaves out the disc's
  // padding channel.
  int expectedChannels;
};

// A distinct, signed value for every sample of every channel, so a lost,
// swapped or shifted channel shows.
int32_t SampleValue(int index, int channel, int bytes) {
  // For example, index 0 gives 711 on channel 0 and 1822 on channel 1, and index 1 gives 674 on
  // channel 0.
  const int32_t value = (channel + 1) * 1111 - index * 37 - 400;
  // For 24 bits, index 0 on channel 0 gives 711 * 251 + 0 = 178461, which needs more than 16 bits.
  return bytes == 2 ? value : value * 251 + channel;  // beyond 16 bits
}

// Encodes the samples as the disc stores them, with libavcodec's own encoder
// of that packing, and answers the packets and the stream they form.
class DiscTrack {
 public:
  // Fills packets with the encoder's output for `frames` frames and expected with the bytes a
  // correct repack yields, then builds stream to match. ASSERTs inside end only this call, so the
  // caller wraps it in ASSERT_NO_FATAL_FAILURE.
  void Encode(const LpcmCase& c, int frames) {
    const AVCodec* encoder = avcodec_find_encoder(c.codec);
    ASSERT_NE(encoder, nullptr);
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(encoder));
    context->sample_rate = 48000;
    context->sample_fmt = c.format;
    av_channel_layout_from_mask(&context->ch_layout, c.layout);
    context->time_base = AVRational{1, 48000};
    ASSERT_GE(avcodec_open2(context.get(), encoder, nullptr), 0);
    // S16 input means 2-byte samples; S32 input feeds the 24-bit packing, so 3 bytes per sample
    // are compared.
    const int bytes = c.format == AV_SAMPLE_FMT_S16 ? 2 : 3;
    // An encoder that takes any frame size reports 0, and 240 samples per frame are used then.
    const int perFrame = context->frame_size > 0 ? context->frame_size : 240;
    const int channels = context->ch_layout.nb_channels;
    for (int f = 0; f < frames; ++f) {
      std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
      frame->format = c.format;
      frame->nb_samples = perFrame;
      frame->sample_rate = 48000;
      // With the 1/48000 time base, the pts counts samples: frame 2 of 240 samples starts at 480.
      frame->pts = static_cast<int64_t>(f) * perFrame;
      av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
      ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
      for (int i = 0; i < perFrame; ++i) {
        for (int channel = 0; channel < channels; ++channel) {
          const int32_t value = SampleValue(f * perFrame + i, channel, bytes);
          if (bytes == 2) {
            // Samples are interleaved: sample i of channel c sits at i * channels + c.
            reinterpret_cast<int16_t*>(frame->data[0])[i * channels + channel] = static_cast<int16_t>(value);
          } else {
            // Shifting left by 8 puts the value's low 24 bits in the top three bytes of the S32
            // sample, which a 24-bit packing keeps.
            reinterpret_cast<int32_t*>(frame->data[0])[i * channels + channel] =
                static_cast<int32_t>(static_cast<uint32_t>(value) << 8);
          }
          for (int b = 0; b < bytes; ++b) {
            // Expected gets the same low 16 or 24 bits, least significant byte first, in the
            // frame's own channel order.
            expected.push_back(static_cast<uint8_t>((static_cast<uint32_t>(value) >> (8 * b)) & 0xFF));
          }
        }
      }
      ASSERT_GE(avcodec_send_frame(context.get(), frame.get()), 0);
      // Each packet received is moved out, so a fresh one is made for the next receive; the loop
      // ends when the encoder has nothing more for now.
      for (PacketHandle packet = MakePacket(); avcodec_receive_packet(context.get(), packet.get()) >= 0;
           packet = MakePacket()) {
        packets.push_back(std::move(packet));
      }
    }
    // The stream as the splitter describes it once it has probed it.
    format.reset(avformat_alloc_context());
    // The stream points into format and is valid only while format lives.
    stream = avformat_new_stream(format.get(), nullptr);
    avcodec_parameters_from_context(stream->codecpar, context.get());
    // The bit depth is set outright as 16 or 24, matching the byte count the samples were encoded
    // with.
    stream->codecpar->bits_per_raw_sample = bytes == 2 ? 16 : 24;
    stream->time_base = AVRational{1, 90000};
  }

  std::unique_ptr<AVFormatContext, FormatDeleter> format;
  AVStream* stream = nullptr;
  std::vector<PacketHandle> packets;
  // Holds the input samples again, as the repack must give them back.
  std::vector<uint8_t> expected;  // little-endian, WAV channel order
};

// Each case encodes 5 frames, checks the described output, then repacks every packet and compares
// all the bytes joined together.
TEST(LpcmRepackTest, EveryDiscLayoutComesOutSampleForSampleInWavOrder) {
  RecordingReporter reporter;
  const std::vector<LpcmCase> cases = {
      {AV_CODEC_ID_PCM_BLURAY, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16, 1},
      {AV_CODEC_ID_PCM_BLURAY, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S32, 2},
      // Odd layouts: the disc carries a padding channel that must not appear.
      {AV_CODEC_ID_PCM_BLURAY, AV_CH_LAYOUT_SURROUND, AV_SAMPLE_FMT_S16, 3},
      {AV_CODEC_ID_PCM_BLURAY, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_S32, 6},
      // 24-bit 7.1 is built by hand below: this libavcodec's encoder
      // misplaces those samples by a byte.
      {AV_CODEC_ID_PCM_BLURAY, AV_CH_LAYOUT_7POINT1, AV_SAMPLE_FMT_S16, 8},
      {AV_CODEC_ID_PCM_DVD, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, 2},
      // DVD's 24-bit samples come in groups whose low bytes trail.
      {AV_CODEC_ID_PCM_DVD, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S32, 2},
      {AV_CODEC_ID_PCM_DVD, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_S32, 6},
  };
  for (const LpcmCase& c : cases) {
    SCOPED_TRACE(std::string(avcodec_get_name(c.codec)) + " " + std::to_string(c.expectedChannels) + " channels " +
                 av_get_sample_fmt_name(c.format));
    DiscTrack track;
    ASSERT_NO_FATAL_FAILURE(track.Encode(c, 5));
    ASSERT_NE(track.stream, nullptr);
    ASSERT_FALSE(track.packets.empty());

    // Create is given the stream and the reporter; a null answer fails the case.
    const std::unique_ptr<LpcmRepack> repack = LpcmRepack::Create(*track.stream, reporter);
    ASSERT_NE(repack, nullptr);
    AVCodecParameters* output = avcodec_parameters_alloc();
    // DescribeOutput comes before any Repack, as in every test here.
    ASSERT_TRUE(repack->DescribeOutput(*track.stream, output));
    const int bytes = c.format == AV_SAMPLE_FMT_S16 ? 2 : 3;
    EXPECT_EQ(output->codec_id, bytes == 2 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S24LE);
    EXPECT_EQ(output->ch_layout.nb_channels, c.expectedChannels);
    EXPECT_EQ(output->sample_rate, 48000);
    // One block holds one sample of every channel: 24-bit 5.1 gives 3 * 6 = 18 bytes.
    EXPECT_EQ(output->block_align, bytes * c.expectedChannels);
    avcodec_parameters_free(&output);

    std::vector<uint8_t> repacked;
    for (size_t i = 0; i < track.packets.size(); ++i) {
      AVPacket* packet = track.packets[i].get();
      // Packets get 90 kHz times 900 ticks apart, so the checks below can tell whether Repack kept
      // them.
      packet->pts = packet->dts = static_cast<int64_t>(i) * 900;
      packet->duration = 900;
      ASSERT_TRUE(repack->Repack(packet).ok());
      EXPECT_EQ(packet->pts, static_cast<int64_t>(i) * 900);
      EXPECT_EQ(packet->duration, 900);
      repacked.insert(repacked.end(), packet->data, packet->data + packet->size);
    }
    // Equal bytes show that no channel was lost, swapped or shifted, and that no padding channel
    // was left in.
    EXPECT_EQ(repacked, track.expected);
  }
}

// Builds a 24-bit 7.1 Blu-ray packet by hand, since the encoder cannot be used for it, and checks
// the reordering and the byte swap.
TEST(LpcmRepackTest, BluRaySevenOneComesOutInWavOrder) {
  RecordingReporter reporter;
  // One packet as a Blu-ray carries it: a header (payload size, 7.1 at
  // 48 kHz, 24 bits), then big-endian samples in the disc's channel order
  // L R C LSide LBack RBack RSide LFE.
  const int samples = 3;
  // The second byte is the payload size: 3 samples * 8 channels * 3 bytes = 72, the bytes the loop
  // below appends.
  std::vector<uint8_t> disc{0x00, samples * 8 * 3, 0xB1, 0xC0};
  auto value = [](int sample, int discChannel) {
    // Sample index and disc channel sit in bytes of their own, so a swapped channel or a shifted
    // byte changes the output.
    return static_cast<uint32_t>(0x800000 | (sample << 16) | (discChannel << 8) | 0x5A);
  };
  for (int i = 0; i < samples; ++i) {
    for (int channel = 0; channel < 8; ++channel) {
      const uint32_t v = value(i, channel);
      // Each sample goes in big-endian, with its top byte first.
      disc.insert(disc.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
  }
  // WAV order: FL FR FC LFE BL BR SL SR, little-endian.
  const int wavFromDisc[8] = {0, 1, 2, 7, 4, 5, 3, 6};
  std::vector<uint8_t> expected;
  for (int i = 0; i < samples; ++i) {
    for (int channel : wavFromDisc) {
      const uint32_t v = value(i, channel);
      expected.insert(expected.end(),
                      {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
    }
  }

  std::unique_ptr<AVFormatContext, FormatDeleter> format(avformat_alloc_context());
  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_BLURAY;
  stream->codecpar->sample_rate = 48000;
  stream->codecpar->bits_per_raw_sample = 24;
  av_channel_layout_from_mask(&stream->codecpar->ch_layout, AV_CH_LAYOUT_7POINT1);
  stream->time_base = AVRational{1, 90000};
  const std::unique_ptr<LpcmRepack> repack = LpcmRepack::Create(*stream, reporter);
  ASSERT_NE(repack, nullptr);
  AVCodecParameters* output = avcodec_parameters_alloc();
  ASSERT_TRUE(repack->DescribeOutput(*stream, output));
  EXPECT_EQ(output->codec_id, AV_CODEC_ID_PCM_S24LE);
  // The output keeps the full 7.1 mask, not only a count of eight channels.
  EXPECT_EQ(output->ch_layout.u.mask, AV_CH_LAYOUT_7POINT1);
  avcodec_parameters_free(&output);

  PacketHandle packet = MakePacket();
  ASSERT_GE(av_new_packet(packet.get(), static_cast<int>(disc.size())), 0);
  std::copy(disc.begin(), disc.end(), packet->data);
  ASSERT_TRUE(repack->Repack(packet.get()).ok());
  EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->size), expected);
}

// Feeds four packets in a row to one stereo 16-bit repack: three bad ones must come out empty, the
// good one must still repack after them, and the reporter must get only one line.
TEST(LpcmRepackTest, DamagedPacketsAreLeftOutAndReportedOnce) {
  RecordingReporter reporter;
  std::unique_ptr<AVFormatContext, FormatDeleter> format(avformat_alloc_context());
  // This first stream is a placeholder, so the LPCM stream has index 1 and the report names it
  // "Audio 2".
  avformat_new_stream(format.get(), nullptr);
  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_BLURAY;
  stream->codecpar->sample_rate = 48000;
  stream->codecpar->bits_per_raw_sample = 16;
  av_channel_layout_from_mask(&stream->codecpar->ch_layout, AV_CH_LAYOUT_STEREO);
  const std::unique_ptr<LpcmRepack> repack = LpcmRepack::Create(*stream, reporter);
  ASSERT_NE(repack, nullptr);
  AVCodecParameters* output = avcodec_parameters_alloc();
  ASSERT_TRUE(repack->DescribeOutput(*stream, output));
  avcodec_parameters_free(&output);
  struct Case {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> repacked;
  };
  const std::vector<Case> cases = {
      {{0x00, 0x04}, {}},                                                            // too short for a header
      {{0x00, 0x04, 0x21, 0x40, 1, 2, 3, 4}, {}},                                    // a reserved layout
      {{0x00, 0x0C, 0x91, 0x40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},         // 5.1 midway
      {{0x00, 0x04, 0x31, 0x40, 0x12, 0x34, 0xAB, 0xCD}, {0x34, 0x12, 0xCD, 0xAB}},  // whole again
  };
  for (const Case& c : cases) {
    PacketHandle packet = MakePacket();
    ASSERT_GE(av_new_packet(packet.get(), static_cast<int>(c.bytes.size())), 0);
    std::copy(c.bytes.begin(), c.bytes.end(), packet->data);
    // Damage is no failure: Repack still answers ok and leaves the packet empty.
    ASSERT_TRUE(repack->Repack(packet.get()).ok());
    EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->size), c.repacked)
        << c.bytes.size() << " bytes";
  }
  // Three bad packets give a single line, so the report is made once per stream and not once per
  // packet.
  EXPECT_EQ(reporter.lines(),
            std::vector<std::string>{
                "quorvex: Audio 2: LPCM packets that are damaged or change the track's layout are left out."});
}

// A stream of another codec, here AC-3, gets no LPCM repack from Create.
TEST(LpcmRepackTest, OtherStreamsAreNoLpcm) {
  RecordingReporter reporter;
  std::unique_ptr<AVFormatContext, FormatDeleter> format(avformat_alloc_context());
  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_AC3;
  EXPECT_EQ(LpcmRepack::Create(*stream, reporter), nullptr);
}

}  // namespace
}  // namespace quorvex::engine
