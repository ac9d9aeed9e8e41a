#include "graph/engine/parse/transport_packets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transport_fixture.h"

namespace quorvex::engine {
namespace {

using test_support::TransportWriter;

std::vector<uint8_t> Recording(std::span<const uint8_t> extra = {}) {
  TransportWriter writer;
  writer.Recording(6);
  return writer.Bytes(extra);
}

// Headers holding the sync byte's value at each place, and at all four.
const std::array<uint8_t, 4> kSyncInHeaders[] = {
    {0x47, 0x00, 0x00, 0x00}, {0x00, 0x47, 0x00, 0x00}, {0x00, 0x00, 0x47, 0x00},
    {0x00, 0x00, 0x00, 0x47}, {0x47, 0x47, 0x47, 0x47}, {0x12, 0x34, 0x56, 0x78},
};

TEST(TransportPacketsTest, TimestampedPacketsAreReadFromTheirSyncByteWhateverTheirHeadersHold) {
  for (const auto& header : kSyncInHeaders) {
    SCOPED_TRACE(testing::PrintToString(header));
    const std::vector<uint8_t> bytes = Recording(header);
    EXPECT_EQ(FindTsPacketLayout(bytes), (TsPacketLayout{192, 4}));
    EXPECT_EQ(TsReadStart(bytes), 4u);
  }
}

TEST(TransportPacketsTest, OtherFilesAreReadFromTheirFirstByte) {
  const std::vector<uint8_t> trailer(16, 0x47);
  const std::vector<uint8_t> plain = Recording();
  const std::vector<uint8_t> corrected = Recording(trailer);
  std::vector<uint8_t> notTransport(4000, 0x47);
  notTransport[4] = 0;  // a run of the sync byte's value is no 192-byte packet stream
  const std::vector<uint8_t> text(4000, 'x');
  struct Case {
    const char* name;
    std::span<const uint8_t> bytes;
    std::optional<TsPacketLayout> layout;
  };
  const std::vector<uint8_t> timestamped = Recording(kSyncInHeaders[0]);
  const Case cases[] = {
      {"188-byte packets", plain, TsPacketLayout{188, 0}},
      {"204-byte packets with the sync value in their trailers", corrected, TsPacketLayout{204, 0}},
      {"three packets", std::span(plain).first(3 * 188), TsPacketLayout{188, 0}},
      {"one packet is no run", std::span(timestamped).first(192), std::nullopt},
      {"the sync value everywhere but where a 192-byte packet has it", notTransport, TsPacketLayout{188, 0}},
      {"text", text, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindTsPacketLayout(c.bytes), c.layout);
    EXPECT_EQ(TsReadStart(c.bytes), 0u);
  }
}

TEST(TransportPacketsTest, ReadsTheFieldsThatPlaceAPacket) {
  TransportWriter writer(9);
  writer.Pes(0x1234, 100, true);  // one packet, stuffed
  writer.Pes(0x1234, 300, true);  // a full packet, then a stuffed one
  TsPacket packet;
  ASSERT_TRUE(ReadTsPacket(writer.packets()[0], &packet));
  EXPECT_TRUE(packet.unitStart);
  EXPECT_FALSE(packet.transportError);
  EXPECT_EQ(packet.pid, 0x1234);
  EXPECT_EQ(packet.continuity, 9);
  EXPECT_TRUE(packet.hasPayload);
  EXPECT_FALSE(packet.discontinuity);
  EXPECT_EQ(packet.payload.size(), 106u);
  ASSERT_TRUE(ReadTsPacket(writer.packets()[1], &packet));
  EXPECT_EQ(packet.payload.size(), 184u);
  EXPECT_EQ(packet.continuity, 10);
  ASSERT_TRUE(ReadTsPacket(writer.packets()[2], &packet));
  EXPECT_FALSE(packet.unitStart);
  EXPECT_EQ(packet.payload.size(), 306u - 184u);

  TransportWriter::Packet marked = writer.packets()[0];
  marked[1] |= 0x80;  // transport error
  marked[3] = 0x25;   // adaptation only, counter 5
  marked[4] = 183;    // filling the packet
  marked[5] = 0x80;   // discontinuity
  ASSERT_TRUE(ReadTsPacket(marked, &packet));
  EXPECT_TRUE(packet.transportError);
  EXPECT_FALSE(packet.hasPayload);
  EXPECT_TRUE(packet.discontinuity);
  EXPECT_EQ(packet.continuity, 5);
  EXPECT_TRUE(packet.payload.empty());
  // An adaptation field that claims more than the packet holds leaves no payload.
  marked[3] = 0x35;
  marked[4] = 0xFF;
  ASSERT_TRUE(ReadTsPacket(marked, &packet));
  EXPECT_TRUE(packet.hasPayload);
  EXPECT_TRUE(packet.payload.empty());
}

TEST(TransportPacketsTest, RefusesWhatIsNoPacket) {
  TransportWriter writer;
  writer.Table();
  TsPacket packet;
  TransportWriter::Packet bytes = writer.packets()[0];
  // Exactly one byte short, so a read past it trips the sanitizer.
  const std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(ReadTsPacket(shorter, &packet));
  TransportWriter::Packet reserved = bytes;
  reserved[3] &= 0x0F;
  EXPECT_FALSE(ReadTsPacket(reserved, &packet));
  bytes[0] = 0x48;
  EXPECT_FALSE(ReadTsPacket(bytes, &packet));
}

}  // namespace
}  // namespace quorvex::engine
