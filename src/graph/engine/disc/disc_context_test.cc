/*
 * Tests the disc layer that places a played file on a Blu-ray or DVD and reads the disc's
 * navigation data for it. It covers recognising clip and VOB paths, mapping language codes,
 * choosing a Blu-ray playlist and timing DVD chapters inside one VOB. It also checks how the
 * resulting DiscContext is stamped onto a libav source. Blu-ray cases write real navigation files
 * into a scratch directory and read them through SystemMediaFiles, while DVD cases build the
 * folder in InMemoryMediaFiles. Each read reports through a RecordingReporter, so every test also
 * pins the exact lines a damaged, missing or backed-up file produces.
 */
#include "graph/engine/disc/disc_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

#include "bluray_fixture.h"
#include "dvd_fixture.h"
#include "graph/engine/disc/bluray_navigation.h"
#include "graph/engine/disc/dvd_navigation.h"
#include "graph/engine/disc/joined_file.h"
#include "graph/engine/libav/libav_handles.h"
#include "platform/media_file.h"
#include "platform/testing/in_memory_media_files.h"
#include "platform/testing/recording_reporter.h"
#include "posix_test_support.h"

namespace quorvex::engine {
namespace {

using test_support::BlurayDisc;
using test_support::ScratchDirectory;
using test_support::WriteBlurayNavigation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A clip is recognised only as a five-digit .m2ts name directly inside BDMV/STREAM, matched in any
// letter case, and its root is the folder that holds BDMV. The last case shows a path through ".."
// is taken as it resolves, so it still yields root "/d".
TEST(DiscContextTest, FindsBlurayClipsInAnyLetterCase) {
  struct Case {
    const char* path;
    bool found;
  };
  // The rejected cases each break one rule: a three-digit number, a .ts extension, no BDMV folder,
  // the PLAYLIST folder instead of STREAM, and a letter among the digits.
  for (const Case& c : {Case{"/d/BDMV/STREAM/00800.m2ts", true}, Case{"/d/bdmv/stream/00800.M2TS", true},
                        Case{"/d/Bdmv/Stream/01234.m2ts", true}, Case{"/d/BDMV/STREAM/800.m2ts", false},
                        Case{"/d/BDMV/STREAM/00800.ts", false}, Case{"/d/STREAM/00800.m2ts", false},
                        Case{"/d/BDMV/PLAYLIST/00800.m2ts", false}, Case{"/d/BDMV/STREAM/0080a.m2ts", false},
                        Case{"/d/BDMV/PLAYLIST/../STREAM/00800.m2ts", true}}) {
    SCOPED_TRACE(c.path);
    const std::optional<BlurayClipPlace> place = FindBlurayClip(c.path);
    // ASSERT stops the case on a mismatch, so the lines below never dereference an empty optional.
    ASSERT_EQ(place.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(place->root, "/d");
    // The clip is the file's stem as written, for example "00800" or "01234", without the
    // extension.
    EXPECT_EQ(place->clip, std::filesystem::path(c.path).stem().string());
  }
}

// Only title VOBs count: a two-digit, non-zero title set and a part from 1 up, inside a VIDEO_TS
// folder of any case. Part 0, VIDEO_TS.VOB itself, another folder, a one-digit set and set 00 are
// all refused; "vts_12_3.vob" gives title set 12, part 3.
TEST(DiscContextTest, FindsTitleVobsOfADvdFolder) {
  struct Case {
    const char* path;
    bool found;
    int titleSet;
    int part;
  };
  for (const Case& c : {Case{"/d/VIDEO_TS/VTS_01_1.VOB", true, 1, 1}, Case{"/d/video_ts/vts_12_3.vob", true, 12, 3},
                        Case{"/d/VIDEO_TS/VTS_01_0.VOB", false, 0, 0}, Case{"/d/VIDEO_TS/VIDEO_TS.VOB", false, 0, 0},
                        Case{"/d/VIDEO/VTS_01_1.VOB", false, 0, 0}, Case{"/d/VIDEO_TS/VTS_1_1.VOB", false, 0, 0},
                        Case{"/d/VIDEO_TS/VTS_00_1.VOB", false, 0, 0}}) {
    SCOPED_TRACE(c.path);
    const std::optional<DvdVobPlace> place = FindDvdVob(c.path);
    ASSERT_EQ(place.has_value(), c.found);
    if (!c.found) continue;
    // The folder is the VOB's parent directory exactly as the path spells it, lower case included.
    EXPECT_EQ(place->folder, std::filesystem::path(c.path).parent_path());
    EXPECT_EQ(place->titleSet, c.titleSet);
    EXPECT_EQ(place->part, c.part);
  }
}

// Two- and three-letter codes map to the three-letter codes Matroska uses, in lower case and
// whatever the input's case. An unknown code, an empty one, one of the wrong length or one holding
// a digit gives the empty string.
TEST(DiscContextTest, LanguagesBecomeMatroskasCodes) {
  EXPECT_EQ(LanguageOfTwoLetterCode("en"), "eng");
  EXPECT_EQ(LanguageOfTwoLetterCode("DE"), "ger");
  EXPECT_EQ(LanguageOfTwoLetterCode("fr"), "fre");
  EXPECT_EQ(LanguageOfTwoLetterCode("zh"), "chi");
  EXPECT_EQ(LanguageOfTwoLetterCode("iw"), "heb");  // the older code for Hebrew
  EXPECT_EQ(LanguageOfTwoLetterCode("zz"), "");
  EXPECT_EQ(LanguageOfTwoLetterCode(""), "");
  EXPECT_EQ(LanguageOfThreeLetterCode("FRE"), "fre");
  EXPECT_EQ(LanguageOfThreeLetterCode("deu"), "ger");  // ISO 639-2/T, as Blu-rays may carry
  EXPECT_EQ(LanguageOfThreeLetterCode("zzz"), "");
  // The older two-letter codes for Indonesian and Yiddish are accepted as well as the one for
  // Hebrew above.
  EXPECT_EQ(LanguageOfTwoLetterCode("in"), "ind");
  EXPECT_EQ(LanguageOfTwoLetterCode("JI"), "yid");
  // A two-letter code is not accepted by the three-letter lookup.
  EXPECT_EQ(LanguageOfThreeLetterCode("en"), "");
  EXPECT_EQ(LanguageOfThreeLetterCode("e1g"), "");
}

// The choice is the index of the longest playlist that plays the clip and nothing else, compared
// by the first field. Index 0 plays 00801 too and index 4 plays nothing, so both are out. Index 2
// (700) and index 3 (700) beat index 1 (500), and the tie goes to the earlier one, giving 2.
TEST(DiscContextTest, TakesTheLongestPlaylistOfTheClipAlone) {
  const std::vector<PlaylistSummary> playlists = {
      {900, {"00800", "00801"}, 0, {}, 0},  // plays another clip too
      {500, {"00800"}, 0, {}, 0},
      {700, {"00800", "00800"}, 0, {}, 0},  // the same clip twice is still the clip alone
      {700, {"00800"}, 0, {}, 0},           // as long, but later
      {999, {}, 0, {}, 0},
  };
  EXPECT_EQ(LongestPlaylistOf(playlists, "00800"), 2u);
  // 00801 is only ever played next to 00800, so no playlist qualifies for it.
  EXPECT_EQ(LongestPlaylistOf(playlists, "00801"), std::nullopt);
  EXPECT_EQ(LongestPlaylistOf({}, "00800"), std::nullopt);
}

// Reduces chapters to their start ticks so the matchers can compare plain numbers.
std::vector<int64_t> Starts(const std::vector<DiscChapter>& chapters) {
  std::vector<int64_t> starts;
  for (const DiscChapter& chapter : chapters) starts.push_back(chapter.start);
  return starts;
}

// Reduces chapters to their numbers, to check that numbering survives chapters being dropped.
std::vector<int> Numbers(const std::vector<DiscChapter>& chapters) {
  std::vector<int> numbers;
  for (const DiscChapter& chapter : chapters) numbers.push_back(chapter.number);
  return numbers;
}

TEST(DiscContextTest, DvdChaptersAreThoseStartingWithinTheVob) {
  // Three cells of 10, 20 and 30 seconds, each a chapter.
  const std::vector<DvdCell> cells = {{0, 499, 900000}, {500, 1499, 1800000}, {1500, 2999, 2700000}};
  // Each entry pairs a cell index with the chapter number that starts there.
  const std::vector<DvdChapterCell> chapters = {{0, 1}, {1, 2}, {2, 3}};
  // The VOB spans sectors 0 up to 1000, which holds the starts of cells 0 (sector 0) and 1 (sector
  // 500) but not cell 2 (sector 1500). So two chapters come out, at 0 and 10 s = 900000 ticks.
  EXPECT_THAT(Starts(ChaptersWithinVob(cells, chapters, 0, 1000, {0, 0}).chapters), ElementsAre(0, 900000));
  // Over the whole title the third chapter starts after 10 + 20 s, at 2700000 ticks.
  EXPECT_THAT(Starts(ChaptersWithinVob(cells, chapters, 0, 3000, {0, 0}).chapters),
              ElementsAre(0, 900000, 2700000));
  // The second VOB file starts at sector 1000, 5 s into the second cell:
  // the third chapter starts 15 s into it, and keeps its number.
  const ChaptersOfVob second = ChaptersWithinVob(cells, chapters, 1000, 3000, {1, 450000});
  // 2700000 − 900000 − 450000 = 1350000, i.e. 15 s after the VOB's start: the 30 s mark less cell
  // 0's 10 s and the 5 s already played of cell 1.
  EXPECT_THAT(Starts(second.chapters), ElementsAre(2700000 - 900000 - 450000));
  EXPECT_THAT(Numbers(second.chapters), ElementsAre(3));
  // A cell number past the chain's cells, and a VOB beyond every cell.
  EXPECT_THAT(Starts(ChaptersWithinVob(cells, {{0, 1}, {7, 2}}, 0, 3000, {0, 0}).chapters), ElementsAre(0));
  // Sectors 5000 to 6000 lie past the last cell's sector 2999, so no chapter starts there.
  EXPECT_THAT(ChaptersWithinVob(cells, chapters, 5000, 6000, {0, 0}).chapters, IsEmpty());
}

// A cell without a valid playing time leaves the chapters after it
// untimed; those before it stand.
TEST(DiscContextTest, DvdChaptersAfterAnUntimedCellAreLeftOut) {
  // The middle cell has no duration, so nothing that starts after it can be placed in time.
  const std::vector<DvdCell> cells = {{0, 499, 900000}, {500, 999, std::nullopt}, {1000, 1499, 900000}};
  const std::vector<DvdChapterCell> chapters = {{0, 1}, {1, 2}, {2, 3}};
  const ChaptersOfVob whole = ChaptersWithinVob(cells, chapters, 0, 1500, {0, 0});
  // Chapter 2 starts where cell 1 begins, which needs only cell 0's 10 s. Chapter 3 would need
  // cell 1's length, so it is dropped and counted in untimed.
  EXPECT_THAT(Starts(whole.chapters), ElementsAre(0, 900000));
  EXPECT_EQ(whole.untimed, 1u);
  // The VOB starts at sector 1200, 1 s into cell 2, which began at sector 1000. No chapter starts
  // within 1200 to 1500, so nothing is dropped either and untimed stays 0.
  const ChaptersOfVob late = ChaptersWithinVob(cells, chapters, 1200, 1500, {2, 90000});
  EXPECT_THAT(late.chapters, IsEmpty());
  EXPECT_EQ(late.untimed, 0u);  // no chapter starts within it
}

// A source as the splitter holds it: two streams with the given ids.
InputFormatHandle TwoStreamSource() {
  // The format context starts with no streams; the loop adds two whose ids are the keys
  // DiscContext.languages is matched against.
  InputFormatHandle format(avformat_alloc_context());
  for (const int id : {0x1011, 0x1100}) {
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    stream->id = id;
  }
  // start_time and duration are in libav's microsecond unit, so the source runs from 1 s to 11 s.
  format->start_time = 1'000'000;  // 1 s
  format->duration = 10'000'000;
  return format;
}

TEST(DiscContextTest, AppliesLanguagesChaptersAndTitle) {
  const InputFormatHandle format = TwoStreamSource();
  // An "und" tag on the stream does not block the disc's language from replacing it.
  av_dict_set(&format->streams[0]->metadata, "language", "und", 0);
  DiscContext context;
  // 0x1200 matches no stream, so it is ignored.
  context.languages = {{0x1011, "eng"}, {0x1100, "fre"}, {0x1200, "ger"}};
  context.chapters = {{90000, 1}, {90000 * 5, 2}};
  context.title = "My Disc";
  const std::vector<ChapterLabel> labels = ApplyDiscContext(context, *format);
  EXPECT_STREQ(av_dict_get(format->streams[0]->metadata, "language", nullptr, 0)->value, "eng");
  EXPECT_STREQ(av_dict_get(format->streams[1]->metadata, "language", nullptr, 0)->value, "fre");
  EXPECT_STREQ(av_dict_get(format->metadata, "title", nullptr, 0)->value, "My Disc");
  ASSERT_EQ(format->nb_chapters, 2u);
  // Chapter starts are shifted by the source's 1 s start: 90000 + 90000 = 180000 and 450000 +
  // 90000 = 540000, in the same 90 kHz ticks.
  EXPECT_EQ(format->chapters[0]->start, 90000 * 2);
  // Each chapter ends where the next one starts.
  EXPECT_EQ(format->chapters[0]->end, 90000 * 6);
  EXPECT_EQ(format->chapters[1]->start, 90000 * 6);
  EXPECT_EQ(format->chapters[1]->end, 90000 * 11);  // the source's end
  // Chapter titles are numbered in two digits from the chapter's number.
  EXPECT_STREQ(av_dict_get(format->chapters[1]->metadata, "title", nullptr, 0)->value, "Chapter 02");
  // One label comes back per chapter, carrying its name and, here, "eng".
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].name, "Chapter 01");
  EXPECT_EQ(labels[0].language, "eng");
}

// The disc's languages win over the streams' own (see
// stream_languages_test.cc); a title of the source's own stays.
TEST(DiscContextTest, KeepsWhatTheSourceSaysItself) {
  const InputFormatHandle format = TwoStreamSource();
  av_dict_set(&format->streams[1]->metadata, "language", "spa", 0);
  av_dict_set(&format->metadata, "title", "Own Title", 0);
  DiscContext context;
  context.languages = {{0x1100, "fre"}};
  context.chapters = {{0, 1}, {90000, 2}};
  // A set chapterOrigin replaces the source's own 1 s start as the offset, giving 0 + 45000 and
  // 90000 + 45000 = 135000.
  context.chapterOrigin = 45000;
  context.title = "My Disc";
  ApplyDiscContext(context, *format);
  // The disc's "fre" replaces the stream's own "spa".
  EXPECT_STREQ(av_dict_get(format->streams[1]->metadata, "language", nullptr, 0)->value, "fre");
  EXPECT_STREQ(av_dict_get(format->metadata, "title", nullptr, 0)->value, "Own Title");
  ASSERT_EQ(format->nb_chapters, 2u);
  EXPECT_EQ(format->chapters[0]->start, 45000);
  EXPECT_EQ(format->chapters[1]->start, 135000);
}

// The navigation files of a small disc: clip 00800 with a video and two
// audio streams starting at 1.4 s, a 3 s playlist of it alone with three
// chapters, shorter ones (one plays a stretch three times), and one of
// another clip.
BlurayDisc SmallDisc() {
  // The clip's streams come with languages; the video stream's empty one yields no entry. Times
  // are in 45 kHz ticks: 63000 is 1.4 s, and 198000 − 63000 = 135000 is the 3 s the clip plays.
  return BlurayDisc{"00800",
                    {{0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}, {0x1101, 0x81, "ger"}},
                    63000,
                    198000,
                    {{"00001", {"00800"}, 63000, 198000, {63000, 108000, 153000}},
                     {"00002", {"00800"}, 63000, 100000, {63000}},
                     {"00003", {"00800", "00800", "00800"}, 63000, 90000, {63000}},
                     {"00004", {"00801"}, 0, 900000, {0, 45000}}},
                    "My Disc"};
}

// Reads the whole file as bytes; the value-initialised iterator in {} is the end-of-stream
// iterator.
std::vector<uint8_t> Bytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

void Overwrite(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream writes and closes at the end of the statement, leaving the file holding
  // exactly these bytes.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(BlurayNavigationTest, ReadsLanguagesChaptersAndName) {
  ScratchDirectory disc;
  WriteBlurayNavigation(disc.path(), SmallDisc());
  RecordingReporter reporter;
  const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
  // Only the two audio streams have languages; the video stream's empty language leaves it out of
  // the map.
  EXPECT_EQ(context.languages, (std::map<int, std::string>{{0x1100, "fre"}, {0x1101, "ger"}}));
  // Playlist 00001's marks at 63000, 108000 and 153000 (45 kHz) lie 0, 45000 and 90000 after its
  // start. Doubled to 90 kHz they become 0, 90000 and 180000.
  EXPECT_THAT(Starts(context.chapters), ElementsAre(0, 90000, 180000));
  EXPECT_EQ(context.title, "My Disc");
  EXPECT_THAT(reporter.lines(), IsEmpty());
}

TEST(BlurayNavigationTest, ReadsADiscInLowerCase) {
  ScratchDirectory scratch;
  const std::filesystem::path upper = scratch.path() / "upper";
  WriteBlurayNavigation(upper, SmallDisc());
  const std::filesystem::path lower = scratch.path() / "lower";
  // Copies every file of the written disc into a second tree, with every letter of its relative
  // path in lower case.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(upper)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), upper).string();
    // The cast to unsigned char keeps tolower's argument in range for bytes above 0x7f.
    for (char& c : relative) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Parent folders must exist before copy_file can create the file.
    std::filesystem::create_directories((lower / relative).parent_path());
    std::filesystem::copy_file(entry.path(), lower / relative);
  }
  RecordingReporter reporter;
  const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {lower, "00800"});
  EXPECT_EQ(context.languages.size(), 2u);
  EXPECT_THAT(Starts(context.chapters), ElementsAre(0, 90000, 180000));
  EXPECT_EQ(context.title, "My Disc");
}

