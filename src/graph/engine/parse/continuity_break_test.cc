#include "graph/engine/parse/continuity_break.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transport_fixture.h"

namespace quorvex::engine {
namespace {

using test_support::Joined;
using test_support::LaidOut;
using test_support::TransportWriter;
using Packets = std::vector<TransportWriter::Packet>;

constexpr uint16_t kVideo = TransportWriter::kVideoPid;
constexpr uint16_t kAudio = TransportWriter::kAudioPid;

// Two recordings of five video and audio PES packets each; every stream's
// counter starts at 0 in both, so it breaks at the join.
struct Join {
  TransportWriter first;
  TransportWriter second;
  Join() {
    first.Recording(5);
    second.Recording(5);
  }
  size_t at() const { return first.packets().size(); }
};

struct Case {
  const char* name;
  uint16_t pid;
  // Changes the joined packets; answers the packet to start the walk at.
  std::function<size_t(const Join&, Packets&)> make;
  ContinuityBreak expected;
};

void Erase(Packets& packets, size_t index, size_t count = 1) {
  packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(index),
                packets.begin() + static_cast<std::ptrdiff_t>(index + count));
}

// The indexes of the packets that start a PES packet of `pid`.
std::vector<size_t> StartsOf(const Packets& packets, uint16_t pid) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < packets.size(); ++i) {
    const TransportWriter::Packet& p = packets[i];
    if ((p[1] & 0x40) != 0 && ((p[1] & 0x1F) << 8 | p[2]) == pid) starts.push_back(i);
  }
  return starts;
}

const Case kCases[] = {
    {"a clean join, video", kVideo, [](const Join& j, Packets&) { return j.first.LastStartOf(kVideo); },
     ContinuityBreak::kJoin},
    {"a clean join, audio", kAudio, [](const Join& j, Packets&) { return j.first.LastStartOf(kAudio); },
     ContinuityBreak::kJoin},
    {"audio cut short at the join", kAudio,
     [](const Join& j, Packets& p) {
       Erase(p, j.at() - 1);  // the last audio packet of the first recording
       return j.first.LastStartOf(kAudio);
     },
     ContinuityBreak::kDamage},
    {"joined without a table", kVideo,
     [](const Join& j, Packets& p) {
       Erase(p, j.at());
       return j.first.LastStartOf(kVideo);
     },
     ContinuityBreak::kDamage},
    {"a packet lost inside a PES packet", kVideo,
     [](const Join& j, Packets& p) {
       const size_t start = j.first.LastStartOf(kVideo);
       Erase(p, start + 1);
       return start;
     },
     ContinuityBreak::kDamage},
    {"a repeated packet", kVideo,
     [](const Join& j, Packets& p) {
       const size_t start = j.first.LastStartOf(kVideo);
       p.insert(p.begin() + static_cast<std::ptrdiff_t>(start + 1), p[start]);
       return start;
     },
     ContinuityBreak::kDamage},
    {"a packet marked in error", kVideo,
     [](const Join& j, Packets& p) {
       const size_t start = j.first.LastStartOf(kVideo);
       p[start + 1][1] |= 0x80;
       return start;
     },
     ContinuityBreak::kDamage},
    {"whole PES packets lost within a recording", kVideo,
     [](const Join&, Packets& p) {
       // From the third video PES packet to the fourth: the break lies at a
       // PES start, but no table stands before it.
       TransportWriter one;
       one.Recording(5);
       p = one.packets();
       const std::vector<size_t> starts = StartsOf(p, kVideo);
       Erase(p, starts[2], starts[3] - starts[2]);
       return starts[1];
     },
     ContinuityBreak::kDamage},
    {"no break before the end", kVideo,
     [](const Join& j, Packets& p) {
       p.resize(j.at());
       return j.first.LastStartOf(kVideo);
     },
     ContinuityBreak::kDamage},
    {"the table's counter following on by chance", kVideo,
     [](const Join& j, Packets& p) {
       TransportWriter second(1);  // the first recording's one table had 0
       second.Recording(5);
       p = Joined(j.first, second);
       return j.first.LastStartOf(kVideo);
     },
     ContinuityBreak::kJoin},
    {"every other stream following on by chance", kVideo,
     [](const Join& j, Packets& p) {
       // Counters the first recording's table and audio would go on with.
       TransportWriter second(1);
       second.Table();
       TransportWriter audio(15);
       audio.Recording(5);
       p = j.first.packets();
       p.push_back(second.packets()[0]);
       p.insert(p.end(), audio.packets().begin() + 1, audio.packets().end());
       return j.first.LastStartOf(kVideo);
     },
     ContinuityBreak::kDamage},
    {"the last packet of a video PES packet lost before a table", kVideo,
     [](const Join&, Packets& p) {
       // A table before each video PES packet, as muxers write one before
       // each key frame: only the other streams tell this from a join.
       TransportWriter one;
       one.Recording(5, true);
       p = one.packets();
       const std::vector<size_t> starts = StartsOf(p, kVideo);
       Erase(p, starts[3] - 5);  // before the audio PES packet and the table
       return starts[2];
     },
     ContinuityBreak::kDamage},
    {"bytes that lose their sync", kVideo,
     [](const Join& j, Packets& p) {
       const size_t start = j.first.LastStartOf(kVideo);
       p[start + 2][0] = 0x00;
       return start;
     },
     ContinuityBreak::kDamage},
};

