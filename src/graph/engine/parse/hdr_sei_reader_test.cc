/*
 * Builds SEI units by hand, with emulation prevention added as an encoder would, and checks
 * ReadHdrSei on them. The streams are HEVC between start codes and H.264 after four-byte lengths.
 * Damaged, foreign or truncated units must be skipped and a value found earlier kept.
 * NalLengthSize is checked on several configuration records.
 */
#include "graph/engine/parse/hdr_sei_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// A mastering display message as x265 writes it for
// G(13250,34500) B(7500,3000) R(34000,16000) WP(15635,16450) L(10000000,1).
Bytes MasteringDisplayMessage() {
  // Payload type 137 and size 24, then the 24 payload bytes.
  return {137,  24,   0x33, 0xC2, 0x86, 0xC4, 0x1D, 0x4C, 0x0B, 0xB8, 0x84, 0xD0, 0x3E,
          0x80, 0x3D, 0x13, 0x40, 0x42, 0x00, 0x98, 0x96, 0x80, 0x00, 0x00, 0x00, 0x01};
}

Bytes LightLevelMessage() { return {144, 4, 0x03, 0xE8, 0x01, 0x90}; }  // 1000, 400

// The message bytes with emulation prevention, as a coder would store them.
Bytes Escaped(const Bytes& rbsp) {
  Bytes out;
  int zeros = 0;
  for (uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

Bytes HevcSeiUnit(const Bytes& messages) {
  Bytes rbsp = messages;
  rbsp.push_back(0x80);
  Bytes unit{0x4E, 0x01};  // prefix SEI, layer 0, temporal id 1
  Append(unit, Escaped(rbsp));
  return unit;
}

void ExpectX265Values(const HdrSei& found) {
  ASSERT_TRUE(found.masteringDisplay.has_value());
  const MasteringDisplaySei& display = *found.masteringDisplay;
  EXPECT_EQ(display.primaries[0][0], 13250);
  EXPECT_EQ(display.primaries[0][1], 34500);
  EXPECT_EQ(display.primaries[1][0], 7500);
  EXPECT_EQ(display.primaries[1][1], 3000);
  EXPECT_EQ(display.primaries[2][0], 34000);
  EXPECT_EQ(display.primaries[2][1], 16000);
  EXPECT_EQ(display.whitePoint[0], 15635);
  EXPECT_EQ(display.whitePoint[1], 16450);
  EXPECT_EQ(display.maxLuminance, 10000000u);
  EXPECT_EQ(display.minLuminance, 1u);
  ASSERT_TRUE(found.contentLightLevel.has_value());
  EXPECT_EQ(found.contentLightLevel->maxContentLight, 1000);
  EXPECT_EQ(found.contentLightLevel->maxFrameAverageLight, 400);
}

TEST(HdrSeiReaderTest, ReadsHevcMessagesBetweenStartCodes) {
  Bytes messages = MasteringDisplayMessage();
  Append(messages, LightLevelMessage());
  Bytes stream{0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01};  // a VPS start
  Append(stream, {0, 0, 1});
  Append(stream, HevcSeiUnit(messages));
  Append(stream, {0, 0, 1, 0x26, 0x01, 0xAF});  // an IDR slice
  HdrSei found;
  // A length size of 0 selects start-code framing.
  ReadHdrSei(stream, NalSyntax::kHevc, 0, found);
  ExpectX265Values(found);
  EXPECT_TRUE(found.complete());
}

TEST(HdrSeiReaderTest, ReadsH264MessagesAfterLengthPrefixes) {
  Bytes first = {0x06};  // SEI
  Bytes rbsp = MasteringDisplayMessage();
  rbsp.push_back(0x80);
  Append(first, Escaped(rbsp));
  Bytes second = {0x06};
  rbsp = LightLevelMessage();
  rbsp.push_back(0x80);
  Append(second, Escaped(rbsp));
  Bytes packet;
  for (const Bytes* unit : {&first, &second}) {
    // Four-byte length with only its low byte set, enough for units under 256 bytes.
    Append(packet, {0, 0, 0, static_cast<uint8_t>(unit->size())});
    Append(packet, *unit);
  }
  HdrSei found;
  ReadHdrSei(packet, NalSyntax::kH264, 4, found);
  ExpectX265Values(found);
}

TEST(HdrSeiReaderTest, PassesOverDamagedAndForeignUnits) {
  Bytes messages = MasteringDisplayMessage();
  // A size of 40 exceeds the 24 payload bytes plus stop byte, so the whole unit gives nothing.
  messages[1] = 40;  // claims more than the unit holds
  Bytes stream{0, 0, 1};
  Append(stream, HevcSeiUnit(messages));
  // An SEI of the other codec's type and a truncated light level message.
  Append(stream, {0, 0, 1, 0x06, 144, 4, 0x03, 0xE8, 0x80});
  Append(stream, {0, 0, 1, 0x4E, 0x01, 144, 4, 0x03});
  // A first message is kept: a later, different one does not replace it.
  HdrSei found;
  // Preset so that the later valid light-level unit must not overwrite it.
  found.contentLightLevel = ContentLightLevelSei{1, 2};
  Bytes good{0, 0, 1};
  Append(good, HevcSeiUnit(LightLevelMessage()));
  Append(stream, good);
  ReadHdrSei(stream, NalSyntax::kHevc, 0, found);
  EXPECT_FALSE(found.masteringDisplay.has_value());
  ASSERT_TRUE(found.contentLightLevel.has_value());
  EXPECT_EQ(found.contentLightLevel->maxContentLight, 1);

  // Lengths past the end, and length sizes no record gives.
  HdrSei none;
  ReadHdrSei(Bytes{0, 0, 0, 200, 0x06, 137}, NalSyntax::kH264, 4, none);
  // A length size of 7 is above 4, so nothing is read.
  ReadHdrSei(stream, NalSyntax::kHevc, 7, none);
  EXPECT_FALSE(none.masteringDisplay.has_value());
  EXPECT_FALSE(none.contentLightLevel.has_value());
}

TEST(HdrSeiReaderTest, TellsTheUnitLengthSizeFromTheConfigurationRecord) {
  struct Case {
    NalSyntax syntax;
    Bytes extradata;
    int lengthSize;
  };
  Bytes hvcc(23, 0);
  hvcc[0] = 1;
  hvcc[21] = 0xFF;  // four-byte lengths
  const Case cases[] = {
      {NalSyntax::kH264, {}, 0},
      {NalSyntax::kH264, {0, 0, 0, 1, 0x67, 0x64, 0x00}, 0},
      {NalSyntax::kH264, {1, 0x64, 0, 0x1F, 0xFD, 0xE1, 0}, 2},
      {NalSyntax::kH264, {1, 0x64, 0}, 0},
      {NalSyntax::kHevc, hvcc, 4},
      {NalSyntax::kHevc, {1, 2, 3}, 0},
  };
  // Malformed or too-short records are expected to give 0.
  for (const Case& c : cases) EXPECT_EQ(NalLengthSize(c.syntax, c.extradata), c.lengthSize);
}

}  // namespace
}  // namespace quorvex::engine