TEST(BlurayNavigationTest, BackupCopiesServeForDamagedFiles) {
  ScratchDirectory disc;
  WriteBlurayNavigation(disc.path(), SmallDisc());
  const std::filesystem::path bdmv = disc.path() / "BDMV";
  std::filesystem::create_directories(bdmv / "BACKUP");
  for (const char* folder : {"CLIPINF", "PLAYLIST"}) {
    // Without recursive options this copies the files directly inside the folder, which is where
    // the clip and playlist files lie.
    std::filesystem::copy(bdmv / folder, bdmv / "BACKUP" / folder);
  }
  // The main copies are cut to little more than a header, so only the BACKUP copies can give the
  // result, and they do so without any line.
  Overwrite(bdmv / "CLIPINF" / "00800.clpi", "HDMV0200");
  Overwrite(bdmv / "PLAYLIST" / "00001.mpls", "MPLS0200 damaged");
  RecordingReporter reporter;
  const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
  EXPECT_EQ(context.languages.size(), 2u);
  EXPECT_THAT(Starts(context.chapters), ElementsAre(0, 90000, 180000));
  EXPECT_THAT(reporter.lines(), IsEmpty());
}

TEST(BlurayNavigationTest, AMissingOrDamagedFileCostsWhatItGivesAndOneLine) {
  ScratchDirectory disc;
  WriteBlurayNavigation(disc.path(), SmallDisc());
  const std::filesystem::path clipInformation = disc.path() / "BDMV" / "CLIPINF" / "00800.clpi";
  {
    // Forty 0xff bytes cannot be parsed as clip information, so the streams lose their languages.
    Overwrite(clipInformation, std::string(40, '\xff'));
    RecordingReporter reporter;
    const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
    EXPECT_THAT(context.languages, IsEmpty());
    // Chapters still come through because the playlist alone gives them, timed from its own start.
    EXPECT_THAT(Starts(context.chapters), ElementsAre(0, 90000, 180000));  // counted from the playlist's start
    EXPECT_THAT(reporter.lines(), ElementsAre("quorvex: " + clipInformation.string() +
                                              ": damaged clip information; the tracks get no languages from the disc"));
  }
  {
    // With the file gone, the system's error text takes the place of "damaged clip information".
    std::filesystem::remove(clipInformation);
    RecordingReporter reporter;
    const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
    EXPECT_THAT(context.languages, IsEmpty());
    EXPECT_THAT(reporter.lines(),
                ElementsAre("quorvex: " + clipInformation.string() +
                            ": No such file or directory; the tracks get no languages from the disc"));
  }
  // A damaged playlist gives no chapters and a line; the longest of the
  // others serves.
  WriteBlurayNavigation(disc.path(), SmallDisc());
  const std::filesystem::path playlist = disc.path() / "BDMV" / "PLAYLIST" / "00001.mpls";
  // The intact playlist is kept so the loop below can cut it to every length.
  const std::vector<uint8_t> whole = Bytes(playlist);
  {
    // With 00001 unreadable, 00003 wins over 00002: it plays 00800 three times for 90000 − 63000 =
    // 27000 ticks each, 81000 in all, against 00002's 37000. Its one mark at its start gives a
    // single chapter at 0.
    Overwrite(playlist, "MPLS0200");
    RecordingReporter reporter;
    const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
    EXPECT_EQ(context.languages.size(), 2u);
    EXPECT_THAT(Starts(context.chapters), ElementsAre(0));  // 00003's
    EXPECT_THAT(reporter.lines(),
                ElementsAre("quorvex: " + playlist.string() + ": damaged playlist; no chapters from it"));
  }
  // Every byte of a playlist cut short: nothing breaks, the other
  // playlists still count.
  for (size_t size = 0; size < whole.size(); size += 7) {
    Overwrite(playlist, std::string(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size)));
    RecordingReporter reporter;
    const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
    EXPECT_EQ(context.languages.size(), 2u);
  }
}

