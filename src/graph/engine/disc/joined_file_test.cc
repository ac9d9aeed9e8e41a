/*
 * Checks that a joined file reads its stretches in the stretches' order, whatever chunk size is
 * used, that it seeks into the middle of them, and that Open names the file that is missing or too
 * short.
 */
#include "graph/engine/disc/joined_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/in_memory_media_files.h"

namespace quorvex::engine {
namespace {

// Reads until a read returns nothing. A chunk smaller than a stretch shows that reads stop at
// stretch boundaries and carry on across them.
std::string ReadAll(MediaFile& file, size_t chunk) {
  std::string all;
  std::vector<uint8_t> buffer(chunk);
  for (;;) {
    size_t count = 0;
    EXPECT_TRUE(file.Read(buffer.data(), buffer.size(), &count).ok());
    if (count == 0) return all;
    all.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
}

TEST(JoinedFileTest, ReadsItsStretchesInOrderAndSeeksAcrossThem) {
  InMemoryMediaFiles files;
  files.AddFile("/a", "0123456789");
  files.AddFile("/b", "abcdefghij");
  std::unique_ptr<MediaFile> joined;
  // b's middle, a's start, a's end: the order is the stretches', not the files'.
  ASSERT_TRUE(JoinedFile::Open(files, {"/a", "/b"}, {{1, 2, 5}, {0, 0, 3}, {0, 7, 3}}, &joined).ok());
  EXPECT_EQ(joined->Size(), 11);
  // With chunk 4 the first 5-byte stretch comes back as 4 bytes and then 1, because a read never
  // crosses a stretch's end.
  for (const size_t chunk : {1, 4, 64}) {
    ASSERT_TRUE(joined->Seek(0).ok());
    EXPECT_EQ(ReadAll(*joined, chunk), "cdefg012789") << chunk;
  }
  // Offset 6 is one byte into the second stretch (starts 0, 5, 8), so reading gives "12" and then
  // the third stretch's "789".
  ASSERT_TRUE(joined->Seek(6).ok());
  EXPECT_EQ(ReadAll(*joined, 4), "12789");
  ASSERT_TRUE(joined->Seek(11).ok());
  EXPECT_EQ(ReadAll(*joined, 4), "");
  EXPECT_FALSE(joined->Write(reinterpret_cast<const uint8_t*>("x"), 1).ok());
}

TEST(JoinedFileTest, AMissingOrShortFileFailsNamingIt) {
  InMemoryMediaFiles files;
  files.AddFile("/a", "0123456789");
  std::unique_ptr<MediaFile> joined;
  const Status missing = JoinedFile::Open(files, {"/a", "/b"}, {{0, 0, 5}, {1, 0, 5}}, &joined);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.file(), "/b");
  // Offset 8 plus length 5 goes past the 10 bytes of /a.
  const Status shorter = JoinedFile::Open(files, {"/a"}, {{0, 8, 5}}, &joined);
  EXPECT_FALSE(shorter.ok());
  EXPECT_EQ(shorter.file(), "/a");
}

}  // namespace
}  // namespace quorvex::engine
