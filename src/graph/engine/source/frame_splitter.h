#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_FRAME_SPLITTER_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_FRAME_SPLITTER_H_

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/parse/h264_frame_ends.h"
#include "graph/engine/parse/hevc_frame_ends.h"
#include "graph/engine/parse/mpeg_video_frame_ends.h"

namespace quorvex::engine {

// Cuts the H.264, HEVC and MPEG video of a transport or programme stream
// into frames faster than libavcodec's parsers do, with the same frames.
// libavformat runs the parser inside av_read_frame; its search for frame
// ends, a byte at a time, is most of the reading thread's work on a
// Blu-ray or a DVD. A splitter takes the parser's place in its context and
// finds the ends itself (H264FrameEnds, HevcFrameEnds, MpegVideoFrameEnds:
// sixteen bytes at a time), assembling each frame as the parser would and
// taking the timestamps it would take; the parser itself is then handed each
// whole frame (H.264's only as far as its parser reads: H264ParserReach), so
// everything else it works out (key frames, picture types, repeated fields,
// the timing H.264's SEI gives) is its own, and libavformat does with its
// answers what it always does.
//
// Conditions, each else libav's own path:
//   - libavcodec 59.37 (FFmpeg 5.1), whose parsers this follows to the
//     letter;
//   - a transport or programme stream, whose H.264 and HEVC are in start
//     codes;
//   - libav's H.264, HEVC or MPEG video parser, cutting frames itself (not
//     told the packets are frames); for H.264 no length-prefixed extradata;
// and, frame by frame: the splitter takes over only where the parser holds
// nothing (just after it gave out a frame whose end it found), and hands
// the stream back, replaying the bytes it holds into the parser, where
// its rules cannot decide alike (a frame whose end begins in an earlier
// packet than the one that completes it, an H.264 slice header damaged
// past reading), until the parser gives out a frame again. (HEVC's search
// keeps the last bytes it saw across a frame's end, which decide nothing at
// a frame's start: HevcFrameEnds.)
class FrameSplitter {
 public:
  // Stands in front of the parser of `stream` when the conditions hold;
  // null otherwise. The splitter must outlive the demuxer's context.
  static std::unique_ptr<FrameSplitter> Install(const AVFormatContext& format, AVStream& stream);
  // Stands in front of `parser` when it is libav's H.264, HEVC or MPEG
  // video parser, of the version followed, cutting frames itself; null
  // otherwise. The splitter must outlive the parser.
  static std::unique_ptr<FrameSplitter> StandInFront(AVCodecParserContext& parser);

  FrameSplitter(const AVCodecParser& original, AVCodecID codec);
  FrameSplitter(const FrameSplitter&) = delete;
  FrameSplitter& operator=(const FrameSplitter&) = delete;

  // Frames cut here, and the times the stream went back to the parser, for
  // the tests.
  int64_t framesCut() const { return framesCut_; }
  int64_t handBacks() const { return handBacks_; }

 private:
  // The parser context points at `table`, the hook's first member, so the
  // parse function finds its splitter through it.
  struct Hook {
    AVCodecParser table;
    FrameSplitter* splitter;
  };

  static int Parse(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame, int* frameSize,
                   const uint8_t* bytes, int size);
  int ParseHere(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame, int* frameSize,
                const uint8_t* bytes, int size);
  // Where the next frame begins in `bytes`, as the parser finds it; false
  // when the parser must find it itself.
  bool FindEnd(AVCodecParserContext* context, const uint8_t* bytes, int size, int64_t* next);
  // The parser's own work on a whole frame.
  void ParseWhole(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame, int* frameSize,
                  const uint8_t* bytes, int size);
  int HandBack(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame, int* frameSize,
               const uint8_t* bytes, int size);
  // Appends `size` bytes of the frame and `padding` bytes of what follows.
  void Hold(const uint8_t* bytes, size_t size, const uint8_t* padding);

  Hook hook_;
  const AVCodecParser& original_;
  bool cutting_ = false;
  std::variant<H264FrameEnds, HevcFrameEnds, MpegVideoFrameEnds> ends_;
  // Where the MPEG video parser would take timestamps, in the last piece.
  std::vector<int64_t> pictures_;
  // The frame so far, padded as libav's readers expect.
  std::vector<uint8_t> held_;
  size_t heldSize_ = 0;
  // The sizes of the packets held, in order: the MPEG video parser's cut
  // depends on where its packets end.
  std::vector<int> heldPackets_;
  int64_t framesCut_ = 0;
  int64_t handBacks_ = 0;
};

// The splitters of one demuxer's streams, put in place as libav makes the
// streams' parsers (on their first packets). Declared before the demuxer's
// context, which they must outlive.
class FrameSplitters {
 public:
  explicit FrameSplitters(bool enabled) : enabled_(enabled) {}

  // To be called with each packet read from `format`.
  void Watch(const AVFormatContext& format, int streamIndex) {
    if (!enabled_) return;
    const auto index = static_cast<size_t>(streamIndex);
    if (index < watched_.size() && watched_[index]) return;
    Look(format, index);
  }

  bool enabled() const { return enabled_; }
  const std::vector<std::unique_ptr<FrameSplitter>>& splitters() const { return splitters_; }

 private:
  void Look(const AVFormatContext& format, size_t index);

  bool enabled_;
  std::vector<bool> watched_;
  std::vector<std::unique_ptr<FrameSplitter>> splitters_;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_FRAME_SPLITTER_H_