TEST(BlurayNavigationTest, ClipsOfNoSinglePlaylistGetNoChapters) {
  ScratchDirectory disc;
  BlurayDisc small = SmallDisc();
  // The only playlist plays 00800 together with 00801, so no playlist has the clip alone.
  small.playlists = {{"00001", {"00800", "00801"}, 63000, 198000, {63000, 108000}}};
  // An empty disc name leaves the title empty.
  small.name.clear();
  WriteBlurayNavigation(disc.path(), small);
  RecordingReporter reporter;
  const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
  EXPECT_EQ(context.languages.size(), 2u);
  EXPECT_THAT(context.chapters, IsEmpty());
  EXPECT_EQ(context.title, "");
}

// A mark must lie within its play item; one that does not is left out
// with a line, and the others keep their numbers.
TEST(BlurayNavigationTest, AMarkOutsideItsClipIsLeftOutWithOneLine) {
  ScratchDirectory disc;
  BlurayDisc small = SmallDisc();
  // The middle mark, 100 s past the start, is far beyond the clip's out time of 198000.
  small.playlists = {{"00001", {"00800"}, 63000, 198000, {63000, 63000 + 45000 * 100, 153000}}};
  WriteBlurayNavigation(disc.path(), small);
  RecordingReporter reporter;
  const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
  // The kept marks keep numbers 1 and 3; the third starts at (153000 − 63000) × 2 = 180000.
  EXPECT_EQ(context.chapters, (std::vector<DiscChapter>{{0, 1}, {180000, 3}}));
  EXPECT_THAT(reporter.lines(),
              ElementsAre("quorvex: " + (disc.path() / "BDMV" / "PLAYLIST" / "00001.mpls").string() +
                          ": 1 chapter mark lies outside the clip's playing time; left out"));
}

