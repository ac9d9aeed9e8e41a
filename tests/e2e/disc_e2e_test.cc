// What a disc's navigation files and a source's title give a remux: track
// languages and chapters of Blu-ray and DVD stream files, the title of a
// Matroska, WMV or Blu-ray source. The discs are made around ffmpeg's
// streams: a DVD by dvdauthor, a Blu-ray's clip information and playlists
// by our test generator, which mkvmerge reads back first. The outputs are
// read with mkvmerge and mkvextract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bluray_fixture.h"
#include "dvd_fixture.h"
#include "e2e_support.h"
#include "robustness_support.h"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

std::string Title(const std::string& file) {
  const json identified = Identify(file);
  return identified["container"]["properties"].value("title", "");
}

struct Chapter {
  double start;  // seconds
  std::string name;
  std::string language;
};

// The chapters as mkvextract writes them.
std::vector<Chapter> Chapters(const std::string& file) {
  const CommandResult extracted = RunCommand({"mkvextract", file, "chapters", "-"});
  EXPECT_EQ(extracted.exitCode, 0) << file << ": " << extracted.output;
  std::vector<Chapter> chapters;
  const auto element = [](const std::string& line, const std::string& name) -> std::optional<std::string> {
    const std::string open = "<" + name + ">";
    const size_t start = line.find(open);
    if (start == std::string::npos) return std::nullopt;
    const size_t end = line.find("</" + name + ">", start);
    return line.substr(start + open.size(), end - start - open.size());
  };
  for (const std::string& line : Lines(extracted.output)) {
    if (const auto start = element(line, "ChapterTimeStart")) {
      int hours = 0;
      int minutes = 0;
      double seconds = 0;
      std::sscanf(start->c_str(), "%d:%d:%lf", &hours, &minutes, &seconds);
      chapters.push_back({hours * 3600.0 + minutes * 60.0 + seconds, "", ""});
    } else if (const auto name = element(line, "ChapterString"); name && !chapters.empty()) {
      chapters.back().name = *name;
    } else if (const auto language = element(line, "ChapterLanguage"); language && !chapters.empty()) {
      chapters.back().language = *language;
    }
  }
  return chapters;
}

void ExpectSameChapters(const std::vector<Chapter>& actual, const std::vector<Chapter>& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].start, expected[i].start, tolerance);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].language, expected[i].language);
  }
}

double StartTime(const std::string& file) {
  const CommandResult probed =
      RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", file});
  EXPECT_EQ(probed.exitCode, 0) << probed.errorOutput;
  return std::stod(probed.output);
}

// A Blu-ray folder around an 8 s ffmpeg clip with one video and two AC-3
// streams on Blu-ray PIDs, French and German on the disc; a playlist plays
// it alone with chapters at 0, 1.5 and 2.5 s (mkvmerge leaves out a last
// chapter less than 5 s before the end), and another playlist plays a
// stretch of it with one chapter more.
class BlurayE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = work_.path() / "disc";
    std::filesystem::create_directories(root_ / "BDMV" / "STREAM");
    clip_ = (root_ / "BDMV" / "STREAM" / "00800.m2ts").string();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=8:size=160x120:rate=24000/1001", "-f", "lavfi", "-i",
               "sine=duration=8", "-f", "lavfi", "-i", "sine=frequency=600:duration=8", "-map", "0", "-map", "1",
               "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3", "-streamid", "0:0x1011",
               "-streamid", "1:0x1100", "-streamid", "2:0x1101", "-f", "mpegts", "-mpegts_m2ts_mode", "1", clip_});
    const auto start = static_cast<uint32_t>(std::lround(StartTime(clip_) * 45000));
    disc_ = test_support::BlurayDisc{
        "00800",
        {{0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}, {0x1101, 0x81, "ger"}},
        start,
        start + 8 * 45000,
        {{"00001", {"00800"}, start, start + 8 * 45000, {start, start + 67500, start + 112500}},
         {"00002", {"00800"}, start, start + 4 * 45000, {start, start + 22500, start + 67500, start + 112500}}},
        "My Disc"};
    test_support::WriteBlurayNavigation(root_, disc_);
  }

  ScratchDirectory work_;
  std::filesystem::path root_;
  std::string clip_;
  test_support::BlurayDisc disc_;
};

