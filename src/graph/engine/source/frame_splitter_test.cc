#include "graph/engine/source/frame_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/engine/source/parser_pair.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ParserPair;

// Access units of noise pictures from `encoder` (I, P and B pictures),
// with its private `options`.
std::vector<Bytes> Encode(const char* encoderName, const std::vector<std::pair<const char*, std::string>>& options,
                          int frames) {
  std::vector<Bytes> units;
  const AVCodec* const codec = avcodec_find_encoder_by_name(encoderName);
  if (codec == nullptr) return units;
  CodecContextHandle encoder(avcodec_alloc_context3(codec));
  encoder->width = 96;
  encoder->height = 64;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1001, 24000};
  encoder->gop_size = 6;
  encoder->max_b_frames = 2;
  for (const auto& [name, value] : options) av_opt_set(encoder->priv_data, name, value.c_str(), 0);
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return units;
  FrameHandle picture(av_frame_alloc());
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = encoder->width;
  picture->height = encoder->height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return units;
  std::mt19937 random(7);
  PacketHandle packet = MakePacket();
  const auto drain = [&] {
    while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
      units.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet.get());
    }
  };
  for (int n = 0; n < frames; ++n) {
    av_frame_make_writable(picture.get());
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? picture->height : picture->height / 2;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < picture->linesize[plane]; ++x)
          picture->data[plane][y * picture->linesize[plane] + x] = static_cast<uint8_t>(random() % 64 + n * 4);
    }
    picture->pts = n;
    avcodec_send_frame(encoder.get(), picture.get());
    drain();
  }
  avcodec_send_frame(encoder.get(), nullptr);
  drain();
  return units;
}

// H.264 from libx264, each picture in `slices` slices, with or without
// access unit delimiters.
std::vector<Bytes> EncodeH264(int slices, bool delimiters, int frames) {
  const std::string params = "slices=" + std::to_string(slices) + (delimiters ? ":aud=1" : "");
  return Encode("libx264", {{"x264-params", params}, {"preset", "ultrafast"}, {"tune", "zerolatency"}}, frames);
}

// HEVC from libx265, each picture in `slices` slices, with or without
// access unit delimiters; parameter sets before every key frame. On the
// calling thread alone, so that the thread sanitizer's run meets no
// threads of the encoder's.
std::vector<Bytes> EncodeHevc(int slices, bool delimiters, int frames) {
  const std::string params =
      "log-level=none:pools=none:frame-threads=1:repeat-headers=1:keyint=6:slices=" + std::to_string(slices) +
      (delimiters ? ":aud=1" : "");
  return Encode("libx265", {{"x265-params", params}, {"preset", "ultrafast"}}, frames);
}

// MPEG-2 video ending with a sequence end code, as a DVD title's does.
std::vector<Bytes> EncodeMpeg2(int frames) {
  std::vector<Bytes> units = Encode("mpeg2video", {}, frames);
  if (!units.empty()) units.back().insert(units.back().end(), {0, 0, 1, 0xB7});
  return units;
}

Bytes Join(const std::vector<Bytes>& units) {
  Bytes joined;
  for (const Bytes& unit : units) joined.insert(joined.end(), unit.begin(), unit.end());
  return joined;
}

class FrameSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_QUIET);
    if (!ParserPair(AV_CODEC_ID_H264).ready()) GTEST_SKIP() << "not the libavcodec the splitter follows";
  }
};

