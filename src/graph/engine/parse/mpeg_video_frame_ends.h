#ifndef QUORVEX_GRAPH_ENGINE_PARSE_MPEG_VIDEO_FRAME_ENDS_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_MPEG_VIDEO_FRAME_ENDS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvex::engine {

// Where one MPEG-1 or MPEG-2 video picture ends and the next begins in a
// stream arriving in pieces, decided exactly as libavcodec's MPEG video
// parser (FFmpeg 5.1) decides it, so that frames cut here are the frames
// it cuts. Its rules, kept to the letter:
//   - a frame starts at its first slice, or at a picture coding extension
//     of a field picture, whose second field then belongs to it;
//   - it ends at the next start code that is no slice's (a sequence end
//     code belongs to the frame it ends), which may begin in an earlier
//     piece;
//   - the byte after the start code of a frame's first slice is not looked
//     at, when it is in the same piece;
//   - where a picture start code is met before the frame's start, the
//     parser takes the timestamps of the packet it lies in: Find says where.
class MpegVideoFrameEnds {
 public:
  static constexpr int64_t kNotFound = INT64_MIN;

  // Scans the next piece of the stream and returns where in it the next
  // frame begins, counted from its first byte (negative when it began in
  // an earlier piece), or kNotFound. Appends to `pictures` where the
  // picture start codes begin whose timestamps the parser takes, in order.
  // After a frame's end, the scan starts anew, and the next piece given
  // should begin at the answer.
  int64_t Find(std::span<const uint8_t> piece, std::vector<int64_t>* pictures);

 private:
  // The last four bytes seen, or a counter through a picture coding
  // extension's first bytes, as libavcodec keeps it.
  uint32_t state_ = 0xFFFFFFFF;
  // libavcodec's frame_start_found: 0 looking for the frame's start, 1 and
  // 3 in a picture coding extension, 2 between a field's two pictures, 4
  // in the frame.
  int frameStart_ = 0;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_MPEG_VIDEO_FRAME_ENDS_H_
