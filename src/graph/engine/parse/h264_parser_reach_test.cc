/*
 * Checks H264ParserReach on whole access units: a first slice reaches 1001 bytes past its header
 * byte, or to the end if that is nearer. With no slice, or a start code with no header byte after
 * it, it reaches the whole frame. Overlapping start codes and 00 00 02 are covered too.
 */
#include "graph/engine/parse/h264_parser_reach.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graph/engine/parse/joined_bytes.h"

namespace quorvex::engine {
namespace {

using testing::Bytes;
using testing::Join;
using testing::JoinedSize;

const Bytes kDelimiter = {0, 0, 0, 1, 0x09, 0xF0};
const Bytes kSequenceSet = {0, 0, 1, 0x67, 0x64, 0x00, 0x28};
// 0x22 & 0x1F is 2, a data partition, which is neither type 1 nor 5.
const Bytes kPartitionA = {0, 0, 1, 0x22, 0x88};
const Bytes kStartCode = {0, 0, 1};

Bytes Payload(size_t size) { return Bytes(size, 0x5A); }

struct Case {
  const char* name;
  Bytes frame;
  size_t reach;
};

TEST(H264ParserReach, EndsPastTheFirstSlicesHeaderOrTakesTheWhole) {
  const Bytes idr = Join({kDelimiter, kSequenceSet, kStartCode, {0x65}, Payload(5000)});
  // The header byte's index: 6 + 7 + 3 = 16.
  const size_t idrHeader = static_cast<size_t>(JoinedSize({kDelimiter, kSequenceSet, kStartCode}));
  // Exactly 1001 bytes after the header is not more than 1001, so the whole is returned. With
  // 1002, the last byte is cut. In the overlap case the first start code's header is 0 (type 0),
  // so the next 00 00 01 at 3 gives header 6.
  const Case cases[] = {
      {"an IDR slice: its header and 1001 bytes past it", idr, idrHeader + 1001},
      {"a referenced non-IDR slice likewise", Join({kDelimiter, kStartCode, {0x41}, Payload(3000)}),
       static_cast<size_t>(JoinedSize({kDelimiter, kStartCode})) + 1001},
      {"a slice with exactly 1001 bytes after its header: the whole",
       Join({kDelimiter, kStartCode, {0x01}, Payload(1000)}),
       static_cast<size_t>(JoinedSize({kDelimiter, kStartCode, {0x01}, Payload(1000)}))},
      {"a slice with 1002: one byte is left out", Join({kDelimiter, kStartCode, {0x01}, Payload(1001)}),
       static_cast<size_t>(JoinedSize({kDelimiter, kStartCode})) + 1001},
      {"a data partition is no slice to the parser", Join({kPartitionA, Payload(3000)}),
       static_cast<size_t>(JoinedSize({kPartitionA, Payload(3000)}))},
      {"a unit of no bytes before the slice, start codes overlapping", Join({{0, 0, 1, 0, 0, 1, 0x65}, Payload(2000)}),
       6 + 1001},
      {"a start code at the very end has no header", Join({kDelimiter, Payload(2000), {0, 0, 1}}),
       static_cast<size_t>(JoinedSize({kDelimiter, Payload(2000), {0, 0, 1}}))},
      {"00 00 02 starts nothing", Join({{0, 0, 2, 0x65}, Payload(2000)}), 2004},
      {"no start code at all", Payload(4000), 4000},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(H264ParserReach(c.frame), c.reach) << c.name;
  }
}

}  // namespace
}  // namespace quorvex::engine
