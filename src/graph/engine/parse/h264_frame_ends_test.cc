/*
 * Feeds Annex B bytes, whole or split into pieces, to one H264FrameEnds at a time and checks each
 * piece's answer. Cases cover delimiters after or before a slice, repeated or rising first
 * macroblocks, and start codes or slice headers split across pieces. Further tests restart the
 * scan at each end and check a damaged header that cannot be decided.
 */
#include "graph/engine/parse/h264_frame_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graph/engine/parse/joined_bytes.h"

namespace quorvex::engine {
namespace {

using testing::Bytes;
using testing::Join;
constexpr int64_t kNone = H264FrameEnds::kNotFound;

// NAL units with their start codes. A slice header's first byte 0x88
// starts first_mb_in_slice 0 (the code "1"), 0x40 first_mb 1 ("010").
const Bytes kDelimiter = {0, 0, 0, 1, 0x09, 0xF0};
// Header 0x65 is NAL type 5, an IDR slice; 0x41 is type 1, a non-IDR slice; the delimiter's 0x09
// is type 9.
const Bytes kIdrFirstMb0 = {0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0xA0};
const Bytes kSliceFirstMb0 = {0, 0, 1, 0x41, 0x88, 0x12, 0x34};
const Bytes kSliceFirstMb1 = {0, 0, 1, 0x41, 0x40, 0x12, 0x34};

// Pieces go in order to a single H264FrameEnds, and nexts[i] is the answer for piece i, relative
// to that piece's start.
struct Case {
  const char* name;
  std::vector<Bytes> pieces;
  std::vector<int64_t> nexts;  // Find's answer for each piece
};

// First case: 6 delimiter bytes plus 8 IDR bytes give 14, where the second delimiter's 00 00 00 01
// begins.
const Case kCases[] = {
    {"a delimiter after a slice ends the frame at its 4-byte start code",
     {Join({kDelimiter, kIdrFirstMb0, kDelimiter, kSliceFirstMb0})},
     {static_cast<int64_t>(kDelimiter.size() + kIdrFirstMb0.size())}},
    {"a delimiter before any slice ends nothing", {Join({kDelimiter, kDelimiter, kIdrFirstMb0})}, {kNone}},
    {"a slice whose first macroblock is not past the last one's starts a frame",
     {Join({kIdrFirstMb0, kSliceFirstMb0})},
     {static_cast<int64_t>(kIdrFirstMb0.size())}},
    {"a slice further on belongs to the frame", {Join({kIdrFirstMb0, kSliceFirstMb1}), kDelimiter}, {kNone, 0}},
    {"the end lies in an earlier piece when a start code is split",
     {Join({kIdrFirstMb0, {0, 0}}), {1, 0x09, 0xF0}},
     {kNone, -2}},
    {"a lone zero at a piece's end counts towards the next start code",
     {Join({kIdrFirstMb0, {0}}), {0, 1, 0x09}},
     {kNone, -1}},
    {"a slice header split between pieces is read across them",
     {Join({kIdrFirstMb0, {0, 0, 1, 0x41}}), {0x88, 0x11}},
     {kNone, -4}},
    // 0x01 0x80: seven zeros, then the code 11000000, first_mb 191.
    {"first_mb over several bytes",
     {Join({{0, 0, 1, 0x65, 0x01, 0x80}, {0, 0, 1, 0x41, 0x01, 0x7F, 0x55}})},
     {static_cast<int64_t>(6)}},
    {"emulation prevention is no start code",
     {Join({kIdrFirstMb0, {0, 0, 3, 1, 0x09}, kDelimiter})},
     {static_cast<int64_t>(kIdrFirstMb0.size() + 5)}},
    {"zeros before a start code belong to the frame before, all but the 4-byte code's",
     {Join({kIdrFirstMb0, {0, 0, 0, 0, 0, 1, 0x09}})},
     {static_cast<int64_t>(kIdrFirstMb0.size() + 2)}},
};

// A fresh scanner per case, so no state leaks between cases.
TEST(H264FrameEndsTest, FindsFrameEndsAsLibavcodecDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    H264FrameEnds ends;
    ASSERT_EQ(c.pieces.size(), c.nexts.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const H264FrameEnds::Scan scan = ends.Find(c.pieces[i]);
      EXPECT_TRUE(scan.decided);
      EXPECT_EQ(scan.next, c.nexts[i]) << "piece " << i;
    }
  }
}

// Each scan restarts at the last end, and `next` is added to `at`. The frames are 6 + 8 = 14
// bytes, then 6 + 7 = 13, so the starts are 14 and 27, that is frame + 1 and 2 × frame + 1.
TEST(H264FrameEndsTest, AfterAnEndTheSearchStartsAnewAtIt) {
  const Bytes stream = Join({kDelimiter, kIdrFirstMb0, kDelimiter, kSliceFirstMb0, kDelimiter, kSliceFirstMb0});
  H264FrameEnds ends;
  std::vector<int64_t> frameStarts;
  size_t at = 0;
  for (;;) {
    const H264FrameEnds::Scan scan = ends.Find({stream.data() + at, stream.size() - at});
    if (scan.next == kNone) break;
    at += static_cast<size_t>(scan.next);
    frameStarts.push_back(static_cast<int64_t>(at));
  }
  const auto frame = static_cast<int64_t>(kDelimiter.size() + kSliceFirstMb0.size());
  EXPECT_EQ(frameStarts, (std::vector<int64_t>{frame + 1, 2 * frame + 1}));
}

TEST(H264FrameEndsTest, ASliceHeaderOfZerosIsLeftUndecidedWithNothingChanged) {
  // libavcodec reads past its six bytes of history for this first_mb.
  const Bytes damaged = Join({kIdrFirstMb0, {0, 0, 1, 0x41, 0, 0, 0, 0x80, 0x12, 0x34}});
  H264FrameEnds ends;
  const H264FrameEnds::Scan scan = ends.Find(damaged);
  EXPECT_FALSE(scan.decided);
  // The state is that of before: the same bytes again give the same answer.
  EXPECT_FALSE(ends.Find(damaged).decided);
  // Short of six bytes, the header is simply not read yet.
  H264FrameEnds shorter;
  // Without the last three bytes only four header bytes remain, fewer than six: decided, with no
  // end found.
  EXPECT_EQ(shorter.Find(Bytes(damaged.begin(), damaged.end() - 3)).next, kNone);
}

}  // namespace
}  // namespace quorvex::engine
