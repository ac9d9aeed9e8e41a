/*
 * Two matching sides, each a codec context with its own parser, receive the same bytes, timestamps
 * and positions in every call; only the second side's parser has the splitter in front. Feed
 * splits one packet into repeated Call rounds the way libavformat does, moving on by the length
 * the plain parser reports, and Flush repeats empty calls until no frame comes out. Call compares
 * the two sides field by field after each round and returns only the first mismatch. The call
 * count, last length, last output and frame tally carry over from one call to the next.
 */
#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_PARSER_PAIR_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_PARSER_PAIR_H_

// One of libav's parsers alone, and the same parser with a frame splitter
// in front, fed the same packets call for call as libavformat feeds them,
// for the tests and the fuzz target that compare the two.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/source/frame_splitter.h"

namespace quorvex::engine::testing {

class ParserPair {
 public:
  explicit ParserPair(AVCodecID codec) {
    for (Side& side : sides_) {
      side.codec.reset(avcodec_alloc_context3(nullptr));
      side.codec->codec_type = AVMEDIA_TYPE_VIDEO;
      side.codec->codec_id = codec;
      side.codec->pkt_timebase = AVRational{1, 90000};
      side.parser.reset(av_parser_init(codec));
    }
    // When StandInFront declines the parser, splitter_ stays null and ready() is false; splitter()
    // must not be used then.
    splitter_ = FrameSplitter::StandInFront(*sides_[1].parser);
  }

  bool ready() const { return splitter_ != nullptr; }
  const FrameSplitter& splitter() const { return *splitter_; }
  int64_t frames() const { return frames_; }

  // Feeds one packet to both as libavformat's parse_packet does: again and
  // again until it is used up. Returns the first difference, described, or
  // nothing.
  std::string Feed(std::span<const uint8_t> packet, int64_t pts, int64_t dts) {
    // Padded with zeros, as libavformat's packets are.
    std::vector<uint8_t> padded(packet.begin(), packet.end());
    // The size passed on excludes the padding, so parsers may read past the end into zeros without
    // taking them as data.
    padded.resize(packet.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    int offset = 0;
    const int size = static_cast<int>(packet.size());
    int stalls = 0;
    while (offset < size) {
      const std::string difference = Call(padded.data() + offset, size - offset, pts, dts, offset);
      if (!difference.empty()) return difference;
      // Counts rounds in a row that took no bytes; with lengths 0, 0, 0 stalls reaches 3 and Feed
      // gives up instead of looping forever on the same offset.
      stalls = lastLength_ == 0 ? stalls + 1 : 0;
      if (stalls > 2) return "the parser takes no bytes";
      offset += lastLength_;
      // Only the first round of a packet carries its timestamps; later rounds of the same packet
      // carry none.
      pts = dts = AV_NOPTS_VALUE;
    }
    return {};
  }

  // The stream's end, as libavformat flushes a parser.
  std::string Flush() {
    // At least one empty call is made, and more follow while the last one gave out a frame, since
    // a parser may still hold several at the end.
    do {
      const std::string difference = Call(nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
      if (!difference.empty()) return difference;
    } while (lastOutput_);
    return {};
  }

 private:
  struct ParserDeleter {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
  };
  struct Side {
    CodecContextHandle codec;
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser;
    uint8_t* out = nullptr;
    int outSize = 0;
    int length = 0;
  };

  std::string Call(const uint8_t* bytes, int size, int64_t pts, int64_t dts, int64_t pos) {
    for (Side& side : sides_) {
      side.length =
          av_parser_parse2(side.parser.get(), side.codec.get(), &side.out, &side.outSize, bytes, size, pts, dts, pos);
    }
    ++call_;
    const Side& a = sides_[0];
    const Side& b = sides_[1];
    const AVCodecParserContext& pa = *a.parser;
    const AVCodecParserContext& pb = *b.parser;
    std::ostringstream difference;
    const auto check = [&](const char* what, int64_t left, int64_t right) {
      // Only the first mismatch of a round is written, so the message names the earliest differing
      // field.
      if (left != right && difference.tellp() == 0)
        difference << "call " << call_ << ": " << what << " " << left << " (libav) against " << right;
    };
    check("length", a.length, b.length);
    check("frame size", a.outSize, b.outSize);
    // Bytes are compared only when both frames have the same non-zero size; a size difference is
    // already reported above.
    if (a.outSize == b.outSize && a.outSize > 0 && std::memcmp(a.out, b.out, static_cast<size_t>(a.outSize)) != 0)
      check("frame bytes differ", 0, 1);
    check("key frame", pa.key_frame, pb.key_frame);
    check("picture type", pa.pict_type, pb.pict_type);
    check("repeat_pict", pa.repeat_pict, pb.repeat_pict);
    check("pts", pa.pts, pb.pts);
    check("dts", pa.dts, pb.dts);
    check("pos", pa.pos, pb.pos);
    check("frame offset", pa.frame_offset, pb.frame_offset);
    check("picture number", pa.output_picture_number, pb.output_picture_number);
    check("picture structure", pa.picture_structure, pb.picture_structure);
    check("field order", pa.field_order, pb.field_order);
    check("dts sync point", pa.dts_sync_point, pb.dts_sync_point);
    check("dts delta", pa.dts_ref_dts_delta, pb.dts_ref_dts_delta);
    check("pts delta", pa.pts_dts_delta, pb.pts_dts_delta);
    check("width", pa.width, pb.width);
    check("height", pa.height, pb.height);
    check("format", pa.format, pb.format);
    check("flags", pa.flags, pb.flags);
    check("codec width", a.codec->width, b.codec->width);
    check("codec profile", a.codec->profile, b.codec->profile);
    check("codec level", a.codec->level, b.codec->level);
    check("codec reorder", a.codec->has_b_frames, b.codec->has_b_frames);
    check("codec time base", a.codec->time_base.den, b.codec->time_base.den);
    check("codec frame rate", a.codec->framerate.num, b.codec->framerate.num);
    check("codec bit rate", a.codec->bit_rate, b.codec->bit_rate);
    check("offset", pa.offset, pb.offset);
    check("codec ticks", a.codec->ticks_per_frame, b.codec->ticks_per_frame);
    // The plain parser's length drives the offset; if the other side's length differed, this round
    // already returned a difference.
    lastLength_ = a.length;
    lastOutput_ = a.outSize > 0;
    // frames_ counts the frames the plain parser gave out, in Feed and Flush alike.
    if (lastOutput_) ++frames_;
    return difference.str();
  }

  // Declared first: it must outlive the parser it stands in front of.
  std::unique_ptr<FrameSplitter> splitter_;
  // Index 0 is the parser alone, index 1 the parser behind the splitter; check prints index 0's
  // value as libav's.
  Side sides_[2];
  int64_t call_ = 0;
  int lastLength_ = 0;
  bool lastOutput_ = false;
  int64_t frames_ = 0;
};

}  // namespace quorvex::engine::testing

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_PARSER_PAIR_H_
