/*
 * Builds clip information and playlist files with the test fixture and checks what the readers
 * take from them. The checks cover intact files, every truncation and every single flipped byte,
 * bytes inserted at each position, and a multi-angle item. Damaged input must either fail whole or
 * read exactly as the intact file did.
 */
#include "graph/engine/parse/bluray_info_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bluray_fixture.h"

namespace quorvex::engine {
namespace {

using test_support::BlurayDisc;
using ::testing::ElementsAre;

// Clip 00800 has four streams. Coding type 0x1b has no language offset, so PID 0x1011 gives no
// language. Types 0x81 and 0x83 are audio, with the code at offset 2, and 0x90 keeps it at offset
// 1. Playlist 00001 has two items, 00800 and 00801.
BlurayDisc Disc() {
  return BlurayDisc{"00800",
                    {{0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}, {0x1101, 0x83, "ger"}, {0x1200, 0x90, "spa"}},
                    63000,
                    198000,
                    {{"00001", {"00800", "00801"}, 63000, 198000, {63000, 108000}}},
                    ""};
}

// Only three of the four streams come back, because the video stream's coding type has no language
// offset. The value 63000 is the first STC sequence's start.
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
  // Both marks, at 63000 and 108000, fall on the first item, so the second mark still names play
  // item 0.
  EXPECT_EQ(playlist->marks[1].playItem, 0);
  EXPECT_EQ(playlist->marks[1].time, 108000u);
}

// Every file cut short, and every single byte changed: whatever is read
// stays within the file, and the files' own structures fail whole.
TEST(BlurayInfoReaderTest, DamagedFilesAreReadWithinTheirBytes) {
  const BlurayDisc disc = Disc();
  const std::vector<uint8_t> clip = test_support::ClipInformation(disc);
  const std::vector<uint8_t> playlist = test_support::PlaylistFile(disc, disc.playlists[0]);
  // A cut clip file is allowed to read, but then it can yield no more than the three streams that
  // have languages.
  for (size_t size = 0; size < clip.size(); ++size) {
    const std::vector<uint8_t> cut(clip.begin(), clip.begin() + static_cast<std::ptrdiff_t>(size));
    const std::optional<ClipInformation> read = ReadClipInformation(cut);
    if (read) {
      EXPECT_LE(read->languages.size(), 3u);
    }
  }
  for (size_t size = 0; size < playlist.size(); ++size) {
    const std::vector<uint8_t> cut(playlist.begin(), playlist.begin() + static_cast<std::ptrdiff_t>(size));
    // Every cut must fail. The marks section ends the file and must be filled exactly, so losing
    // even its last byte fails the file.
    EXPECT_FALSE(ReadPlaylist(cut).has_value()) << size;  // the marks come last
  }
  // Flipped bytes have no expected result. These calls pass as long as nothing reads outside the
  // bytes.
  for (const std::vector<uint8_t>* file : {&clip, &playlist}) {
    for (size_t i = 0; i < file->size(); ++i) {
      std::vector<uint8_t> changed = *file;
      changed[i] ^= 0xff;
      ReadClipInformation(changed);
      ReadPlaylist(changed);
    }
  }
  // The signatures, "HDMV" and "MPLS", keep each reader from accepting the other's file.
  EXPECT_FALSE(ReadClipInformation(playlist).has_value());
  EXPECT_FALSE(ReadPlaylist(clip).has_value());
}

// A byte inserted shifts what follows it while the header's addresses
// stay: the file reads as damaged, never as other languages, another start
// or other marks. (Within the file's last records a shift only pushes their
// last byte past the sections, which the format cannot tell from trailing
// bytes; those positions are left out.)
TEST(BlurayInfoReaderTest, AByteInsertedIsDamageNotAShiftedReading) {
  const BlurayDisc disc = Disc();
  const std::vector<uint8_t> clip = test_support::ClipInformation(disc);
  const std::vector<uint8_t> playlist = test_support::PlaylistFile(disc, disc.playlists[0]);
  const ClipInformation clipRead = *ReadClipInformation(clip);
  const Playlist playlistRead = *ReadPlaylist(playlist);
  for (const uint8_t inserted : {uint8_t{0x00}, uint8_t{0x47}, uint8_t{0xff}}) {
    // The last stream's entry, then the empty CPI and clip mark sections.
    constexpr size_t kClipTail = 11 + 8;
    for (size_t at = 0; at < clip.size() - kClipTail; ++at) {
      std::vector<uint8_t> changed = clip;
      changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), inserted);
      const std::optional<ClipInformation> read = ReadClipInformation(changed);
      if (read) {
        EXPECT_EQ(read->languages, clipRead.languages) << at;
        EXPECT_EQ(read->presentationStart, clipRead.presentationStart) << at;
      }
    }
    // Each mark takes 1 + 1 + 2 + 4 + 2 + 4 = 14 bytes, so two marks leave the last 28 positions
    // untested.
    const size_t kPlaylistTail = 14 * playlistRead.marks.size();  // the marks, records of one size
    for (size_t at = 0; at < playlist.size() - kPlaylistTail; ++at) {
      std::vector<uint8_t> changed = playlist;
      changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), inserted);
      const std::optional<Playlist> read = ReadPlaylist(changed);
      // An inserted byte that still reads must give the same clips, times and marks, not shifted
      // values.
      if (!read) continue;
      ASSERT_EQ(read->items.size(), playlistRead.items.size()) << at;
      for (size_t i = 0; i < read->items.size(); ++i) {
        EXPECT_EQ(read->items[i].clip, playlistRead.items[i].clip) << at;
        EXPECT_EQ(read->items[i].inTime, playlistRead.items[i].inTime) << at;
        EXPECT_EQ(read->items[i].outTime, playlistRead.items[i].outTime) << at;
      }
      ASSERT_EQ(read->marks.size(), playlistRead.marks.size()) << at;
      for (size_t i = 0; i < read->marks.size(); ++i) EXPECT_EQ(read->marks[i].time, playlistRead.marks[i].time) << at;
    }
  }
}