TEST_F(BlurayE2eTest, TracksAndChaptersAreTheDiscs) {
  // mkvmerge reads the generated files as a disc's: the languages from the
  // clip information, the chapters from the playlist.
  const std::vector<std::string> languages = {"und", "fre", "ger"};
  EXPECT_EQ(TrackLanguages(clip_), (std::vector<std::string>{"", "fre", "ger"}));
  const std::string reference = work_ / "reference.mkv";
  const std::string playlist = (root_ / "BDMV" / "PLAYLIST" / "00001.mpls").string();
  ASSERT_EQ(RunCommand({"mkvmerge", "-q", "-o", reference, playlist}).exitCode, 0);
  const std::vector<Chapter> expected = {{0, "Chapter 01", "eng"}, {1.5, "Chapter 02", "eng"}, {2.5, "Chapter 03", "eng"}};
  ExpectSameChapters(Chapters(reference), expected, 0.001);

  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({clip_, output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(TrackLanguages(output), languages);
  ExpectSameChapters(Chapters(output), Chapters(reference), 0.001);
  EXPECT_EQ(Title(output), "My Disc");

  // Audio alone keeps its languages, the chapters and the title.
  const std::string audio = work_ / "audio.mkv";
  ASSERT_EQ(RunQuorvex({clip_, audio, "-audioOnly"}).exitCode, 0);
  EXPECT_EQ(TrackLanguages(audio), (std::vector<std::string>{"fre", "ger"}));
  EXPECT_EQ(Chapters(audio).size(), 3u);
  EXPECT_EQ(Title(audio), "My Disc");
}

TEST_F(BlurayE2eTest, ALowerCaseCopyOfTheDiscServesAsWell) {
  const std::filesystem::path lower = work_.path() / "lower";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), root_).string();
    for (char& c : relative) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::filesystem::create_directories((lower / relative).parent_path());
    std::filesystem::copy_file(entry.path(), lower / relative);
  }
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({(lower / "bdmv" / "stream" / "00800.m2ts").string(), output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "fre", "ger"}));
  EXPECT_EQ(Chapters(output).size(), 3u);
}

TEST_F(BlurayE2eTest, AMissingClipInformationCostsOnlyItsLanguages) {
  const std::filesystem::path information = root_ / "BDMV" / "CLIPINF" / "00800.clpi";
  std::filesystem::remove(information);
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({clip_, output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.output, "Muxing source file to Matroska container. Please wait...\nDone.\n");
  EXPECT_EQ(run.errorOutput, "quorvex: " + information.string() +
                                 ": No such file or directory; the tracks get no languages from the disc\n");
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "und", "und"}));
  EXPECT_EQ(Chapters(output).size(), 3u);
}

void InsertByte(const std::filesystem::path& file, size_t at) {
  std::string bytes = ReadFile(file.string());
  bytes.insert(at, 1, '\0');
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(BlurayE2eTest, AMarkPastItsClipIsLeftOutWithOneLine) {
  // 100 s after the clip's IN time, on an 8 s clip.
  test_support::BlurayDisc disc = disc_;
  const uint32_t start = disc.presentationStart;
  disc.playlists = {{"00001", {"00800"}, start, start + 8 * 45000, {start, start + 67500, start + 100 * 45000}}};
  test_support::WriteBlurayNavigation(root_, disc);
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({clip_, output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "quorvex: " + (root_ / "BDMV" / "PLAYLIST" / "00001.mpls").string() +
                                 ": 1 chapter mark lies outside the clip's playing time; left out\n");
  ExpectSameChapters(Chapters(output), {{0, "Chapter 01", "eng"}, {1.5, "Chapter 02", "eng"}}, 0.001);
}

// One byte inserted near the start of the clip information shifts its
// sections while the header's addresses stay: the file is damaged, and the
// intact backup serves.
TEST_F(BlurayE2eTest, AShiftedClipInformationLetsItsBackupServe) {
  const std::filesystem::path bdmv = root_ / "BDMV";
  std::filesystem::create_directories(bdmv / "BACKUP");
  std::filesystem::copy(bdmv / "CLIPINF", bdmv / "BACKUP" / "CLIPINF");
  InsertByte(bdmv / "CLIPINF" / "00800.clpi", 18);
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({clip_, output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "fre", "ger"}));

  InsertByte(bdmv / "BACKUP" / "CLIPINF" / "00800.clpi", 18);
  const CommandResult both = RunQuorvex({clip_, output, "-no24p"});
  ASSERT_EQ(both.exitCode, 0) << both.output << both.errorOutput;
  EXPECT_EQ(both.errorOutput, "quorvex: " + (bdmv / "CLIPINF" / "00800.clpi").string() +
                                  ": damaged clip information; the tracks get no languages from the disc\n");
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "und", "und"}));
}

