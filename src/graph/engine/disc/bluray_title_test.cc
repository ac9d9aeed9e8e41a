/*
 * Checks how a Blu-ray title is found and read from a disc that the fixture builds in a scratch
 * folder. It covers which paths name a title, and what a playlist gives: clips, file sizes,
 * languages, chapters and name. It also covers how the main title is chosen, and how damaged or
 * missing files fail. Each test first calls Write to lay out the disc. It then calls Read, which
 * finds the title source as a caller would and reads it. The RecordingReporter keeps the reported
 * lines for the checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bluray_fixture.h"
#include "graph/engine/disc/bluray_navigation.h"
#include "platform/media_file.h"
#include "platform/testing/recording_reporter.h"
#include "posix_test_support.h"

namespace quorvex::engine {
namespace {

namespace fs = std::filesystem;
using test_support::BlurayPlayItem;
using test_support::BlurayTitleDisc;
using test_support::ScratchDirectory;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Three clips on clocks of their own; the film plays them in order, the
// second as angle 1 of a two-angle item, with a mark in each; decoys: the
// first clip alone, a loop over the first two, the film's clips reversed.
BlurayTitleDisc Disc(int firstTitlePlaylist) {
  // The fixture's IN and OUT count 45 kHz ticks, as the 90 kHz values the title gives (doubled)
  // show. 00001 plays 45000 to 135000, which is 2 s. 00002 plays 900000 to 945000, which is 1 s.
  // 00003 plays 4500 to 94500, which is 2 s. The film is 5 s in all.
  const std::vector<BlurayPlayItem> film = {
      {"00001", 45000, 135000, {}}, {"00002", 900000, 945000, {"00009"}}, {"00003", 4500, 94500, {}}};
  // Each mark pairs a play item with a time on that item's clip. The mark for item 7 names no item
  // of the film, so it lies outside. Playlist 00012 plays the same clips reversed, so it is as
  // long as the film. Playlist 00011 repeats two clips, and each clip is counted once.
  return BlurayTitleDisc{
      {{0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}, {0x1101, 0x81, "ger"}},
      {{"00001", 45000, 135000}, {"00002", 900000, 945000}, {"00003", 4500, 94500}},
      {{"00800", film, {{0, 45000}, {1, 922500}, {2, 4500}, {7, 0}}},
       {"00010", {film[0]}, {}},
       {"00011", {film[0], film[1], film[0], film[1], film[0], film[1]}, {}},
       {"00012", {film[2], film[1], film[0]}, {}}},
      "Three Clips",
      firstTitlePlaylist};
}

class BlurayTitleTest : public ::testing::Test {
 protected:
  // The stream files are written after the navigation files. Each holds its own five-character
  // clip name, so every clip file is 5 bytes long, which the size checks rely on. Calling Write
  // again rewrites the same disc.
  void Write(int firstTitlePlaylist) {
    test_support::WriteBlurayTitles(root().string(), Disc(firstTitlePlaylist));
    for (const char* clip : {"00001", "00002", "00003"}) {
      std::ofstream(root() / "BDMV" / "STREAM" / (std::string(clip) + ".m2ts")) << clip;
    }
  }
  fs::path root() const { return scratch_.path() / "disc"; }
  fs::path Playlist(const std::string& number) const { return root() / "BDMV" / "PLAYLIST" / (number + ".mpls"); }
  // A path that names no title becomes an error here, so each test can check a single Status.
  Status Read(const fs::path& source, DiscTitle* title) {
    const std::optional<BlurayTitleSource> found = FindBlurayTitleSource(SystemMediaFiles(), source);
    if (!found) return Status::Error(kErrorInvalid, "no title source", source.string());
    return ReadBlurayTitle(SystemMediaFiles(), reporter_, *found, title);
  }

  ScratchDirectory scratch_;
  RecordingReporter reporter_;
};

TEST_F(BlurayTitleTest, FindsPlaylistsAndFoldersInAnyLetterCase) {
  Write(-1);
  struct Case {
    fs::path source;
    bool found;
    bool playlist;
  };
  // The backup copy of a playlist counts as a playlist source too. A trailing slash still gives
  // the same root. The STREAM folder and a clip file name no title.
  for (const Case& c : {Case{Playlist("00800"), true, true}, Case{root() / "bdmv" / "playlist" / "00800.MPLS", true, true},
                        Case{root() / "BDMV" / "BACKUP" / "PLAYLIST" / "00800.mpls", true, true},
                        Case{root(), true, false}, Case{root() / "BDMV", true, false},
                        Case{root().string() + "/", true, false}, Case{root() / "BDMV" / "STREAM", false, false},
                        Case{root() / "BDMV" / "STREAM" / "00001.m2ts", false, false}}) {
    SCOPED_TRACE(c.source);
    const std::optional<BlurayTitleSource> found = FindBlurayTitleSource(SystemMediaFiles(), c.source);
    ASSERT_EQ(found.has_value(), c.found);
    if (!found) continue;
    EXPECT_EQ(found->root, root());
    EXPECT_EQ(found->playlist.has_value(), c.playlist);
  }
}

TEST_F(BlurayTitleTest, APlaylistGivesItsClipsLanguagesChaptersAndName) {
  Write(-1);
  DiscTitle title;
  ASSERT_TRUE(Read(Playlist("00800"), &title).ok());
  ASSERT_EQ(title.files.size(), 3u);
  EXPECT_EQ(fs::path(title.files[1]).filename(), "00002.m2ts");
  // Five bytes each, from what Write puts in the clip files.
  EXPECT_EQ(title.sizes, (std::vector<int64_t>{5, 5, 5}));
  ASSERT_EQ(title.clips.size(), 3u);
  EXPECT_EQ(title.clips[1].file, 1u);
  // 00002's IN 900000 and OUT 945000 at 45 kHz, doubled to 90 kHz.
  EXPECT_EQ(title.clips[1].in, 1800000);
  EXPECT_EQ(title.clips[1].out, 1890000);
  // The first clip alone is read for the streams' descriptions.
  EXPECT_EQ(title.stretches, (std::vector<FileStretch>{{0, 0, 5}}));
  EXPECT_EQ(title.context.languages, (std::map<int, std::string>{{0x1100, "fre"}, {0x1101, "ger"}}));
  // On the title's timeline: the first clip's 2 s, then 1 s of the second.
  EXPECT_EQ(title.context.chapterOrigin, 90000);
  std::vector<int64_t> starts;
  std::vector<int> numbers;
  for (const DiscChapter& chapter : title.context.chapters) {
    starts.push_back(chapter.start);
    numbers.push_back(chapter.number);
  }
  // Item 0's mark at its IN gives 0. Item 1's mark gives 180000 for the first clip's 2 s, plus
  // 45000 for 922500 minus 900000 at 45 kHz. Item 2's mark at its IN gives 270000, after 2 s and 1
  // s.
  EXPECT_THAT(starts, ElementsAre(0, 180000 + 45000, 270000));
  EXPECT_THAT(numbers, ElementsAre(1, 2, 3));
  EXPECT_EQ(title.context.title, "Three Clips");
  // The only line is the mark on item 7, which the film lacks.
  ASSERT_EQ(reporter_.lines().size(), 1u);
  EXPECT_EQ(reporter_.lines()[0],
            "quorvex: " + Playlist("00800").string() + ": 1 chapter mark lies outside its clip's playing time; left out");
}

TEST_F(BlurayTitleTest, ThePlaylistsStreamTableNamesTheLanguagesWithoutClipInformation) {
  Write(-1);
  // With CLIPINF gone, the languages can come only from the playlist.
  fs::remove_all(root() / "BDMV" / "CLIPINF");
  DiscTitle title;
  ASSERT_TRUE(Read(Playlist("00800"), &title).ok());
  EXPECT_EQ(title.context.languages, (std::map<int, std::string>{{0x1100, "fre"}, {0x1101, "ger"}}));
  // Each clip without its information is told, as for a clip given alone.
  EXPECT_EQ(reporter_.lines().size(), 4u);
}

TEST_F(BlurayTitleTest, TheMainTitleIsTheFirstTitlesPlaylistElseTheLongestInClipOrder) {
  // Passing 800 makes the disc's first title play 00800, so that rule chooses it, not length.
  // 00012 is listed as equally long.
  Write(800);
  DiscTitle title;
  ASSERT_TRUE(Read(root(), &title).ok());
  EXPECT_EQ(title.clips.size(), 3u);
  const std::string bdmv = (root() / "BDMV").string();
  EXPECT_THAT(reporter_.lines(),
              ElementsAre("quorvex: " + bdmv + ": playlist 00800.mpls, the playlist the disc's first title plays, 0:00:05 in 3 clips; "
                                 "as long within 10 %: playlist 00012.mpls (0:00:05)",
                          HasSubstr("chapter mark lies outside")));

  // Without a movie object that plays one: the longest, each clip once (the
  // loop is 3 s), of equal ones the one in clip order.
  Write(-1);
  reporter_.Clear();
  // 00800 and 00012 tie at 5 s, 00011 counts its two clips once for 3 s, and 00010 is 2 s. 00800
  // wins by clip order.
  ASSERT_TRUE(Read(root() / "BDMV", &title).ok());
  ASSERT_EQ(title.clips.size(), 3u);
  // 00001's IN 45000 at 45 kHz, doubled.
  EXPECT_EQ(title.clips[0].in, 90000);
  EXPECT_THAT(reporter_.lines(),
              ElementsAre("quorvex: " + bdmv + ": playlist 00800.mpls, the longest playlist, 0:00:05 in 3 clips; "
                                 "as long within 10 %: playlist 00012.mpls (0:00:05)",
                          HasSubstr("chapter mark lies outside")));
}

TEST_F(BlurayTitleTest, ADiscThatCannotGiveTheTitleFailsNamingTheFile) {
  Write(-1);
  DiscTitle title;
  // A damaged playlist: its backup serves, and without one it fails.
  const fs::path backup = root() / "BDMV" / "BACKUP" / "PLAYLIST" / "00800.mpls";
  fs::create_directories(backup.parent_path());
  fs::copy_file(Playlist("00800"), backup);
  // The playlist is overwritten with a short text that cannot be read as a playlist, leaving only
  // the backup usable.
  std::ofstream(Playlist("00800"), std::ios::trunc) << "MPLS0200 damaged";
  EXPECT_TRUE(Read(Playlist("00800"), &title).ok());
  fs::remove(backup);
  Status status = Read(Playlist("00800"), &title);
  EXPECT_EQ(status.ToString(), Playlist("00800").string() + ": damaged playlist, and no readable backup");
  // A playlist that does not exist fails with the system's error text for the file.
  EXPECT_EQ(Read(Playlist("00900"), &title).ToString(), Playlist("00900").string() + ": No such file or directory");

  // A clip that is missing.
  Write(-1);
  // Write restored the playlist, so the missing clip file is now what fails.
  fs::remove(root() / "BDMV" / "STREAM" / "00003.m2ts");
  status = Read(Playlist("00800"), &title);
  EXPECT_EQ(status.ToString(), (root() / "BDMV" / "STREAM" / "00003.m2ts").string() + ": No such file or directory");

  // A folder without a playlist.
  for (const fs::directory_entry& entry : fs::directory_iterator(root() / "BDMV" / "PLAYLIST")) fs::remove(entry);
  // The clip removed above does not matter here, since the folder fails for lack of a playlist
  // first.
  status = Read(root(), &title);
  EXPECT_EQ(status.ToString(),
            (root() / "BDMV" / "PLAYLIST").string() + ": no Blu-ray title: no readable playlist that plays a clip");
}

}  // namespace
}  // namespace quorvex::engine
