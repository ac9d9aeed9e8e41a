#ifndef QUORVEX_GRAPH_ENGINE_PARSE_H264_FRAME_ENDS_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_H264_FRAME_ENDS_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex::engine {

// Where one H.264 access unit ends and the next begins in a stream of
// Annex B bytes arriving in pieces, decided exactly as libavcodec's H.264
// parser (FFmpeg 5.1) decides it for a stream without length prefixes, so
// that frames cut here are the frames it cuts. Its rules, kept to the
// letter, including where they differ from the standard's:
//   - an access unit delimiter, SEI, SPS or PPS ends the frame when a slice
//     of it has been seen;
//   - a slice (NAL types 1, 2, 5) whose first_mb_in_slice is at most the
//     last slice's ends it too, and the first slice of a frame starts it;
//     first_mb_in_slice is read from at most six bytes after the NAL header;
//   - the end is where the start code of that unit begins (with a fourth,
//     leading zero when there is one), and may lie in an earlier piece.
// The one case it cannot decide alike is six bytes of slice header whose
// first_mb_in_slice needs more than those bits (three zero bytes after a
// slice's NAL header, which only damage gives): libavcodec then reads past
// its six bytes, and this says so (kUndecided) rather than guess.
class H264FrameEnds {
 public:
  // No frame ends in the piece: all of it belongs to the current frame.
  static constexpr int64_t kNotFound = INT64_MIN;

  struct Scan {
    // Whether the scan could follow libavcodec to the end of the piece or
    // to a frame's end; when not, the state is that of before the piece.
    bool decided = true;
    // Where in this piece the next frame begins, counted from its first
    // byte (negative when it began in an earlier piece), or kNotFound.
    int64_t next = kNotFound;
  };

  // Scans the next piece of the stream; after a frame's end, the scan starts
  // anew, and the next piece given should begin at `next`.
  Scan Find(std::span<const uint8_t> piece);

 private:
  // libavcodec's states: 7 looking for a start code; 2, 1, 0 after one,
  // two, three or more zeros; 4 and 5 after a 3- and a 4-byte start code;
  // 12 and 13 in a slice header after those.
  int state_ = 7;
  bool frameStartFound_ = false;
  uint8_t history_[6] = {};
  int historyCount_ = 0;
  uint32_t lastFirstMb_ = 0;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_H264_FRAME_ENDS_H_