// A disc name file cut short or with a byte that is not UTF-8: the title is
// left out with one line naming the file, and nothing from the XML parser.
TEST_F(BlurayE2eTest, ADamagedDiscNameFileCostsTheTitleAndOneLine) {
  const std::filesystem::path meta = root_ / "BDMV" / "META" / "DL" / "bdmt_eng.xml";
  const std::string whole = ReadFile(meta.string());
  std::string notUtf8 = whole;
  notUtf8[notUtf8.find("My Disc")] = '\xe9';
  for (const std::string& damaged : {whole.substr(0, 150), notUtf8}) {
    std::ofstream(meta, std::ios::binary | std::ios::trunc) << damaged;
    const std::string output = work_ / "out.mkv";
    const CommandResult run = RunQuorvex({clip_, output, "-no24p"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    const std::vector<std::string> lines = Lines(run.errorOutput);
    ASSERT_EQ(lines.size(), 1u) << run.errorOutput;
    EXPECT_EQ(lines[0].rfind("quorvex: " + meta.string() + ": damaged disc metadata (", 0), 0u) << lines[0];
    EXPECT_EQ(Title(output), "");
    EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "fre", "ger"}));
  }
}

// A DVD title set authored by dvdauthor from an ffmpeg programme stream with
// two AC-3 streams, English and French, and chapters asked for at 0, 1.5
// and 3 s (dvdauthor puts them on the nearest VOB unit before).
class DvdE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string stream = work_ / "title.mpg";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x240:rate=30000/1001:duration=4", "-f", "lavfi", "-i",
               "sine=duration=4", "-f", "lavfi", "-i", "sine=frequency=600:duration=4", "-map", "0", "-map", "1",
               "-map", "2", "-target", "ntsc-dvd", "-s", "352x240", "-b:v", "1M", "-c:a", "ac3", "-b:a", "96k",
               stream});
    const std::string layout = work_ / "dvd.xml";
    std::ofstream(layout) << "<dvdauthor dest=\"" << (work_ / "disc") << "\"><vmgm/><titleset><titles>"
                          << "<audio lang=\"en\"/><audio lang=\"fr\"/><pgc><vob file=\"" << stream
                          << "\" chapters=\"0,1.5,3\"/></pgc></titles></titleset></dvdauthor>";
    const CommandResult authored = RunCommand({"dvdauthor", "-x", layout}, {"VIDEO_FORMAT=NTSC"});
    ASSERT_EQ(authored.exitCode, 0) << authored.errorOutput;
    folder_ = work_.path() / "disc" / "VIDEO_TS";
    vob_ = (folder_ / "VTS_01_1.VOB").string();
  }

  // The chapters as lsdvd reads them from the disc: starts from the
  // lengths of the ones before.
  std::vector<Chapter> DiscChapters() { return DiscChapters(work_.path() / "disc"); }
  static std::vector<Chapter> DiscChapters(const std::filesystem::path& disc) {
    const CommandResult listed = RunCommand({"lsdvd", "-c", "-Oy", disc.string()});
    EXPECT_EQ(listed.exitCode, 0) << listed.errorOutput;
    std::vector<Chapter> chapters;
    double start = 0;
    bool inChapters = false;
    for (const std::string& line : Lines(listed.output)) {
      inChapters = inChapters || line.find("'chapter'") != std::string::npos;
      const size_t at = line.find("'length' : ");
      if (!inChapters || at == std::string::npos) continue;
      chapters.push_back({start, "Chapter " + std::string(chapters.size() < 9 ? "0" : "") +
                                     std::to_string(chapters.size() + 1),
                          "eng"});
      start += std::stod(line.substr(at + 11));
    }
    return chapters;
  }

  ScratchDirectory work_;
  std::filesystem::path folder_;
  std::string vob_;
};

TEST_F(DvdE2eTest, AudioTracksAndChaptersAreTheDiscs) {
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({vob_, output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "eng", "fre"}));
  const std::vector<Chapter> expected = DiscChapters();
  ASSERT_EQ(expected.size(), 3u);
  // Chapters at the disc's times, within a millisecond and a frame's rounding.
  ExpectSameChapters(Chapters(output), expected, 0.01);
}