// Packets of sizes up to `largest`, chosen by `seed`.
std::vector<Bytes> Packets(const Bytes& stream, size_t largest, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Bytes> packets;
  for (size_t at = 0; at < stream.size();) {
    const size_t size = std::min<size_t>(1 + random() % largest, stream.size() - at);
    packets.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return packets;
}

// Feeds `packets` through the pair and fails at the first difference. Like
// a DVD's packs, only some carry timestamps.
void ExpectSameFrames(ParserPair& pair, const std::vector<Bytes>& packets) {
  int64_t pts = 900000;
  for (size_t i = 0; i < packets.size(); ++i) {
    const bool timed = i % 3 == 0;
    const int64_t dts = i % 9 == 0 ? AV_NOPTS_VALUE : pts - 3003;
    const std::string difference = pair.Feed(packets[i], timed ? pts : AV_NOPTS_VALUE, timed ? dts : AV_NOPTS_VALUE);
    ASSERT_EQ(difference, "") << "packet " << i;
    pts += 3753;
  }
  ASSERT_EQ(pair.Flush(), "");
}

// `stream` in packets of sizes up to 3, 40, 700 and 5000 bytes, start
// codes and headers split between them. Packets of a few bytes split nearly
// every start code, and so go back to the parser nearly every frame; the
// larger ones leave frames to the splitter.
void ExpectSameFramesInEveryPacking(AVCodecID codec, const Bytes& stream) {
  for (const size_t largest : {size_t{3}, size_t{40}, size_t{700}, size_t{5000}}) {
    SCOPED_TRACE(::testing::Message() << "packets up to " << largest);
    ParserPair pair(codec);
    ExpectSameFrames(pair, Packets(stream, largest, static_cast<unsigned>(largest)));
    if (largest > 3) {
      EXPECT_GT(pair.splitter().framesCut(), 0);
    }
  }
}

TEST_F(FrameSplitterTest, CutsABlurayShapedStreamItselfFrameForFrame) {
  // One access unit a packet, each beginning with its delimiter.
  for (const int slices : {1, 4}) {
    SCOPED_TRACE(slices);
    const std::vector<Bytes> units = EncodeH264(slices, true, 40);
    if (units.empty()) GTEST_SKIP() << "no libx264";
    ParserPair pair(AV_CODEC_ID_H264);
    ExpectSameFrames(pair, units);
    EXPECT_EQ(pair.frames(), static_cast<int64_t>(units.size()));
    // The parser cut the first frame; every one after it was cut here.
    EXPECT_EQ(pair.splitter().framesCut(), static_cast<int64_t>(units.size()) - 2);
    EXPECT_EQ(pair.splitter().handBacks(), 0);
  }
}

TEST_F(FrameSplitterTest, CutsAnyPackingOfTheStreamAsTheParserDoes) {
  // Packets of any size, start codes and slice headers split between
  // them, frames found by delimiters or by their first slices alone.
  for (const bool delimiters : {true, false}) {
    SCOPED_TRACE(::testing::Message() << "delimiters " << delimiters);
    const Bytes stream = Join(EncodeH264(3, delimiters, 30));
    if (stream.empty()) GTEST_SKIP() << "no libx264";
    ExpectSameFramesInEveryPacking(AV_CODEC_ID_H264, stream);
  }
}

TEST_F(FrameSplitterTest, DamagedStreamsStayFrameForFrame) {
  for (const AVCodecID codec : {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG2VIDEO}) {
    SCOPED_TRACE(avcodec_get_name(codec));
    const std::vector<Bytes> units = codec == AV_CODEC_ID_H264   ? EncodeH264(2, true, 30)
                                     : codec == AV_CODEC_ID_HEVC ? EncodeHevc(2, true, 30)
                                                                 : EncodeMpeg2(30);
    if (units.empty()) GTEST_SKIP() << "no encoder";
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(round);
      std::vector<Bytes> packets = units;
      for (Bytes& packet : packets) {
        switch (random() % 6) {
          case 0:  // a byte changed
            packet[random() % packet.size()] = static_cast<uint8_t>(random());
            break;
          case 1:  // the packet cut short
            packet.resize(random() % packet.size());
            break;
          case 2:  // a stray start code, or the zeros of one
            packet.insert(packet.begin() + static_cast<std::ptrdiff_t>(random() % packet.size()),
                          {0, 0, static_cast<uint8_t>(random() % 2), static_cast<uint8_t>(random() % 10 * 0x1B),
                           static_cast<uint8_t>(random() % 2), static_cast<uint8_t>(random())});
            break;
          case 3:  // an H.264 slice header of zeros, which libav reads past its history
            packet.insert(packet.end(), {0, 0, 1, 0x41, 0, 0, 0, 0x12, 0x34, 0x56, 0x78});
            break;
          default:
            break;
        }
      }
      ParserPair pair(codec);
      ExpectSameFrames(pair, Packets(Join(packets), 3000, static_cast<unsigned>(round)));
    }
  }
}

TEST_F(FrameSplitterTest, CutsHevcFrameForFrameInAnyPacking) {
  for (const int slices : {1, 3}) {
    for (const bool delimiters : {true, false}) {
      SCOPED_TRACE(::testing::Message() << slices << " slices, delimiters " << delimiters);
      const std::vector<Bytes> units = EncodeHevc(slices, delimiters, 30);
      if (units.empty()) GTEST_SKIP() << "no libx265";
      // One access unit a packet, as a UHD Blu-ray carries it.
      ParserPair whole(AV_CODEC_ID_HEVC);
      ExpectSameFrames(whole, units);
      EXPECT_EQ(whole.frames(), static_cast<int64_t>(units.size()));
      EXPECT_EQ(whole.splitter().framesCut(), static_cast<int64_t>(units.size()) - 2);
      EXPECT_EQ(whole.splitter().handBacks(), 0);
      ExpectSameFramesInEveryPacking(AV_CODEC_ID_HEVC, Join(units));
    }
  }
}

TEST_F(FrameSplitterTest, AHeaderItCannotReadGoesBackToTheParserUntilItHoldsNothing) {
  std::vector<Bytes> units = EncodeH264(1, true, 12);
  if (units.empty()) GTEST_SKIP() << "no libx264";
  units[5].insert(units[5].end(), {0, 0, 1, 0x41, 0, 0, 0, 0x80, 0x12, 0x34, 0x56});
  ParserPair pair(AV_CODEC_ID_H264);
  ExpectSameFrames(pair, units);
  EXPECT_EQ(pair.splitter().handBacks(), 1);
  // Back to cutting after the next frame the parser gave out.
  EXPECT_EQ(pair.splitter().framesCut(), static_cast<int64_t>(units.size()) - 3);
}