TEST(ContinuityBreakTest, TellsAJoinFromDamageInEveryPacketLayout) {
  const std::vector<uint8_t> timestampSync = {0x47, 0x47, 0x47, 0x47};
  const std::vector<uint8_t> timestampPlain = {0x00, 0x01, 0x02, 0x03};
  const std::vector<uint8_t> correction(16, 0x47);
  const std::vector<std::vector<uint8_t>> extras = {{}, timestampSync, timestampPlain, correction};
  for (const Case& c : kCases) {
    for (const std::vector<uint8_t>& extra : extras) {
      SCOPED_TRACE(std::string(c.name) + ", packets of " + std::to_string(188 + extra.size()));
      const Join join;
      Packets packets = Joined(join.first, join.second);
      const size_t start = c.make(join, packets);
      const std::vector<uint8_t> bytes = LaidOut(packets, extra);
      const size_t packetSize = 188 + extra.size();
      EXPECT_EQ(FindContinuityBreak(bytes, start * packetSize, c.pid, true), c.expected);
    }
  }
}

TEST(ContinuityBreakTest, BytesEndingBeforeTheAnswerNeedMoreUnlessTheFileEndsThere) {
  const Join join;
  const std::vector<uint8_t> bytes = LaidOut(Joined(join.first, join.second));
  const size_t from = join.first.LastStartOf(kVideo) * 188;
  const size_t second = join.at() * 188;
  const std::span<const uint8_t> all(bytes);
  EXPECT_EQ(FindContinuityBreak(all.first(second), from, kVideo, false), ContinuityBreak::kNotYet);
  EXPECT_EQ(FindContinuityBreak(all.first(second), from, kVideo, true), ContinuityBreak::kDamage);
  // The second recording's table, then its first video packet, which
  // breaks: cut inside that packet, the break is not known yet.
  EXPECT_EQ(FindContinuityBreak(all.first(second + 188 + 187), from, kVideo, false), ContinuityBreak::kNotYet);
  // With the break, the table has restarted: the audio, still to show,
  // could at most tie.
  EXPECT_EQ(FindContinuityBreak(all.first(second + 2 * 188), from, kVideo, false), ContinuityBreak::kJoin);
  EXPECT_EQ(FindContinuityBreak(all, from, kVideo, false), ContinuityBreak::kJoin);
  // What lies before the PES packet need not start at a packet.
  EXPECT_EQ(FindContinuityBreak(all.subspan(1000), from - 1000, kVideo, false), ContinuityBreak::kJoin);
  // Without the other streams' packets before it, the break has nothing to
  // tell it from a lost packet.
  EXPECT_EQ(FindContinuityBreak(all.subspan(from), 0, kVideo, false), ContinuityBreak::kNotYet);
  EXPECT_EQ(FindContinuityBreak(all.subspan(from), 0, kVideo, true), ContinuityBreak::kDamage);
}

TEST(ContinuityBreakTest, ALastPacketWithoutItsTrailerIsStillWalked) {
  TransportWriter one;
  one.Recording(3);
  const std::vector<uint8_t> trailer(16, 0x00);
  std::vector<uint8_t> bytes = one.Bytes(trailer);
  bytes.resize(bytes.size() - 10);
  const size_t from = one.LastStartOf(kVideo) * 204;
  EXPECT_EQ(FindContinuityBreak(bytes, from, kVideo, false), ContinuityBreak::kNotYet);
  EXPECT_EQ(FindContinuityBreak(bytes, from, kVideo, true), ContinuityBreak::kDamage);
}

TEST(ContinuityBreakTest, BytesThatAreNoPacketsAreDamage) {
  const std::vector<uint8_t> text(4000, 'x');
  EXPECT_EQ(FindContinuityBreak(text, 0, kVideo, false), ContinuityBreak::kDamage);
  EXPECT_EQ(FindContinuityBreak(text, 5000, kVideo, false), ContinuityBreak::kDamage);
  // Too few bytes to tell any layout: more are needed, unless there are none.
  EXPECT_EQ(FindContinuityBreak(std::span(text).first(300), 0, kVideo, false), ContinuityBreak::kNotYet);
  EXPECT_EQ(FindContinuityBreak(std::span(text).first(300), 0, kVideo, true), ContinuityBreak::kDamage);
  EXPECT_EQ(FindContinuityBreak({}, 0, kVideo, false), ContinuityBreak::kNotYet);
}

}  // namespace
}  // namespace quorvex::engine
