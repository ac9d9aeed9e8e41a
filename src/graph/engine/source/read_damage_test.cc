#include "graph/engine/source/read_damage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::engine {
namespace {

std::string Filler(size_t count) { return std::string(count, '\x11'); }

// `count` transport packets of `size` bytes, each starting with the sync byte.
std::string TransportPackets(size_t count, size_t size, size_t syncAt = 0) {
  std::string packets;
  for (size_t i = 0; i < count; ++i) {
    std::string packet = Filler(size);
    packet[syncAt] = 0x47;
    packets += packet;
  }
  return packets;
}

TEST(FindResyncPointTest, FindsWhereEachLayoutsReaderCouldStartAgain) {
  const size_t npos = std::string_view::npos;
  struct Case {
    const char* name;
    std::string bytes;
    SourceLayout layout;
    size_t expected;
  };
  const Case cases[] = {
      {"Matroska cluster", Filler(100) + "\x1F\x43\xB6\x75" + Filler(10), SourceLayout::kMatroska, 100},
      {"Matroska without cluster", Filler(100) + "\x1F\x43\xB6" + Filler(10), SourceLayout::kMatroska, npos},
      {"transport packets", Filler(33) + TransportPackets(5, 188), SourceLayout::kTransportStream, 33},
      // Blu-ray packets: a 4-byte time code before each sync byte.
      {"Blu-ray packets", Filler(7) + TransportPackets(5, 192, 4), SourceLayout::kTransportStream, 11},
      {"a lone sync byte", Filler(50) + "\x47" + Filler(1000), SourceLayout::kTransportStream, npos},
      {"too few packets", TransportPackets(4, 188) + Filler(10), SourceLayout::kTransportStream, npos},
      {"program stream pack", Filler(9) + std::string("\x00\x00\x01\xBA", 4) + Filler(9), SourceLayout::kProgramStream,
       9},
      {"other formats have no marks", Filler(9) + "\x1F\x43\xB6\x75", SourceLayout::kOther, npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindResyncPoint(c.bytes, c.layout), c.expected);
  }
}

TEST(DamageNotesTest, TellsEachStretchOnceInByteOrderWhenTheReadingIsPastIt) {
  constexpr int64_t kMiB = 1 << 20;
  DamageNotes notes(200 * kMiB);
  // A video packet begun before the damage comes after the audio packet
  // that lies in it, and both after the skip the demuxer noticed.
  notes.Note(5 * kMiB, 0, "skipped (invalid data)");
  notes.Note(5 * kMiB + 500, 3000, "kept as it is (a packet of stream 2)");
  notes.Note(5 * kMiB - 300'000, 600'000, "kept as it is (a packet of stream 1)");
  // Another stretch, close by but apart.
  notes.Note(6 * kMiB, 3000, "kept as it is (a packet of stream 2)");
  notes.Note(40 * kMiB, 3000, "kept as it is (a packet of stream 1)");
  EXPECT_TRUE(notes.Due(5 * kMiB + 1000).empty());  // the reading is still close by
  const std::vector<std::string> first = notes.Due(30 * kMiB);
  EXPECT_EQ(first,
            (std::vector<std::string>{
                "damaged data at byte " + std::to_string(5 * kMiB - 300'000) + " kept as it is (a packet of stream 1)",
                "damaged data at byte " + std::to_string(6 * kMiB) + " kept as it is (a packet of stream 2)"}));
  // A note arriving late for a stretch already told stays untold.
  notes.Note(5 * kMiB + 900, 100, "kept as it is (a packet of stream 3)");
  EXPECT_EQ(notes.Rest(), std::vector<std::string>{"damaged data at byte " + std::to_string(40 * kMiB) +
                                                   " kept as it is (a packet of stream 1)"});
  EXPECT_TRUE(notes.Rest().empty());
}

TEST(DamageNotesTest, TheFilesEndIsNoDamage) {
  DamageNotes notes(1000);
  // Packets the demuxer completes at the end have no position but the end.
  notes.Note(1000, 10, "kept as it is (a packet of stream 2)");
  notes.Note(-1, 10, "kept as it is (a packet of stream 2)");
  notes.Note(1000, 10, "kept as it is (a packet of stream 3)");
  EXPECT_TRUE(notes.Rest().empty());
  notes.Note(999, 10, "kept as it is (a packet of stream 1)");
  EXPECT_EQ(notes.Rest(), std::vector<std::string>{"damaged data at byte 999 kept as it is (a packet of stream 1)"});
}

}  // namespace
}  // namespace quorvex::engine