// MPEG-2 video of frame pictures and field pairs, as film and TV DVDs
// mix them: sequence and GOP headers, pictures with their coding
// extensions (picture_structure 3 for a frame, 1 and 2 for a pair's
// fields) and slices of random coded bytes.
Bytes SyntheticMpeg2(unsigned seed, int frames) {
  std::mt19937 random(seed);
  Bytes stream;
  const auto code = [&](uint8_t value, std::initializer_list<uint8_t> header) {
    stream.insert(stream.end(), {0, 0, 1, value});
    stream.insert(stream.end(), header);
  };
  const auto coded = [&](size_t size) {
    for (size_t k = 0; k < size; ++k) stream.push_back(static_cast<uint8_t>(1 + random() % 255));
  };
  const auto picture = [&](uint8_t structure) {
    code(0x00, {0x00, static_cast<uint8_t>(0x08 | (random() % 3) << 3), 0xFF, 0xF8});
    code(0xB5, {0x8F, 0xFF, static_cast<uint8_t>(0xC0 | structure), 0x80, 0x80});
    const int slices = 1 + static_cast<int>(random() % 4);
    for (int slice = 1; slice <= slices; ++slice) {
      code(static_cast<uint8_t>(slice), {});
      coded(10 + random() % 300);
    }
  };
  const auto sequenceHeader = [&] {
    code(0xB3, {0x06, 0x00, 0x40, 0x23, 0xFF, 0xFF, 0xE0, 0x18});
    code(0xB5, {0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
    code(0xB8, {0x00, 0x08, 0x00, 0x40});
  };
  for (int frame = 0; frame < frames; ++frame) {
    if (frame % 6 == 0) sequenceHeader();
    switch (random() % 5) {
      case 0:  // a field whose pair was lost, at a cut before a sequence header
        picture(1);
        sequenceHeader();
        break;
      case 1:
      case 2:
        picture(1);
        picture(2);
        break;
      default:
        picture(3);
    }
  }
  code(0xB7, {});
  return stream;
}

TEST_F(FrameSplitterTest, CutsMpegVideoInDvdPacketsFrameForFrame) {
  const std::vector<Bytes> units = EncodeMpeg2(40);
  if (units.empty()) GTEST_SKIP() << "no MPEG-2 encoder";
  const Bytes encoded = Join(units);
  // A DVD carries about 2 kB of video a pack; a transport stream's PES
  // packet, one picture.
  for (const size_t largest : {size_t{3}, size_t{40}, size_t{2025}, size_t{70000}}) {
    SCOPED_TRACE(largest);
    ParserPair pair(AV_CODEC_ID_MPEG2VIDEO);
    ExpectSameFrames(pair, Packets(encoded, largest, static_cast<unsigned>(largest)));
    if (largest > 3) {
      EXPECT_GT(pair.splitter().framesCut(), 20);
    }
  }
  ParserPair whole(AV_CODEC_ID_MPEG2VIDEO);
  ExpectSameFrames(whole, units);
}

TEST_F(FrameSplitterTest, CutsFieldPicturesInPairsAsTheParserDoes) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    const Bytes stream = SyntheticMpeg2(seed, 40);
    for (const size_t largest : {size_t{5}, size_t{64}, size_t{2025}}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", packets up to " << largest);
      ParserPair pair(AV_CODEC_ID_MPEG2VIDEO);
      ExpectSameFrames(pair, Packets(stream, largest, seed));
      if (largest > 5) {
        EXPECT_GT(pair.splitter().framesCut(), 0);
      }
    }
  }
}

TEST_F(FrameSplitterTest, StandsOnlyInFrontOfTheParsersItFollowsCuttingThemselves) {
  struct Close {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
  };
  std::unique_ptr<AVCodecParserContext, Close> vc1(av_parser_init(AV_CODEC_ID_VC1));
  EXPECT_EQ(FrameSplitter::StandInFront(*vc1), nullptr);
  std::unique_ptr<AVCodecParserContext, Close> mpeg(av_parser_init(AV_CODEC_ID_MPEG1VIDEO));
  const std::unique_ptr<FrameSplitter> mpegSplitter = FrameSplitter::StandInFront(*mpeg);
  EXPECT_NE(mpegSplitter, nullptr);
  mpeg.reset();
  std::unique_ptr<AVCodecParserContext, Close> complete(av_parser_init(AV_CODEC_ID_H264));
  complete->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  EXPECT_EQ(FrameSplitter::StandInFront(*complete), nullptr);
  std::unique_ptr<AVCodecParserContext, Close> h264(av_parser_init(AV_CODEC_ID_H264));
  const std::unique_ptr<FrameSplitter> splitter = FrameSplitter::StandInFront(*h264);
  ASSERT_NE(splitter, nullptr);
  // Never twice.
  EXPECT_EQ(FrameSplitter::StandInFront(*h264), nullptr);
  h264.reset();
}

}  // namespace
}  // namespace quorvex::engine
