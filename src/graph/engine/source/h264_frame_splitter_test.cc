#include "graph/engine/source/h264_frame_splitter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "graph/engine/source/testing/h264_parser_pair.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::H264ParserPair;

// Access units of noise pictures from libx264: I, P and B pictures, each
// in `slices` slices, with or without access unit delimiters.
std::vector<Bytes> EncodeAccessUnits(int slices, bool delimiters, int frames) {
  std::vector<Bytes> units;
  const AVCodec* const x264 = avcodec_find_encoder_by_name("libx264");
  if (x264 == nullptr) return units;
  CodecContextHandle encoder(avcodec_alloc_context3(x264));
  encoder->width = 96;
  encoder->height = 64;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1001, 24000};
  encoder->gop_size = 6;
  encoder->max_b_frames = 2;
  const std::string params = "slices=" + std::to_string(slices) + (delimiters ? ":aud=1" : "");
  av_opt_set(encoder->priv_data, "x264-params", params.c_str(), 0);
  av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
  av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
  if (avcodec_open2(encoder.get(), x264, nullptr) < 0) return units;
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

Bytes Join(const std::vector<Bytes>& units) {
  Bytes joined;
  for (const Bytes& unit : units) joined.insert(joined.end(), unit.begin(), unit.end());
  return joined;
}

class H264FrameSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_QUIET);
    if (!H264ParserPair().ready()) GTEST_SKIP() << "not the libavcodec the splitter follows";
  }
};

// Feeds `packets` through the pair and fails at the first difference.
void ExpectSameFrames(H264ParserPair& pair, const std::vector<Bytes>& packets) {
  int64_t pts = 900000;
  for (size_t i = 0; i < packets.size(); ++i) {
    const std::string difference = pair.Feed(packets[i], pts, pts - 3003);
    ASSERT_EQ(difference, "") << "packet " << i;
    pts += 3753;
  }
  ASSERT_EQ(pair.Flush(), "");
}

TEST_F(H264FrameSplitterTest, CutsABlurayShapedStreamItselfFrameForFrame) {
  // One access unit a packet, each beginning with its delimiter.
  for (const int slices : {1, 4}) {
    SCOPED_TRACE(slices);
    const std::vector<Bytes> units = EncodeAccessUnits(slices, true, 40);
    if (units.empty()) GTEST_SKIP() << "no libx264";
    H264ParserPair pair;
    ExpectSameFrames(pair, units);
    EXPECT_EQ(pair.frames(), static_cast<int64_t>(units.size()));
    // The parser cut the first frame; every one after it was cut here.
    EXPECT_EQ(pair.splitter().framesCut(), static_cast<int64_t>(units.size()) - 2);
    EXPECT_EQ(pair.splitter().handBacks(), 0);
  }
}

TEST_F(H264FrameSplitterTest, CutsAnyPackingOfTheStreamAsTheParserDoes) {
  // Packets of any size, start codes and slice headers split between
  // them, frames found by delimiters or by their first slices alone.
  for (const bool delimiters : {true, false}) {
    const Bytes stream = Join(EncodeAccessUnits(3, delimiters, 30));
    if (stream.empty()) GTEST_SKIP() << "no libx264";
    for (const size_t largest : {size_t{3}, size_t{40}, size_t{700}, size_t{5000}}) {
      SCOPED_TRACE(::testing::Message() << "delimiters " << delimiters << ", packets up to " << largest);
      std::mt19937 random(static_cast<unsigned>(largest));
      std::vector<Bytes> packets;
      for (size_t at = 0; at < stream.size();) {
        const size_t size = std::min<size_t>(1 + random() % largest, stream.size() - at);
        packets.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                             stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
      }
      H264ParserPair pair;
      ExpectSameFrames(pair, packets);
      // Packets of a few bytes split nearly every start code, and so go
      // back to the parser nearly every frame.
      if (largest > 3) {
        EXPECT_GT(pair.splitter().framesCut(), 0);
      }
    }
  }
}

TEST_F(H264FrameSplitterTest, DamagedStreamsStayFrameForFrame) {
  const std::vector<Bytes> units = EncodeAccessUnits(2, true, 30);
  if (units.empty()) GTEST_SKIP() << "no libx264";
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
                        {0, 0, static_cast<uint8_t>(random() % 2), static_cast<uint8_t>(random() % 10)});
          break;
        case 3:  // a slice header of zeros, which libav reads past its history
          packet.insert(packet.end(), {0, 0, 1, 0x41, 0, 0, 0, 0x12, 0x34, 0x56, 0x78});
          break;
        default:
          break;
      }
    }
    H264ParserPair pair;
    ExpectSameFrames(pair, packets);
  }
}

TEST_F(H264FrameSplitterTest, AHeaderItCannotReadGoesBackToTheParserUntilItHoldsNothing) {
  std::vector<Bytes> units = EncodeAccessUnits(1, true, 12);
  if (units.empty()) GTEST_SKIP() << "no libx264";
  units[5].insert(units[5].end(), {0, 0, 1, 0x41, 0, 0, 0, 0x80, 0x12, 0x34, 0x56});
  H264ParserPair pair;
  ExpectSameFrames(pair, units);
  EXPECT_EQ(pair.splitter().handBacks(), 1);
  // Back to cutting after the next frame the parser gave out.
  EXPECT_EQ(pair.splitter().framesCut(), static_cast<int64_t>(units.size()) - 3);
}

TEST_F(H264FrameSplitterTest, StandsOnlyInFrontOfTheH264ParserCuttingItself) {
  struct Close {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
  };
  std::unique_ptr<AVCodecParserContext, Close> hevc(av_parser_init(AV_CODEC_ID_HEVC));
  EXPECT_EQ(H264FrameSplitter::StandInFront(*hevc), nullptr);
  std::unique_ptr<AVCodecParserContext, Close> complete(av_parser_init(AV_CODEC_ID_H264));
  complete->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  EXPECT_EQ(H264FrameSplitter::StandInFront(*complete), nullptr);
  std::unique_ptr<AVCodecParserContext, Close> h264(av_parser_init(AV_CODEC_ID_H264));
  const std::unique_ptr<H264FrameSplitter> splitter = H264FrameSplitter::StandInFront(*h264);
  ASSERT_NE(splitter, nullptr);
  // Never twice.
  EXPECT_EQ(H264FrameSplitter::StandInFront(*h264), nullptr);
  h264.reset();
}

}  // namespace
}  // namespace quorvex::engine
