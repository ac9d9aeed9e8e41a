/*
 * Checks that ToLengthPrefixedNal turns a stream of start-code-separated units into units that
 * each follow a four-byte big-endian length. Hand-made cases fix the edge rules. Reference applies
 * the same rules a byte at a time, and twenty thousand random inputs are compared against it. Two
 * further tests cover an output buffer that is too small and a unit whose length needs three
 * bytes. Every conversion but the buffer test goes through Convert, which sizes the output by
 * LengthPrefixedBound and trims it to the size returned.
 */
#include "graph/engine/parse/length_prefixed_nal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives nullopt only when the conversion refuses. An input with no complete unit gives an engaged
// empty vector, which is what the empty expectations in kCases compare against.
std::optional<Bytes> Convert(const Bytes& annexB) {
  Bytes out(LengthPrefixedBound(annexB.size()));
  const std::optional<size_t> size = ToLengthPrefixedNal(annexB, out);
  if (!size) return std::nullopt;
  out.resize(*size);
  return out;
}

struct Case {
  const char* name;
  Bytes annexB;
  Bytes expected;
};

const Case kCases[] = {
    {"4- and 3-byte start codes", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0xAA},
     {0, 0, 0, 2, 0x09, 0xF0, 0, 0, 0, 2, 0x41, 0xAA}},
    {"bytes before the first start code are dropped", {0xFF, 0x00, 0, 0, 1, 0x65, 0x11}, {0, 0, 0, 2, 0x65, 0x11}},
    {"the last unit keeps its trailing zeros", {0, 0, 1, 0x65, 0x11, 0, 0}, {0, 0, 0, 4, 0x65, 0x11, 0, 0}},
    {"one zero before a start code is the start code's, more are the unit's",
     {0, 0, 1, 0x65, 0x11, 0, 0, 0, 0, 1, 0x41, 0x22},
     {0, 0, 0, 3, 0x65, 0x11, 0, 0, 0, 0, 2, 0x41, 0x22}},
    {"a start code with nothing after it is part of the unit", {0, 0, 1, 0x65, 0, 0, 1},
     {0, 0, 0, 4, 0x65, 0, 0, 1}},
    {"two start codes in a row give an empty unit", {0, 0, 1, 0, 0, 1, 0x65}, {0, 0, 0, 0, 0, 0, 0, 1, 0x65}},
    {"a start code and one byte", {0, 0, 1, 0xAB}, {0, 0, 0, 1, 0xAB}},
    {"emulation prevention and other near start codes stay",
     {0, 0, 1, 0x65, 0, 0, 3, 1, 0, 0, 2, 0, 1, 1},
     {0, 0, 0, 11, 0x65, 0, 0, 3, 1, 0, 0, 2, 0, 1, 1}},
    {"no start code gives nothing", {0x65, 0x11, 0x22, 0x33, 0x44}, {}},
    {"a start code at the very end gives nothing", {0x65, 0, 0, 1}, {}},
    {"a start code alone gives nothing", {0, 0, 1}, {}},
    {"zeros only give nothing", {0, 0, 0, 0, 0, 0}, {}},
    {"nothing gives nothing", {}, {}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LengthPrefixedNalTest : public testing::TestWithParam<Case> {};

TEST_P(LengthPrefixedNalTest, WritesEachUnitAfterItsLength) {
  const Case& c = GetParam();
  EXPECT_EQ(Convert(c.annexB), std::optional<Bytes>(c.expected));
}

// Test names are built from the index, as the case names hold spaces and punctuation that gtest
// does not accept in names.
INSTANTIATE_TEST_SUITE_P(Cases, LengthPrefixedNalTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return "Case" + std::to_string(param.index); });

TEST(LengthPrefixedNal, RefusesAnOutputTooSmall) {
  const Bytes annexB = {0, 0, 1, 0x65, 0x11, 0x22};
  Bytes out(6);  // the converted unit needs 7
  EXPECT_EQ(ToLengthPrefixedNal(annexB, out), std::nullopt);
  Bytes exact(7);
  EXPECT_EQ(ToLengthPrefixedNal(annexB, exact), std::optional<size_t>(7));
}

// The rules above, a byte at a time, the way they read.
Bytes Reference(const Bytes& in) {
  const size_t n = in.size();
  // Looks for the first 0,0,1 at or after from that still has a byte after it (q + 4 <= n), so a
  // start code that ends the input does not count; gives n when there is none.
  const auto startCode = [&](size_t from) {
    size_t at = n;
    for (size_t q = from; q + 4 <= n; ++q) {
      if (in[q] == 0 && in[q + 1] == 0 && in[q + 2] == 1) {
        at = q;
        break;
      }
    }
    // One zero just before the code joins it as a four-byte start code, if that zero lies past
    // from. In the case {0,0,1,0x65,0x11,0,0,0,0,1,…}, startCode(3) finds q = 7 and returns 6, so
    // the unit is 0x65,0x11,0 with length 3.
    if (from < at && at < n && in[at - 1] == 0) --at;
    return at;
  };
  Bytes out;
  size_t start = startCode(0);
  while (start < n) {
    while (start < n && in[start] == 0) ++start;
    if (start == n) break;
    ++start;  // the byte that ends the zeros
    if (start == n) break;
    const size_t end = startCode(start);
    // A unit runs up to the next start code's first zero, so any zeros beyond the one taken into
    // that code stay at its end.
    const size_t length = end - start;
    // Most significant byte first: a length of 2 is written 0,0,0,2.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start), in.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return out;
}

TEST(LengthPrefixedNal, AgreesWithTheRulesOnRandomUnits) {
  // Mostly zeros and ones, so start codes of every length, runs of zeros
  // and near misses come up often, at every alignment.
  std::mt19937 random(20261213);
  const uint8_t alphabet[] = {0, 0, 0, 1, 1, 3, 0x41, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    // From 0 to 99 bytes, so empty and very short inputs come up as well.
    Bytes in(random() % 100);
    for (uint8_t& byte : in) byte = alphabet[random() % sizeof(alphabet)];
    ASSERT_EQ(Convert(in), std::optional<Bytes>(Reference(in))) << "round " << round;
  }
}

TEST(LengthPrefixedNal, KeepsABigUnitWhole) {
  // A picture's worth of coded bytes with no start code inside.
  Bytes in = {0, 0, 0, 1, 0x65};
  // Every byte has its top bit set, so no zero, and so no start code, appears inside the unit.
  for (int i = 0; i < 300000; ++i) in.push_back(static_cast<uint8_t>(0x80 | (i & 0x7F)));
  const std::optional<Bytes> out = Convert(in);
  ASSERT_TRUE(out);
  // The four-byte length takes the place of the four-byte start code, so the sizes match: 5 +
  // 300000 in, 4 + 300001 out.
  ASSERT_EQ(out->size(), in.size());
  EXPECT_EQ(Bytes(out->begin() + 4, out->end()), Bytes(in.begin() + 4, in.end()));
  EXPECT_EQ(Bytes(out->begin(), out->begin() + 4), (Bytes{0x00, 0x04, 0x93, 0xE1}));  // 300001
}

}  // namespace
}  // namespace quorvex::engine
