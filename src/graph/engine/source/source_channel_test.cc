/*
 * Tests that OpenSourceChannel starts the channel at the first sync byte only for 192-byte
 * timestamped packets, and that libav then reads exactly the file's bytes from that start. It also
 * tests that a file unreadable near its head is opened from byte 0 anyway, so the fault surfaces
 * on libav's own read. Each case puts contents in an in-memory file and reads them back through
 * the channel's AVIO context.
 */
#include "graph/engine/source/source_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/in_memory_media_files.h"
#include "platform/testing/manual_interrupts.h"
#include "transport_fixture.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace quorvex::engine {
namespace {

using test_support::TransportWriter;

std::string Recording(std::span<const uint8_t> extra) {
  TransportWriter writer;
  writer.Recording(4);
  const std::vector<uint8_t> bytes = writer.Bytes(extra);
  return std::string(bytes.begin(), bytes.end());
}

TEST(SourceChannelTest, TimestampedPacketsAreShownFromTheirFirstSyncByte) {
  // Headers made entirely of the sync byte's value: a start of 4, not 0, shows the channel skips
  // them rather than stopping at the first 0x47.
  const std::array<uint8_t, 4> syncInHeader = {0x47, 0x47, 0x47, 0x47};
  // Trailer bytes equal to the sync value must not pass for a timestamped layout, so this case
  // expects start 0.
  const std::vector<uint8_t> trailer(16, 0x47);
  struct Case {
    const char* name;
    std::string contents;
    int64_t start;
  };
  const Case cases[] = {
      {"192-byte packets", Recording(syncInHeader), 4},
      {"188-byte packets", Recording({}), 0},
      {"204-byte packets", Recording(trailer), 0},
      {"one 192-byte packet", Recording(syncInHeader).substr(0, 192), 0},
      {"something else", "RIFF and a great deal more", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryMediaFiles files;
    files.AddFile("/source", c.contents);
    std::unique_ptr<MediaFile> file;
    ASSERT_TRUE(files.OpenForReading("/source", &file).ok());
    ManualInterrupts interrupts;
    const std::unique_ptr<FileChannel> channel = OpenSourceChannel(*file, interrupts);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->start(), c.start);
    std::string shown(c.contents.size(), '\0');
    // A failed avio_read returns a negative error. Clamping it to 0 leaves an empty string, so the
    // comparison below reports a mismatch instead of resizing by a negative count.
    shown.resize(static_cast<size_t>(std::max(
        avio_read(channel->io(), reinterpret_cast<unsigned char*>(shown.data()), static_cast<int>(shown.size())), 0)));
    EXPECT_EQ(shown, c.contents.substr(static_cast<size_t>(c.start)));
  }
}

TEST(SourceChannelTest, AnUnreadableStartIsLeftForLibavToMeet) {
  InMemoryMediaFiles files;
  files.AddFile("/source", Recording(std::array<uint8_t, 4>{}));
  // The read fails at byte 10, inside the head that OpenSourceChannel inspects, so it sees too few
  // bytes and must keep start 0.
  files.FailReadingAt("/source", 10);
  std::unique_ptr<MediaFile> file;
  ASSERT_TRUE(files.OpenForReading("/source", &file).ok());
  ManualInterrupts interrupts;
  const std::unique_ptr<FileChannel> channel = OpenSourceChannel(*file, interrupts);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->start(), 0);
  unsigned char byte[64];
  // The short read and failed() show the error reaches libav's read, not the opening.
  EXPECT_LT(avio_read(channel->io(), byte, static_cast<int>(sizeof byte)), static_cast<int>(sizeof byte));
  EXPECT_TRUE(channel->failed());
}

}  // namespace
}  // namespace quorvex::engine