TEST_F(DvdE2eTest, ASecondVobFileGetsTheChaptersThatStartInIt) {
  // A title's VOB files end at a size, not at a VOB unit or a cell: the one
  // VOB is cut in two at three fifths of its sectors, in the middle of the
  // second chapter. The second file gets the third chapter under its
  // number in the title.
  const double wholeStart = StartTime(vob_);
  const std::string whole = ReadFile(vob_);
  const size_t cut = (whole.size() / 2048 * 3 / 5 + 1) * 2048;
  std::ofstream(vob_, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
  const std::string second = (folder_ / "VTS_01_2.VOB").string();
  std::ofstream(second, std::ios::binary) << whole.substr(cut);
  const std::string output = work_ / "second.mkv";
  const CommandResult run = RunQuorvex({second, output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "eng", "fre"}));
  // The third chapter, timed from the second file's start.
  const std::vector<Chapter> disc = DiscChapters();
  ASSERT_EQ(disc.size(), 3u);
  const double secondStart = StartTime(second) - wholeStart;
  ExpectSameChapters(Chapters(output), {{disc[2].start - secondStart, "Chapter 03", "eng"}}, 0.02);

  // The first file keeps the first two.
  const std::string first = work_ / "first.mkv";
  ASSERT_EQ(RunQuorvex({vob_, first}).exitCode, 0);
  ExpectSameChapters(Chapters(first), {disc[0], disc[1]}, 0.01);
}

TEST_F(DvdE2eTest, TheBackupServesWhenTheInformationIsDamaged) {
  std::ofstream(folder_ / "VTS_01_0.IFO", std::ios::trunc) << "DVDVIDEO-VTS damaged";
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({vob_, output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "eng", "fre"}));
  EXPECT_EQ(Chapters(output).size(), 3u);

  // Without either copy the remux goes on as for any VOB, with one line.
  std::filesystem::remove(folder_ / "VTS_01_0.BUP");
  const CommandResult bare = RunQuorvex({vob_, output});
  ASSERT_EQ(bare.exitCode, 0) << bare.output << bare.errorOutput;
  EXPECT_EQ(bare.errorOutput, "quorvex: " + (folder_ / "VTS_01_0.IFO").string() +
                                  ": the title set's information cannot be read, nor its backup; no languages or "
                                  "chapters from the disc\n");
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "und", "und"}));
  EXPECT_EQ(Chapters(output).size(), 0u);
}

// Where the first title's second cell keeps its playing time in a title
// set's information file.
size_t SecondCellTimeOffset(const std::string& information) {
  const auto u32 = [&](size_t at) {
    return (uint32_t{static_cast<uint8_t>(information[at])} << 24) |
           (uint32_t{static_cast<uint8_t>(information[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(information[at + 2])} << 8) | static_cast<uint8_t>(information[at + 3]);
  };
  const size_t chains = size_t{u32(0xCC)} * 2048;
  const size_t chain = chains + u32(chains + 12);
  const size_t cells = chain + ((uint32_t{static_cast<uint8_t>(information[chain + 0xE8])} << 8) |
                                static_cast<uint8_t>(information[chain + 0xE9]));
  return cells + 24 + 4;
}

// FF FF FF FF is no playing time: the chapters after that cell cannot be
// timed and are left out, with one line; the ones before it stand.
TEST_F(DvdE2eTest, ChaptersAfterACellWithoutAValidTimeAreLeftOut) {
  const std::vector<Chapter> disc = DiscChapters();
  ASSERT_EQ(disc.size(), 3u);
  for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
    std::string information = ReadFile((folder_ / name).string());
    information.replace(SecondCellTimeOffset(information), 4, "\xff\xff\xff\xff");
    std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << information;
  }
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({vob_, output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "quorvex: " + (folder_ / "VTS_01_0.IFO").string() +
                                 ": cell 2 of the title has no valid playing time; the chapters after it are left "
                                 "out\n");
  ExpectSameChapters(Chapters(output), {disc[0], disc[1]}, 0.01);
  EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "eng", "fre"}));
}

