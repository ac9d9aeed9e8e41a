#include "graph/engine/source/transport_joins.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/in_memory_media_files.h"
#include "transport_fixture.h"

namespace quorvex::engine {
namespace {

using test_support::Joined;
using test_support::LaidOut;
using test_support::TransportWriter;

constexpr uint16_t kVideo = TransportWriter::kVideoPid;
const std::array<uint8_t, 4> kHeader = {0x47, 0x00, 0x47, 0x00};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two Blu-ray recordings joined; the first ends in a video PES packet far
// longer than the first read.
struct JoinedFiles {
  TransportWriter first;
  TransportWriter second;
  InMemoryMediaFiles files;
  int64_t lastVideo = 0;
  JoinedFiles() {
    first.Recording(3);
    first.Pes(kVideo, 900 << 10, false);
    second.Recording(3);
    lastVideo = static_cast<int64_t>(first.LastStartOf(kVideo) * 192);
    std::vector<TransportWriter::Packet> packets = Joined(first, second);
    files.AddFile("/joined.m2ts", Text(LaidOut(packets, kHeader)));
    // The same, with a packet of the long PES packet lost.
    packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(first.packets().size() - 100));
    files.AddFile("/damaged.m2ts", Text(LaidOut(packets, kHeader)));
  }
};

TEST(TransportJoinsTest, ReadsOnToTheBreakToTellAJoinFromDamage) {
  JoinedFiles f;
  TransportJoins joined(f.files, "/joined.m2ts");
  EXPECT_TRUE(joined.JoinFollows(f.lastVideo, kVideo));
  TransportJoins damaged(f.files, "/damaged.m2ts");
  EXPECT_FALSE(damaged.JoinFollows(f.lastVideo, kVideo));
  // No break before the end, or nothing to read there: damage as marked.
  EXPECT_FALSE(joined.JoinFollows(static_cast<int64_t>(f.first.packets().size() * 192), kVideo));
  EXPECT_FALSE(joined.JoinFollows(-1, kVideo));
  EXPECT_FALSE(joined.JoinFollows(int64_t{1} << 40, kVideo));
  TransportJoins missing(f.files, "/missing.m2ts");
  EXPECT_FALSE(missing.JoinFollows(f.lastVideo, kVideo));
}

TEST(TransportJoinsTest, ABadlyDamagedRecordingStopsBeingRead) {
  JoinedFiles f;
  TransportJoins joins(f.files, "/joined.m2ts");
  for (int i = 0; i < TransportJoins::kMaxDamageFound; ++i) EXPECT_FALSE(joins.JoinFollows(1, kVideo));
  f.files.FailOpening("/joined.m2ts");  // the handle already open serves on
  EXPECT_FALSE(joins.JoinFollows(f.lastVideo, kVideo));
  TransportJoins fresh(f.files, "/joined.m2ts");
  EXPECT_FALSE(fresh.JoinFollows(f.lastVideo, kVideo));
}

}  // namespace
}  // namespace quorvex::engine
