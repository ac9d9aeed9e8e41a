/*
 * Checks MpegVideoFrameEnds::Find piece by piece. Each call must return where the current frame
 * ends, counted from that piece's first byte, or kNone while no end has been seen. Each call also
 * appends picture positions to a vector that is shared across a case's pieces.
 */
#include "graph/engine/parse/mpeg_video_frame_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graph/engine/parse/joined_bytes.h"

namespace quorvex::engine {
namespace {

using testing::Bytes;
using testing::Join;
using testing::JoinedSize;
constexpr int64_t kNone = MpegVideoFrameEnds::kNotFound;

// Start codes with a few bytes of their headers.
const Bytes kPicture = {0, 0, 1, 0x00, 0x00, 0x08, 0xFF, 0xF8};
const Bytes kFrameExtension = {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xC3, 0x80};
const Bytes kTopFieldExtension = {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xC1, 0x80};
const Bytes kBottomFieldExtension = {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xC2, 0x80};
const Bytes kSlice = {0, 0, 1, 0x01, 0x12, 0x34, 0x56};
const Bytes kSequenceEnd = {0, 0, 1, 0xB7};

// One stream cut into pieces and fed in order to a single finder. Each `pictures` entry is
// relative to the piece where its start code was found, and is negative when the code began in the
// piece before.
struct Case {
  const char* name;
  std::vector<Bytes> pieces;
  std::vector<int64_t> nexts;     // Find's answer for each piece
  std::vector<int64_t> pictures;  // where timestamps are taken, over all pieces
};

// In the field pair, the picture after the top field's slice does not end the frame, because the
// bottom field completes it. In the fourth case, the picture code 00 00 01 00 straddles both
// pieces, so the second call answers -2.
const Case kCases[] = {
    {"a frame runs from its picture to the next start code after its slices",
     {Join({kPicture, kFrameExtension, kSlice, kSlice, kPicture})},
     {JoinedSize({kPicture, kFrameExtension, kSlice, kSlice})},
     {0}},
    {"a field pair is one frame",
     {Join({kPicture, kTopFieldExtension, kSlice, kPicture, kBottomFieldExtension, kSlice, kPicture})},
     {JoinedSize({kPicture, kTopFieldExtension, kSlice, kPicture, kBottomFieldExtension, kSlice})},
     {0}},
    {"a sequence end code belongs to the frame it ends",
     {Join({kPicture, kSlice, kSequenceEnd, kPicture})},
     {JoinedSize({kPicture, kSlice, kSequenceEnd})},
     {0}},
    {"the end may begin in the piece before", {Join({kPicture, kSlice, {0, 0}}), {1, 0x00, 0x00}}, {kNone, -2}, {0}},
    {"timestamps are taken where a picture begins, in its piece",
     {{0x55, 0x66}, Join({kPicture, kSlice})},
     {kNone, kNone},
     {0}},
    {"a picture split between pieces is found in the second", {{0x55, 0, 0}, {1, 0x00, 0x11}}, {kNone, kNone}, {-2}},
};

TEST(MpegVideoFrameEndsTest, FindsFrameEndsAsLibavcodecDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new finder for each case, because its state carries from one piece to the next.
    MpegVideoFrameEnds ends;
    std::vector<int64_t> pictures;
    ASSERT_EQ(c.pieces.size(), c.nexts.size());
    for (size_t i = 0; i < c.pieces.size(); ++i)
      EXPECT_EQ(ends.Find(c.pieces[i], &pictures), c.nexts[i]) << "piece " << i;
    EXPECT_EQ(pictures, c.pictures);
  }
}

TEST(MpegVideoFrameEndsTest, TheByteAfterAFramesFirstSliceCodeIsSkippedWithinAPiece) {
  // A start code beginning at that byte goes unseen when the slice's code
  // ends no piece, as in libavcodec; when it does, the next piece is read
  // from its first byte.
  const Bytes hidden = Join({kPicture, {0, 0, 1, 0x01, 0, 0, 1, 0xB7}, kPicture});
  // In the whole stream, the sequence end code at byte 12 goes unseen, so the frame ends at the
  // next picture: 8 + 8 = 16.
  MpegVideoFrameEnds whole;
  std::vector<int64_t> pictures;
  EXPECT_EQ(whole.Find(hidden, &pictures), JoinedSize({kPicture, {0, 0, 1, 0x01, 0, 0, 1, 0xB7}}));
  // Split after the slice code, the second piece's sequence end code is seen, and the end falls
  // just past it, at 4.
  MpegVideoFrameEnds split;
  EXPECT_EQ(split.Find(Join({kPicture, {0, 0, 1, 0x01}}), &pictures), kNone);
  EXPECT_EQ(split.Find(Bytes{0, 0, 1, 0xB7, 0, 0, 1, 0x00}, &pictures), 4);
}

}  // namespace
}  // namespace quorvex::engine