// A byte inserted near a file's start shifts its sections while the
// header's addresses stay: the file is damaged, and its intact backup
// serves; only when both are damaged is what they give left out.
TEST(BlurayNavigationTest, AShiftedFileIsDamagedAndItsBackupServes) {
  ScratchDirectory disc;
  WriteBlurayNavigation(disc.path(), SmallDisc());
  const std::filesystem::path bdmv = disc.path() / "BDMV";
  std::filesystem::create_directories(bdmv / "BACKUP");
  for (const char* folder : {"CLIPINF", "PLAYLIST"}) std::filesystem::copy(bdmv / folder, bdmv / "BACKUP" / folder);
  // Inserts one zero byte at the given offset, shifting everything after it by one.
  const auto insertByte = [](const std::filesystem::path& file, size_t at) {
    std::vector<uint8_t> bytes = Bytes(file);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 0);
    Overwrite(file, std::string(bytes.begin(), bytes.end()));
  };
  // Both main files are shifted at byte 18 while their backups stay intact, so the first read uses
  // the backups and reports nothing.
  insertByte(bdmv / "CLIPINF" / "00800.clpi", 18);
  insertByte(bdmv / "PLAYLIST" / "00001.mpls", 18);
  {
    RecordingReporter reporter;
    const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
    EXPECT_EQ(context.languages.size(), 2u);
    EXPECT_THAT(Starts(context.chapters), ElementsAre(0, 90000, 180000));
    EXPECT_THAT(reporter.lines(), IsEmpty());
  }
  // Once the clip information's backup is shifted too, no copy gives languages. The one line names
  // the main file's path, and the playlist's intact backup still serves.
  insertByte(bdmv / "BACKUP" / "CLIPINF" / "00800.clpi", 18);
  RecordingReporter reporter;
  const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
  EXPECT_THAT(context.languages, IsEmpty());
  EXPECT_THAT(reporter.lines(), ElementsAre("quorvex: " + (bdmv / "CLIPINF" / "00800.clpi").string() +
                                            ": damaged clip information; the tracks get no languages from the disc"));
}