// One byte inserted in the title set's information shifts its tables while
// their addresses stay: the file is damaged, and its backup serves.
TEST_F(DvdE2eTest, AShiftedInformationFileLetsItsBackupServe) {
  const std::vector<Chapter> disc = DiscChapters();
  InsertByte(folder_ / "VTS_01_0.IFO", 0x100);
  const std::string output = work_ / "out.mkv";
  const CommandResult run = RunQuorvex({vob_, output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  ExpectSameChapters(Chapters(output), disc, 0.01);
}

// The video frames of a file as ffprobe counts them.
long VideoPackets(const std::string& file) {
  for (const ProbedStream& stream : ProbeStreams(file)) {
    if (stream.type == "video") return stream.packets;
  }
  return -1;
}

// Where each stream of a file ends, in seconds, as ffprobe reads its
// packets: the latest packet's time plus its duration.
std::vector<double> StreamEnds(const std::string& file) {
  const CommandResult probed = RunCommand({"ffprobe", "-v", "error", "-show_entries",
                                           "packet=stream_index,pts_time,duration_time", "-of", "csv=p=0", file});
  EXPECT_EQ(probed.exitCode, 0) << probed.errorOutput;
  std::vector<double> ends;
  for (const std::string& line : Lines(probed.output)) {
    std::istringstream fields(line);
    std::string index, pts, duration;
    if (!std::getline(fields, index, ',') || !std::getline(fields, pts, ',') || !std::getline(fields, duration, ',') ||
        pts == "N/A") {
      continue;
    }
    const auto stream = static_cast<size_t>(std::stoul(index));
    if (ends.size() <= stream) ends.resize(stream + 1, 0);
    ends[stream] = std::max(ends[stream], std::stod(pts) + (duration == "N/A" ? 0 : std::stod(duration)));
  }
  return ends;
}

// The disc's folder, VIDEO_TS, its VIDEO_TS.IFO, the title set's IFO and
// the folder as shell completion writes it all name the title: every frame
// of it, its languages and its chapters.
TEST_F(DvdE2eTest, TheDiscsFolderOrInformationFileIsTheTitle) {
  const long frames = VideoPackets(vob_);
  ASSERT_GT(frames, 0);
  const std::vector<Chapter> chapters = DiscChapters();
  const std::filesystem::path disc = work_.path() / "disc";
  for (const std::string& source : {disc.string(), (disc / "VIDEO_TS").string(), (folder_ / "VIDEO_TS.IFO").string(),
                                    (folder_ / "VTS_01_0.IFO").string(), disc.string() + "/"}) {
    SCOPED_TRACE(source);
    const std::string output = work_ / "title.mkv";
    const CommandResult run = RunQuorvex({source, output});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ(run.output, "Muxing source file to Matroska container. Please wait...\nDone.\n");
    if (source.ends_with("VTS_01_0.IFO")) {
      EXPECT_EQ(run.errorOutput, "");
    } else {
      EXPECT_EQ(run.errorOutput, "quorvex: " + folder_.string() +
                                     ": title 1 (VTS_01_0.IFO), the title the disc plays first, 0:00:04 in 3 cells\n");
    }
    EXPECT_EQ(VideoPackets(output), frames);
    EXPECT_EQ(TrackLanguages(output), (std::vector<std::string>{"und", "eng", "fre"}));
    ExpectSameChapters(Chapters(output), chapters, 0.01);
  }
  // Without a destination, the folder's name gives one beside it.
  const CommandResult run = RunQuorvex({disc.string() + "/"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_TRUE(std::filesystem::exists(work_.path() / "disc.mkv"));
  EXPECT_FALSE(std::filesystem::exists(disc / ".mkv"));
}

// A title set's VOB files end at a size, wherever that falls: the title
// runs on across them, every frame once.
TEST_F(DvdE2eTest, ATitleRunsAcrossTheTitleSetsVobFiles) {
  const long frames = VideoPackets(vob_);
  const std::vector<Chapter> chapters = DiscChapters();
  const std::string whole = ReadFile(vob_);
  const size_t cut = (whole.size() / 2048 * 3 / 5 + 1) * 2048;
  std::ofstream(vob_, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
  std::ofstream(folder_ / "VTS_01_2.VOB", std::ios::binary) << whole.substr(cut);
  const std::string output = work_ / "title.mkv";
  const CommandResult run = RunQuorvex({(work_.path() / "disc").string(), output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(VideoPackets(output), frames);
  ExpectSameChapters(Chapters(output), chapters, 0.01);
}

// A disc that cannot give its title fails to load, as an unreadable source
// does, with one line naming the file, and leaves no file.
TEST_F(DvdE2eTest, ADiscThatCannotGiveItsTitleFailsToLoad) {
  const std::filesystem::path disc = work_.path() / "disc";
  const std::string output = work_ / "title.mkv";
  std::filesystem::rename(vob_, work_ / "away.vob");
  const CommandResult missing = RunQuorvex({disc.string(), output});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output,
            "Muxing source file to Matroska container. Please wait...\nLoading source file failed.\n");
  const std::vector<std::string> lines = Lines(missing.errorOutput);
  ASSERT_EQ(lines.size(), 2u) << missing.errorOutput;  // the title chosen, then why it cannot be read
  EXPECT_EQ(lines[1], "quorvex: " + vob_ + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(output));

  std::filesystem::rename(work_ / "away.vob", vob_);
  std::filesystem::remove(folder_ / "VIDEO_TS.IFO");
  std::filesystem::remove(folder_ / "VIDEO_TS.BUP");
  const CommandResult unlisted = RunQuorvex({disc.string(), output});
  EXPECT_EQ(unlisted.exitCode, 1);
  EXPECT_EQ(unlisted.errorOutput,
            "quorvex: " + (folder_ / "VIDEO_TS.IFO").string() + ": no readable title table, nor its backup\n");
  EXPECT_FALSE(std::filesystem::exists(output));
}

// Two titles in one title set: a 1 s logo and the 4 s film. The disc that
// plays its first title at once has it for its main title; one whose
// first-play chain starts nothing has the longest.
TEST_F(DvdE2eTest, TheMainTitleIsTheOneTheDiscPlaysElseTheLongest) {
  const std::string logo = work_ / "logo.mpg";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x240:rate=30000/1001:duration=1", "-f", "lavfi", "-i",
             "sine=duration=1", "-target", "ntsc-dvd", "-s", "352x240", "-b:v", "1M", logo});
  const std::string film = work_ / "title.mpg";
  for (const std::string firstPlay : {"", "<fpc>g0=1;</fpc>"}) {
    SCOPED_TRACE(firstPlay);
    const std::filesystem::path disc = work_.path() / ("two" + std::to_string(firstPlay.size()));
    const std::string layout = work_ / "two.xml";
    std::ofstream(layout, std::ios::trunc)
        << "<dvdauthor dest=\"" << disc.string() << "\"><vmgm>" << firstPlay << "</vmgm><titleset><titles>"
        << "<pgc><vob file=\"" << logo << "\"/></pgc><pgc><vob file=\"" << film
        << "\" chapters=\"0,1.5\"/></pgc></titles></titleset></dvdauthor>";
    ASSERT_EQ(RunCommand({"dvdauthor", "-x", layout}, {"VIDEO_FORMAT=NTSC"}).exitCode, 0);
    const std::string output = work_ / "main.mkv";
    const CommandResult run = RunQuorvex({disc.string(), output});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    const std::string folder = (disc / "VIDEO_TS").string();
    if (firstPlay.empty()) {
      EXPECT_EQ(run.errorOutput, "quorvex: " + folder +
                                     ": title 1 (VTS_01_0.IFO), the title the disc plays first, 0:00:01 in 1 cell\n");
      EXPECT_EQ(Chapters(output).size(), 1u);
    } else {
      EXPECT_EQ(run.errorOutput,
                "quorvex: " + folder + ": title 2 (VTS_01_0.IFO), the longest title, 0:00:04 in 2 cells\n");
      EXPECT_EQ(Chapters(output).size(), 2u);
    }
  }
}

// A scene shot from two angles, as a disc lays it out: a 1 s opening, then
// an angle block whose first angle is the 4 s film and whose second a 4 s
// blue picture, their VOB units in turns. The title plays the opening and
// the first angle: their frames once each, none of the second's, the audio
// ending with the video, and the chapters as lsdvd reads them.
TEST_F(DvdE2eTest, AnAngleBlockPlaysItsFirstAngle) {
  const auto author = [&](const std::string& name, const std::string& picture, int seconds) {
    const std::string file = work_ / (name + ".mpg");
    const std::string length = "duration=" + std::to_string(seconds);
    RunFfmpeg({"-f",   "lavfi",   "-i",      picture + "size=352x240:rate=30000/1001:" + length,
               "-f",   "lavfi",   "-i",      "sine=" + length,
               "-f",   "lavfi",   "-i",      "sine=frequency=600:" + length,
               "-map", "0",       "-map",    "1",
               "-map", "2",       "-target", "ntsc-dvd",
               "-s",   "352x240", "-b:v",    "1M",
               "-c:a", "ac3",     "-b:a",    "96k",
               file});
    return file;
  };
  const std::string opening = author("opening", "testsrc=", 1);
  const std::string other = author("other", "color=c=blue:", 4);
  const std::string film = work_ / "title.mpg";
  const std::filesystem::path disc = work_.path() / "angles";
  const std::string layout = work_ / "angles.xml";
  std::ofstream(layout) << "<dvdauthor dest=\"" << disc.string() << "\"><vmgm/><titleset><titles>"
                        << "<audio lang=\"en\"/><audio lang=\"fr\"/><pgc><vob file=\"" << opening
                        << "\" chapters=\"0\"/><vob file=\"" << film << "\" chapters=\"0\"/><vob file=\"" << other
                        << "\"><cell chapter=\"0\" program=\"0\"/></vob></pgc></titles></titleset></dvdauthor>";
  const CommandResult authored = RunCommand({"dvdauthor", "-x", layout}, {"VIDEO_FORMAT=NTSC"});
  ASSERT_EQ(authored.exitCode, 0) << authored.errorOutput;
  ASSERT_EQ(test_support::InterleaveAngleBlock(disc / "VIDEO_TS", 2), "");
  const std::string vob = (disc / "VIDEO_TS" / "VTS_01_1.VOB").string();
  const long played = VideoPackets(opening) + VideoPackets(film);
  ASSERT_EQ(VideoPackets(vob), played + VideoPackets(other));  // both angles are on the disc
  const CommandResult listed = RunCommand({"lsdvd", "-n", disc.string()});
  ASSERT_NE(listed.output.find("Number of Angles: 2"), std::string::npos) << listed.output;

  const std::string output = work_ / "angles.mkv";
  const CommandResult run = RunQuorvex({disc.string(), output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "quorvex: " + (disc / "VIDEO_TS").string() +
                                 ": title 1 (VTS_01_0.IFO), the title the disc plays first, 0:00:05 in 2 cells\n");
  EXPECT_EQ(VideoPackets(output), played);
  const std::vector<double> ends = StreamEnds(output);
  ASSERT_EQ(ends.size(), 3u);
  for (const double end : ends) EXPECT_NEAR(end, ends[0], 0.033);  // within an AC-3 frame of the video's end
  const CommandResult decoded = RunCommand({"ffmpeg", "-v", "error", "-i", output, "-map", "0", "-f", "null", "-"});
  EXPECT_EQ(decoded.exitCode, 0);
  EXPECT_EQ(decoded.errorOutput, "");
  // No picture of the second angle: the blue one.
  const CommandResult blue = RunCommand({"ffmpeg", "-v", "error", "-i", output, "-vf",
                                         "signalstats,metadata=print:key=lavfi.signalstats.UAVG", "-f", "null", "-"});
  EXPECT_EQ(blue.errorOutput.find("UAVG=2"), std::string::npos);
  ExpectSameChapters(Chapters(output), DiscChapters(disc), 0.01);
}

TEST(TitleE2eTest, TheSourcesTitleNamesTheOutput) {
  ScratchDirectory work;
  const std::string media = work / "media.mkv";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=160x120:rate=25", "-f", "lavfi", "-i",
             "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac", media});
  const std::string source = work / "source.mkv";
  ASSERT_EQ(RunCommand({"mkvmerge", "-q", "-o", source, "--title", "My Movie", media}).exitCode, 0);
  ASSERT_EQ(Title(source), "My Movie");
  for (const std::string option : {"-videoOnly", "-audioOnly"}) {
    SCOPED_TRACE(option);
    const std::string output = work / ("out" + option + ".mkv");
    const CommandResult run = RunQuorvex({source, output, option});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ(Title(output), "My Movie");
  }

  const std::string wmv = work / "talk.wmv";
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=160x120:rate=25", "-f", "lavfi", "-i",
             "sine=duration=1", "-c:v", "wmv2", "-c:a", "wmav2", "-metadata", "title=My Talk", wmv});
  const std::string output = work / "talk.mkv";
  const CommandResult run = RunQuorvex({wmv, output});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(Title(output), "My Talk");

  // A source without a title gives none.
  const std::string untitled = work / "untitled.mkv";
  ASSERT_EQ(RunQuorvex({media, untitled, "-videoOnly"}).exitCode, 0);
  EXPECT_EQ(Title(untitled), "");
}

}  // namespace
}  // namespace quorvex::e2e
