#include "graph/engine/parse/bluray_info_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "bluray_fixture.h"

namespace quorvex::engine {
namespace {

using test_support::BlurayDisc;
using ::testing::ElementsAre;

BlurayDisc Disc() {
  return BlurayDisc{"00800",
                    {{0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}, {0x1101, 0x83, "ger"}, {0x1200, 0x90, "spa"}},
                    63000,
                    198000,
                    {{"00001", {"00800", "00801"}, 63000, 198000, {63000, 108000}}},
                    ""};
}

TEST(BlurayInfoReaderTest, ReadsLanguagesByPidAndTheFirstPresentationTime) {
  const std::optional<ClipInformation> clip = ReadClipInformation(test_support::ClipInformation(Disc()));
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(clip->languages, (std::map<int, std::string>{{0x1100, "fre"}, {0x1101, "ger"}, {0x1200, "spa"}}));
  EXPECT_EQ(clip->presentationStart, 63000u);
}

TEST(BlurayInfoReaderTest, ReadsPlayItemsAndMarks) {
  const BlurayDisc disc = Disc();
  const std::optional<Playlist> playlist = ReadPlaylist(test_support::PlaylistFile(disc, disc.playlists[0]));
  ASSERT_TRUE(playlist.has_value());
  ASSERT_EQ(playlist->items.size(), 2u);
  EXPECT_EQ(playlist->items[1].clip, "00801");
  EXPECT_EQ(playlist->items[0].inTime, 63000u);
  EXPECT_EQ(playlist->items[0].outTime, 198000u);
  ASSERT_EQ(playlist->marks.size(), 2u);
  EXPECT_TRUE(playlist->marks[1].entry);
  EXPECT_EQ(playlist->marks[1].playItem, 0);
  EXPECT_EQ(playlist->marks[1].time, 108000u);
}

// Every file cut short, and every single byte changed: whatever is read
// stays within the file, and the files' own structures fail whole.
TEST(BlurayInfoReaderTest, DamagedFilesAreReadWithinTheirBytes) {
  const BlurayDisc disc = Disc();
  const std::vector<uint8_t> clip = test_support::ClipInformation(disc);
  const std::vector<uint8_t> playlist = test_support::PlaylistFile(disc, disc.playlists[0]);
  for (size_t size = 0; size < clip.size(); ++size) {
    const std::vector<uint8_t> cut(clip.begin(), clip.begin() + static_cast<std::ptrdiff_t>(size));
    const std::optional<ClipInformation> read = ReadClipInformation(cut);
    if (read) {
      EXPECT_LE(read->languages.size(), 3u);
    }
  }
  for (size_t size = 0; size < playlist.size(); ++size) {
    const std::vector<uint8_t> cut(playlist.begin(), playlist.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ReadPlaylist(cut).has_value()) << size;  // the marks come last
  }
  for (const std::vector<uint8_t>* file : {&clip, &playlist}) {
    for (size_t i = 0; i < file->size(); ++i) {
      std::vector<uint8_t> changed = *file;
      changed[i] ^= 0xff;
      ReadClipInformation(changed);
      ReadPlaylist(changed);
    }
  }
  EXPECT_FALSE(ReadClipInformation(playlist).has_value());
  EXPECT_FALSE(ReadPlaylist(clip).has_value());
}

}  // namespace
}  // namespace quorvex::engine