// The disc's name comes from its metadata; a damaged metadata file costs
// the name and one line naming it, and no word from the XML parser.
TEST(BlurayNavigationTest, ADamagedDiscNameFileCostsTheNameAndOneLine) {
  ScratchDirectory disc;
  WriteBlurayNavigation(disc.path(), SmallDisc());
  const std::filesystem::path meta = disc.path() / "BDMV" / "META" / "DL" / "bdmt_eng.xml";
  const std::vector<uint8_t> whole = Bytes(meta);
  // Cut at 150 bytes, the XML cannot be parsed. The parser's message appears only inside the
  // parentheses of this one line.
  Overwrite(meta, std::string(whole.begin(), whole.begin() + 150));
  RecordingReporter reporter;
  const DiscContext context = ReadBlurayContext(SystemMediaFiles(), reporter, {disc.path(), "00800"});
  EXPECT_EQ(context.title, "");
  ASSERT_EQ(reporter.lines().size(), 1u);
  EXPECT_THAT(reporter.lines()[0], ::testing::StartsWith("quorvex: " + meta.string() + ": damaged disc metadata ("));
  EXPECT_THAT(reporter.lines()[0], ::testing::EndsWith("); the disc's name is not taken from it"));

  // Another language's file serves.
  Overwrite(meta.parent_path() / "bdmt_fra.xml", std::string(whole.begin(), whole.end()));
  RecordingReporter again;
  EXPECT_EQ(ReadBlurayContext(SystemMediaFiles(), again, {disc.path(), "00800"}).title, "My Disc");
  // One line is still reported while the English file stays damaged.
  EXPECT_EQ(again.lines().size(), 1u);
}

