#ifndef QUORVEX_GRAPH_ENGINE_PARSE_HEVC_FRAME_ENDS_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_HEVC_FRAME_ENDS_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex::engine {

// Where one HEVC access unit ends and the next begins in a stream of Annex B
// bytes arriving in pieces, decided exactly as libavcodec's HEVC parser
// (FFmpeg 5.1) decides it, so that frames cut here are the frames it cuts.
// Its rules, kept to the letter:
//   - a VPS, SPS, PPS, access unit delimiter, end of sequence or bitstream,
//     prefix SEI or a NAL of types 41 to 44 and 48 to 55 ends the frame
//     when a slice of it has been seen;
//   - a slice (types 0 to 9 and 16 to 21) whose first_slice_segment_in_pic
//     flag is set starts the frame, or ends it when one was seen;
//   - the end is where the 3-byte start code begins (the leading zero of a
//     4-byte one stays with the frame before), and may lie in an earlier
//     piece.
// The parser keeps the last bytes it saw across a frame's end and scans the
// next frame's first bytes with them, but they decide nothing there: a
// start code reaching back into them would need its NAL header or the
// byte after it among the new frame's own start code, whose zeros and one
// make neither a first slice nor, with no slice of the new frame seen, an
// end. So a scan started afresh at a frame's start finds what the parser
// finds, whatever it saw before.
class HevcFrameEnds {
 public:
  static constexpr int64_t kNotFound = INT64_MIN;

  // Scans the next piece of the stream and returns where in it the next
  // frame begins, counted from its first byte (negative when it began in an
  // earlier piece), or kNotFound. After a frame's end, the next piece given
  // should begin at the answer.
  int64_t Find(std::span<const uint8_t> piece);

 private:
  // Whether the start code three to five bytes back in `window` (the last
  // bytes scanned, the newest lowest) begins a NAL that ends the frame;
  // keeps frameStartFound_.
  bool EndsFrame(uint64_t window);

  // The last bytes scanned, the newest lowest, as libavcodec keeps them:
  // the six newest count.
  uint64_t history_ = 0;
  bool frameStartFound_ = false;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_HEVC_FRAME_ENDS_H_
