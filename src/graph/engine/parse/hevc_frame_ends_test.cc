#include "graph/engine/parse/hevc_frame_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graph/engine/parse/joined_bytes.h"

namespace quorvex::engine {
namespace {

using testing::Bytes;
using testing::Join;
using testing::JoinedSize;
constexpr int64_t kNone = HevcFrameEnds::kNotFound;

// NAL units with their start codes: a NAL header is the type shifted left
// by one, then the temporal id plus one; a slice header's first bit is its
// first_slice_segment_in_pic_flag.
const Bytes kDelimiter = {0, 0, 0, 1, 0x46, 0x01, 0x50};
const Bytes kParameterSet = {0, 0, 1, 0x40, 0x01, 0x0C, 0x01};
const Bytes kPrefixSei = {0, 0, 1, 0x4E, 0x01, 0x05, 0x11};
const Bytes kSuffixSei = {0, 0, 1, 0x50, 0x01, 0x05, 0x11};
const Bytes kIdrFirst = {0, 0, 1, 0x26, 0x01, 0xAF, 0x12, 0x34};
const Bytes kTrailingFirst = {0, 0, 1, 0x02, 0x01, 0xD0, 0x12};
const Bytes kTrailingLater = {0, 0, 1, 0x02, 0x01, 0x40, 0x12};
const Bytes kReservedFirst = {0, 0, 1, 0x14, 0x01, 0x80, 0x12};  // type 10, no slice

struct Case {
  const char* name;
  std::vector<Bytes> pieces;
  std::vector<int64_t> nexts;  // Find's answer for each piece
};

TEST(HevcFrameEndsTest, FindsFrameEndsAsLibavcodecDoes) {
  const Case cases[] = {
      {"a delimiter after a slice ends the frame, the 4-byte code's leading zero staying before it",
       {Join({kDelimiter, kIdrFirst, kDelimiter, kTrailingFirst})},
       {JoinedSize({kDelimiter, kIdrFirst}) + 1}},
      {"parameter sets and a prefix SEI before any slice end nothing",
       {Join({kDelimiter, kParameterSet, kPrefixSei, kIdrFirst})},
       {kNone}},
      {"a parameter set after a slice ends it", {Join({kIdrFirst, kParameterSet})}, {JoinedSize({kIdrFirst})}},
      {"a prefix SEI after a slice ends it",
       {Join({kIdrFirst, kSuffixSei, kPrefixSei})},
       {JoinedSize({kIdrFirst, kSuffixSei})}},
      {"a suffix SEI and a picture's later slices belong to it",
       {Join({kIdrFirst, kTrailingLater, kSuffixSei, kTrailingLater}), kTrailingFirst},
       {kNone, 0}},
      {"the first slice of the next picture ends the frame without a delimiter",
       {Join({kIdrFirst, kTrailingLater, kTrailingFirst})},
       {JoinedSize({kIdrFirst, kTrailingLater})}},
      {"reserved NAL types are neither slice nor access unit", {Join({kIdrFirst, kReservedFirst})}, {kNone}},
      {"the end lies in an earlier piece when a start code is split",
       {Join({kIdrFirst, {0, 0}}), {1, 0x46, 0x01, 0x50}},
       {kNone, -2}},
      {"and when the NAL header and the byte after it are split off",
       {Join({kIdrFirst, {0, 0, 1, 0x02, 0x01}}), {0x80, 0x11}},
       {kNone, -5}},
      {"emulation prevention is no start code",
       {Join({kIdrFirst, {0, 0, 3, 1, 0x46, 0x01}, kDelimiter})},
       {JoinedSize({kIdrFirst}) + 6 + 1}},
      {"a start code reaching into the history of tiny pieces",
       {kIdrFirst, {0}, {0}, {1}, {0x46}, {0x01}, {0x50}},
       {kNone, kNone, kNone, kNone, kNone, kNone, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HevcFrameEnds ends;
    ASSERT_EQ(c.pieces.size(), c.nexts.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(ends.Find(c.pieces[i]), c.nexts[i]) << "piece " << i;
  }
}

TEST(HevcFrameEndsTest, AFrameStartFindsTheSameWhateverEndCameBefore) {
  // A frame's first bytes are scanned with the last bytes of the end found
  // before it still in the history: the start code, NAL header and first
  // byte of whatever ended that frame, or nothing at all.
  const Bytes frame = Join({{0, 0, 1, 0x46, 0x01, 0x50}, kIdrFirst, kTrailingLater, kDelimiter, kTrailingFirst});
  const int64_t expected = JoinedSize({{0, 0, 1, 0x46, 0x01, 0x50}, kIdrFirst, kTrailingLater}) + 1;
  const std::vector<Bytes> ends = {{},
                                   {0, 0, 1, 0x46, 0x01, 0x50},
                                   {0, 0, 1, 0x02, 0x01, 0x80},
                                   {0, 0, 0, 1, 0x40, 0x01, 0x0C},
                                   {0, 0, 1, 0x4E, 0x01, 0x00},
                                   {0, 0, 1, 0x26, 0x01, 0xFF}};
  for (const Bytes& end : ends) {
    HevcFrameEnds search;
    if (!end.empty()) {
      ASSERT_NE(search.Find(Join({kIdrFirst, end})), kNone);
    }
    EXPECT_EQ(search.Find(frame), expected) << "after an end of " << end.size() << " bytes";
  }
}

}  // namespace
}  // namespace quorvex::engine