// A DVD folder in memory: the title set's information and its backup, and
// one VOB of the title set's 1500 sectors.
class DvdNavigationTest : public ::testing::Test {
 protected:
  // The title set's information file and its backup hold the same bytes. The one VOB has 1500
  // sectors of 2048 bytes, matching the title set's sectors.
  DvdNavigationTest() {
    files_.AddDirectory("/d");
    files_.AddDirectory("/d/VIDEO_TS");
    const std::vector<uint8_t> information = test_support::TitleSet();
    for (const char* name : {"/d/VIDEO_TS/VTS_01_0.IFO", "/d/VIDEO_TS/VTS_01_0.BUP"}) {
      files_.AddFile(name, std::string(information.begin(), information.end()));
    }
    files_.AddFile("/d/VIDEO_TS/VTS_01_1.VOB", std::string(1500 * 2048, '\0'));
  }
  // Reads for VTS_01_1.VOB as part 1 of title set 1 in /d/VIDEO_TS.
  DiscContext Read() { return ReadDvdContext(files_, reporter_, {"/d/VIDEO_TS", "VTS_01_1.VOB", 1, 1}); }

  InMemoryMediaFiles files_;
  RecordingReporter reporter_;
};

TEST_F(DvdNavigationTest, LanguagesAndChaptersComeFromTheTitleSet) {
  const DiscContext context = Read();
  // AC-3 stream 0 is private stream 1's sub-stream 0x80; MPEG audio plays
  // from the VOB's stream 1.
  EXPECT_EQ(context.languages, (std::map<int, std::string>{{0x80, "eng"}, {0x1c1, "fre"}}));
  // Each cell plays its seconds and 15 frames of 3003 ticks.
  EXPECT_THAT(Starts(context.chapters), ElementsAre(0, 945045, 2790090));
  // Each cell lasts its seconds plus 15 × 3003 = 45045 ticks. Chapter 2 therefore starts at 900000
  // + 45045 = 945045, and chapter 3 at 945045 + 1800000 + 45045 = 2790090.
  EXPECT_THAT(reporter_.lines(), IsEmpty());
}

TEST_F(DvdNavigationTest, TheBackupServesAndWithoutEitherCopyOneLineSaysSo) {
  // With only the main file failing, the backup gives the same data and nothing is reported.
  files_.FailOpening("/d/VIDEO_TS/VTS_01_0.IFO");
  EXPECT_EQ(Read().languages.size(), 2u);
  EXPECT_THAT(reporter_.lines(), IsEmpty());

  // The reporter is shared across reads, so the second read's single line is the only line in
  // total.
  files_.FailOpening("/d/VIDEO_TS/VTS_01_0.BUP");
  const DiscContext context = Read();
  EXPECT_THAT(context.languages, IsEmpty());
  EXPECT_THAT(context.chapters, IsEmpty());
  EXPECT_EQ(reporter_.lines(), std::vector<std::string>{"quorvex: /d/VIDEO_TS/VTS_01_0.IFO: the title set's "
                                                        "information cannot be read, nor its backup; no languages "
                                                        "or chapters from the disc"});
}

