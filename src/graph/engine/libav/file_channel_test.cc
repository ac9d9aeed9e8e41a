#include "graph/engine/libav/file_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/testing/in_memory_media_files.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace quorvex::engine {
namespace {

std::string ReadThrough(AVIOContext* io, int count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  const int got = avio_read(io, reinterpret_cast<unsigned char*>(bytes.data()), count);
  bytes.resize(static_cast<size_t>(std::max(got, 0)));
  return bytes;
}

// libav sees the file from `start` on, in every way it can look at it, and
// every offset it tells maps back to the file's own.
TEST(FileChannelTest, ShowsTheFileFromItsStartOnWithTheFilesOwnOffsetsForProgressAndReports) {
  InMemoryMediaFiles files;
  files.AddFile("/source", "0123456789abcdef");
  for (const int64_t start : {int64_t{0}, int64_t{4}}) {
    SCOPED_TRACE(start);
    std::unique_ptr<MediaFile> file;
    ASSERT_TRUE(files.OpenForReading("/source", &file).ok());
    ASSERT_TRUE(file->Seek(start).ok());
    const std::unique_ptr<FileChannel> channel = FileChannel::ForReading(*file, nullptr, start);
    ASSERT_NE(channel, nullptr);
    AVIOContext* io = channel->io();
    EXPECT_EQ(channel->size(), 16);
    EXPECT_EQ(channel->start(), start);
    EXPECT_EQ(avio_size(io), 16 - start);
    EXPECT_EQ(ReadThrough(io, 3), std::string("0123456789abcdef").substr(static_cast<size_t>(start), 3));
    EXPECT_EQ(channel->position(), 16);  // the whole file went into libav's buffer
    EXPECT_EQ(channel->FileOffset(avio_tell(io)), start + 3);
    EXPECT_EQ(channel->FileOffset(-1), -1);

    // The callbacks themselves, as libav calls them once its buffer holds
    // no more of what it wants.
    uint8_t two[2] = {};
    ASSERT_EQ(io->seek(io->opaque, 2, SEEK_SET), 2);
    EXPECT_EQ(channel->position(), start + 2);
    ASSERT_EQ(io->read_packet(io->opaque, two, 2), 2);
    EXPECT_EQ(std::string(two, two + 2), std::string("0123456789abcdef").substr(static_cast<size_t>(start) + 2, 2));
    ASSERT_EQ(io->seek(io->opaque, 1, SEEK_CUR), 5);
    EXPECT_EQ(channel->position(), start + 5);
    ASSERT_EQ(io->seek(io->opaque, -2, SEEK_END), 14 - start);
    ASSERT_EQ(io->read_packet(io->opaque, two, 2), 2);
    EXPECT_EQ(std::string(two, two + 2), "ef");
    EXPECT_EQ(channel->position(), 16);
    // Nothing before libav's first byte can be reached.
    EXPECT_LT(io->seek(io->opaque, -1, SEEK_SET), 0);
    EXPECT_EQ(channel->position(), 16);
    EXPECT_FALSE(channel->failed());
  }
}

}  // namespace
}  // namespace quorvex::engine
