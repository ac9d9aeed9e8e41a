/*
 * Tests the transport packet helpers on byte streams built by a fixture writer or by hand. Layout
 * detection and read start are checked on timestamped recordings whose headers hold the sync
 * value, and on plain, error-corrected, short, non-transport and empty input. Cut-file detection
 * runs on tails built by Packets, with whole, cut, offset and padded endings. Field reading runs
 * on writer packets and on copies with hand-set header bits.
 */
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
    // Whatever the header holds, {192, 4} still wins: it is tried first, and Fits looks only at
    // bytes 4, 196, 388 and so on, so sync values inside the headers never count against it.
    EXPECT_EQ(FindTsPacketLayout(bytes), (TsPacketLayout{192, 4}));
    EXPECT_EQ(TsReadStart(bytes), 4u);
  }
}

TEST(TransportPacketsTest, OtherFilesAreReadFromTheirFirstByte) {
  const std::vector<uint8_t> trailer(16, 0x47);
  const std::vector<uint8_t> plain = Recording();
  const std::vector<uint8_t> corrected = Recording(trailer);
  std::vector<uint8_t> notTransport(4000, 0x47);
  // The 192 layout checks byte 4 first and fails there; the 188 layout checks bytes 0, 188 and so
  // on, all of them 0x47, so it fits.
  notTransport[4] = 0;  // a run of the sync byte's value is no 192-byte packet stream
  const std::vector<uint8_t> text(4000, 'x');
  struct Case {
    const char* name;
    std::span<const uint8_t> bytes;
    std::optional<TsPacketLayout> layout;
  };
  const std::vector<uint8_t> timestamped = Recording(kSyncInHeaders[0]);
  // For three packets Fits checks min(8, 564 / 188) = 3 packets, which is at least two. For a
  // single 192-byte packet every layout gives fewer than two (192 / 188 = 1, 192 / 204 = 0), so
  // none fits.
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
    // TsReadStart is nonzero only for a 192-byte layout, so every case here reads from byte 0.
    EXPECT_EQ(TsReadStart(c.bytes), 0u);
  }
}

// `count` packets of a layout, filler but for their sync bytes, and the
// first `partial` bytes of one more.
std::vector<uint8_t> Packets(TsPacketLayout layout, size_t count, size_t partial = 0) {
  // One packet more than needed, so that the cut packet also gets its sync byte before resize
  // trims it to `partial` bytes.
  std::vector<uint8_t> bytes((count + 1) * layout.size, 0x11);
  for (size_t i = 0; i <= count; ++i) bytes[i * layout.size + layout.syncOffset] = kTsSyncByte;
  bytes.resize(count * layout.size + partial);
  return bytes;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TransportPacketsTest, TellsWhereTheLastPacketOfACutFileBegins) {
  constexpr TsPacketLayout kPlain{188, 0};
  constexpr TsPacketLayout kTimestamped{192, 4};
  constexpr TsPacketLayout kCorrected{204, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    std::optional<size_t> packetStart;
  };
  // With Packets(kTimestamped, 20, 67) the tail is 3907 bytes. The first sync is at 4, span 3903,
  // and 3903 % 192 = 63, so the cut packet's sync is at 3844, and 3844 - 4 = 3840 = 20 * 192. With
  // 3 bytes of the next, the rest is 191, which is at least 188, so the end is clean. Thirty-seven
  // leading 0x47 bytes match no stride, so the scan settles at byte 37. Zero padding breaks the
  // stride, and 614 / 188 = 3 packets is fewer than kLayoutRun.
  const Case cases[] = {
      {"188-byte packets, whole", Packets(kPlain, 20), std::nullopt},
      {"188-byte packets, cut inside one", Packets(kPlain, 20, 100), 20 * 188},
      {"188-byte packets, one byte of the next", Packets(kPlain, 20, 1), 20 * 188},
      {"192-byte packets, whole", Packets(kTimestamped, 20), std::nullopt},
      // head -c 1000003 of a Blu-ray stream: the header and 63 bytes.
      {"192-byte packets, cut inside one", Packets(kTimestamped, 20, 67), 20 * 192},
      {"192-byte packets, cut right after the sync byte", Packets(kTimestamped, 20, 5), 20 * 192},
      {"192-byte packets, only a header of the next", Packets(kTimestamped, 20, 4), std::nullopt},
      {"192-byte packets, part of a header of the next", Packets(kTimestamped, 20, 3), std::nullopt},
      {"204-byte packets, cut inside one", Packets(kCorrected, 20, 100), 20 * 204},
      {"204-byte packets, cut in the error correction", Packets(kCorrected, 20, 190), std::nullopt},
      {"the tail begins inside a packet", Joined(std::vector<uint8_t>(37, 0x47), Packets(kPlain, 20, 50)),
       37 + 20 * 188},
      {"padding after the last packet", Joined(Packets(kPlain, 20), std::vector<uint8_t>(500, 0)), std::nullopt},
      {"too few packets to tell", Packets(kPlain, 3, 50), std::nullopt},
      {"no packets at all", std::vector<uint8_t>(3000, 'x'), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IncompleteTsPacketAtEnd(c.tail), c.packetStart);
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
  // The writer's constructor value shows up as the first packet's counter, and the next packet's
  // counter is one more.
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
  // (0x25 >> 4) & 3 = 2, so the packet has an adaptation field but no payload flag.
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
  // 0x35 gives adaptation 3, so hasPayload is set, but a length of 255 puts the payload start at
  // 260, past 188, so the payload stays empty.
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
  // Clearing bits 4 and 5 leaves adaptation value 0, which ReadTsPacket refuses.
  reserved[3] &= 0x0F;
  EXPECT_FALSE(ReadTsPacket(reserved, &packet));
  // Any first byte other than 0x47 fails the sync check.
  bytes[0] = 0x48;
  EXPECT_FALSE(ReadTsPacket(bytes, &packet));
}

}  // namespace
}  // namespace quorvex::engine