TEST_F(DvdNavigationTest, AMissingEarlierVobCostsTheChaptersWithOneLine) {
  files_.AddFile("/d/VIDEO_TS/VTS_01_2.VOB", std::string(2048, '\0'));
  files_.Remove("/d/VIDEO_TS/VTS_01_1.VOB");
  // Languages still come from the title set, but chapters for part 2 cannot be placed without the
  // first part, which is reported under its own path.
  const DiscContext context = ReadDvdContext(files_, reporter_, {"/d/VIDEO_TS", "VTS_01_2.VOB", 1, 2});
  EXPECT_EQ(context.languages.size(), 2u);
  EXPECT_THAT(context.chapters, IsEmpty());
  EXPECT_EQ(reporter_.lines(), std::vector<std::string>{"quorvex: /d/VIDEO_TS/VTS_01_1.VOB: No such file or "
                                                        "directory; no chapters from the disc"});
}

TEST_F(DvdNavigationTest, AShiftedInformationFileIsDamagedAndItsBackupServes) {
  std::vector<uint8_t> shifted = test_support::TitleSet();
  // One byte inserted at 0x100 shifts the main file's later sections, so it counts as damaged and
  // the backup serves.
  shifted.insert(shifted.begin() + 0x100, 0);
  files_.AddFile("/d/VIDEO_TS/VTS_01_0.IFO", std::string(shifted.begin(), shifted.end()));
  const DiscContext context = Read();
  EXPECT_EQ(context.languages.size(), 2u);
  EXPECT_THAT(Starts(context.chapters), ElementsAre(0, 945045, 2790090));
  EXPECT_THAT(reporter_.lines(), IsEmpty());
}

// FF FF FF FF is no playing time: the chapters after that cell cannot be
// timed, and are left out with one line; a backup that times every cell
// serves instead.
TEST_F(DvdNavigationTest, ChaptersAfterACellWithoutAValidTimeAreLeftOut) {
  std::vector<uint8_t> untimed = test_support::TitleSet();
  // The field sits in the title set's third sector; the 24 is the spacing between cell entries, as
  // lastCell below also uses.
  const size_t secondCellTime = 2 * 2048 + 16 + 0xF0 + 24 + 4;
  std::fill_n(untimed.begin() + static_cast<std::ptrdiff_t>(secondCellTime), 4, 0xff);
  files_.AddFile("/d/VIDEO_TS/VTS_01_0.IFO", std::string(untimed.begin(), untimed.end()));
  // Only the main copy lacks the time; the backup times every cell and is taken instead, without a
  // line.
  EXPECT_THAT(Starts(Read().chapters), ElementsAre(0, 945045, 2790090));
  EXPECT_THAT(reporter_.lines(), IsEmpty());

  files_.AddFile("/d/VIDEO_TS/VTS_01_0.BUP", std::string(untimed.begin(), untimed.end()));
  const DiscContext context = Read();
  // With both copies untimed, chapters 1 and 2 stand and chapter 3, which starts after cell 2, is
  // dropped with one line.
  EXPECT_EQ(context.chapters, (std::vector<DiscChapter>{{0, 1}, {945045, 2}}));
  EXPECT_EQ(reporter_.lines(), std::vector<std::string>{"quorvex: /d/VIDEO_TS/VTS_01_0.IFO: cell 2 of the title has "
                                                        "no valid playing time; the chapters after it are left out"});
}

// A VOB file that begins inside a cell: its first navigation pack says how
// long the cell has played, and the chapters after it count from there,
// keeping their numbers in the title.
TEST_F(DvdNavigationTest, AVobBeginningInsideACellTimesItsChaptersFromItsStart) {
  // The first part covers sectors 0 to 699 and the second the next 800, so the second begins at
  // title sector 700, inside cell 2 (sectors 500 to 1499).
  files_.AddFile("/d/VIDEO_TS/VTS_01_1.VOB", std::string(700 * 2048, '\0'));
  std::string second(800 * 2048, '\0');
  const size_t pack = 10 * 2048;  // a partial VOB unit first, as where a file is cut
  const uint8_t navigation[] = {0, 0, 1, 0xba};
  const uint8_t control[] = {0, 0, 1, 0xbf};
  // Writes a navigation pack at sector 10 of the second file, with the header and control bytes at
  // the offsets the reader looks for.
  std::copy(std::begin(navigation), std::end(navigation), second.begin() + static_cast<std::ptrdiff_t>(pack));
  std::copy(std::begin(control), std::end(control), second.begin() + static_cast<std::ptrdiff_t>(pack + 0x26));
  const uint8_t start[] = {0x00, 0x01, 0xe2, 0x40};  // 123456 on the VOB's clock
  std::copy(std::begin(start), std::end(start), second.begin() + static_cast<std::ptrdiff_t>(pack + 0x39));
  const uint8_t elapsed[] = {0x00, 0x00, 0x05, 0xc0};  // 5 s into its cell
  std::copy(std::begin(elapsed), std::end(elapsed), second.begin() + static_cast<std::ptrdiff_t>(pack + 0x45));
  files_.AddFile("/d/VIDEO_TS/VTS_01_2.VOB", second);
  const DiscContext context = ReadDvdContext(files_, reporter_, {"/d/VIDEO_TS", "VTS_01_2.VOB", 1, 2});
  // 2790090 − 945045 − 450000 = 1395045: chapter 3's title start less cell 1's length and the 5 s
  // cell 2 has played when this file begins.
  EXPECT_EQ(context.chapters, (std::vector<DiscChapter>{{2790090 - 945045 - 450000, 3}}));
  // The pack's start time becomes the chapterOrigin that ApplyDiscContext would offset chapters
  // from.
  EXPECT_EQ(context.chapterOrigin, 123456);
  EXPECT_THAT(reporter_.lines(), IsEmpty());

  // Without a navigation pack there is no telling where it begins.
  files_.AddFile("/d/VIDEO_TS/VTS_01_2.VOB", std::string(800 * 2048, '\0'));
  // An all-zero file has no navigation pack to read the elapsed time from.
  EXPECT_THAT(ReadDvdContext(files_, reporter_, {"/d/VIDEO_TS", "VTS_01_2.VOB", 1, 2}).chapters, IsEmpty());
  EXPECT_EQ(reporter_.lines(), std::vector<std::string>{"quorvex: /d/VIDEO_TS/VTS_01_2.VOB: no navigation pack "
                                                        "tells where it begins in the title; no chapters from the "
                                                        "disc"});
}

