#include "graph/engine/parse/bluray_index_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "bluray_fixture.h"

namespace quorvex::engine {
namespace {

TEST(BlurayIndexReaderTest, TheFirstTitlePlaysThePlaylistItsMovieObjectNames) {
  const std::optional<uint16_t> object = ReadFirstTitleObject(test_support::IndexFile());
  ASSERT_EQ(object, 0u);
  EXPECT_EQ(ReadPlayedPlaylist(test_support::MovieObjectFile(800), *object), 800u);
  // An object that is not there, or plays nothing, names no playlist.
  EXPECT_EQ(ReadPlayedPlaylist(test_support::MovieObjectFile(800), 1), std::nullopt);
  EXPECT_EQ(ReadPlayedPlaylist(test_support::MovieObjectFile(-1), 0), std::nullopt);
}

TEST(BlurayIndexReaderTest, APlaylistChosenAtRunTimeOrAJumpFirstNamesNone) {
  std::vector<uint8_t> objects = test_support::MovieObjectFile(800);
  // The play command's operand from a register instead.
  const size_t play = objects.size() - 12;
  objects[play + 1] = 0x00;
  EXPECT_EQ(ReadPlayedPlaylist(objects, 0), std::nullopt);
  // A jump to another object before it.
  objects = test_support::MovieObjectFile(800);
  objects[play - 12] = 0x21;  // one operand, branch group, jump
  objects[play - 12 + 1] = 0x80;
  EXPECT_EQ(ReadPlayedPlaylist(objects, 0), std::nullopt);
}

TEST(BlurayIndexReaderTest, ShortenedOrBrokenFilesGiveNothing) {
  const std::vector<uint8_t> index = test_support::IndexFile();
  const std::vector<uint8_t> objects = test_support::MovieObjectFile(800);
  for (size_t size = 0; size < index.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ReadFirstTitleObject(std::span(index).first(size)), std::nullopt);
  }
  for (size_t size = 0; size < objects.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ReadPlayedPlaylist(std::span(objects).first(size), 0), std::nullopt);
  }
  std::vector<uint8_t> bdj = index;
  bdj[bdj.size() - 12] = 0x80;  // a BD-J title
  EXPECT_EQ(ReadFirstTitleObject(bdj), std::nullopt);
  std::vector<uint8_t> unsigned_ = objects;
  unsigned_[4] = 'x';
  EXPECT_EQ(ReadPlayedPlaylist(unsigned_, 0), std::nullopt);
}

}  // namespace
}  // namespace quorvex::engine