TEST(BlurayInfoReaderTest, AMultiAngleItemPlaysItsFirstAngle) {
  // The second item offers clips 00005 and 00006 as further angles. The single mark, {1, 350},
  // points into that item.
  const test_support::BlurayTitleDisc disc{{{0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}},
                                           {},
                                           {{"00800",
                                             {{"00001", 100, 200, {}}, {"00002", 300, 400, {"00005", "00006"}},
                                              {"00003", 500, 600, {}}},
                                             {{1, 350}}}},
                                           "",
                                           -1};
  std::vector<uint8_t> file = test_support::TitlePlaylistFile(disc, disc.playlists[0]);
  const std::optional<Playlist> playlist = ReadPlaylist(file);
  ASSERT_TRUE(playlist.has_value());
  ASSERT_EQ(playlist->items.size(), 3u);
  EXPECT_EQ(playlist->items[1].clip, "00002");
  // The count is the item's own clip plus its two further angles.
  EXPECT_EQ(playlist->items[1].angles, 3u);
  EXPECT_EQ(playlist->items[1].inTime, 300u);
  EXPECT_EQ(playlist->items[2].clip, "00003");
  // An item without further angles keeps the default of one angle.
  EXPECT_EQ(playlist->items[2].angles, 1u);
  // Past the further angles, the item's stream table.
  EXPECT_EQ(playlist->items[1].languages, (std::map<int, std::string>{{0x1100, "fre"}}));
  EXPECT_EQ(playlist->items[2].languages, (std::map<int, std::string>{{0x1100, "fre"}}));
  ASSERT_EQ(playlist->marks.size(), 1u);
  EXPECT_EQ(playlist->marks[0].playItem, 1u);
  // A further angle that names no clip is damage.
  const std::string angle = "00005M2TS";
  // This finds the further angle's clip name followed by the four codec bytes the reader skips.
  const auto at = std::search(file.begin(), file.end(), angle.begin(), angle.end());
  ASSERT_NE(at, file.end());
  *at = 'x';
  EXPECT_FALSE(ReadPlaylist(file).has_value());
}

}  // namespace
}  // namespace quorvex::engine