// A title whose last cell is angle 1 of an interleaved angle block reads
// only that angle's turns, following each turn's navigation pack to the
// next; where the chain breaks, the rest of the cell is read whole.
TEST_F(DvdNavigationTest, AnInterleavedAngleBlockPlaysItsFirstAngleOnly) {
  std::vector<uint8_t> information = test_support::TitleSet();
  // The title's third cell entry, two entries of 24 bytes past the first.
  const size_t lastCell = 2 * 2048 + 16 + 0xF0 + 2 * 24;
  information[lastCell] |= 0x04;  // interleaved
  files_.AddFile("/d/VIDEO_TS/VTS_01_0.IFO", std::string(information.begin(), information.end()));
  std::string vob(1500 * 2048, '\0');
  // Writes a navigation pack at a sector, giving its unit's last sector offset (end) and the
  // distance to the angle's next unit (next).
  const auto turn = [&](size_t sector, uint32_t end, uint32_t next) {
    std::vector<uint8_t> pack(2048, 0);
    const uint8_t control[] = {0, 0, 1, 0xbf, 0x03, 0xfa, 0x01};
    const uint8_t header[] = {0, 0, 1, 0xba};
    std::copy(std::begin(header), std::end(header), pack.begin());
    std::copy(std::begin(control), std::begin(control) + 4, pack.begin() + 0x26);
    std::copy(std::begin(control), std::end(control), pack.begin() + 0x400);
    test_support::Put16(pack, 0x427, 0x6000);  // begins an interleaved unit
    test_support::Put32(pack, 0x429, end);
    test_support::Put32(pack, 0x42d, next);
    std::copy(pack.begin(), pack.end(), vob.begin() + static_cast<std::ptrdiff_t>(sector * 2048));
  };
  // Units at 1000, 1200 and 1400 each last 100 sectors (offsets 0 to 99), and each next one lies
  // 200 sectors on. 0x7fffffff on the last unit ends the chain.
  turn(1000, 99, 200);
  turn(1200, 99, 200);
  turn(1400, 99, 0x7fffffff);
  files_.AddFile("/d/VIDEO_TS/VTS_01_1.VOB", vob);
  DiscTitle title;
  ASSERT_TRUE(ReadDvdTitle(files_, reporter_, {"/d/VIDEO_TS", 1}, &title).ok());
  // Stretches are byte ranges in file 0. Sectors 0 to 1099 run together: the first two cells and
  // the first unit. Then 1200 to 1299 and 1400 to 1499 follow, skipping the other angle's units
  // between.
  EXPECT_EQ(title.stretches, (std::vector<FileStretch>{
                                 {0, 0, 1100 * 2048}, {0, 1200 * 2048, 100 * 2048}, {0, 1400 * 2048, 100 * 2048}}));
  EXPECT_THAT(reporter_.lines(), IsEmpty());

  // Clearing the fourth byte breaks the pack header at sector 1200, so the chain stops there.
  vob[1200 * 2048 + 3] = 0;  // the second turn's navigation pack is damaged
  files_.AddFile("/d/VIDEO_TS/VTS_01_1.VOB", vob);
  ASSERT_TRUE(ReadDvdTitle(files_, reporter_, {"/d/VIDEO_TS", 1}, &title).ok());
  // After the break the reader takes sectors 1200 to 1499 whole, 300 sectors, with one line saying
  // so.
  EXPECT_EQ(title.stretches, (std::vector<FileStretch>{{0, 0, 1100 * 2048}, {0, 1200 * 2048, 300 * 2048}}));
  EXPECT_EQ(reporter_.lines(),
            std::vector<std::string>{"quorvex: /d/VIDEO_TS/VTS_01_0.IFO: cell 3 of the title is an angle block whose "
                                     "sector 1200 begins none of its angle's interleaved units; the rest of the cell "
                                     "is taken whole, other angles included"});
}

}  // namespace
}  // namespace quorvex::engine
