// Whether a remux keeps what real discs and recordings carry: LPCM sample
// for sample, the pictures' shape, the flags players select tracks by, the
// chapters and attached files of a Matroska source, and a clean header.
// Sources are made with ffmpeg; outputs are judged with mkvmerge -J,
// mkvextract, ffprobe and ffmpeg's hashes of decoded samples.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The first of the only two lines Remux accepts on standard output; any extra line, such as a
// warning, fails the test.
const std::string kMuxing = "Muxing source file to Matroska container. Please wait...";

// Eight channels that all differ, so a lost or swapped channel shows; each
// audio track takes its layout from them.
const std::string kEightTones =
    "aevalsrc=exprs=0.1*sin(2*PI*220*t)|0.1*sin(2*PI*330*t)|0.1*sin(2*PI*440*t)|0.1*sin(2*PI*550*t)|"
    "0.1*sin(2*PI*660*t)|0.1*sin(2*PI*770*t)|0.1*sin(2*PI*880*t)|0.1*sin(2*PI*990*t):c=7.1:s=48000:d=1";

// Takes a by value and appends b, so a caller's vector is never changed; used to put a picture
// input before the rest of an ffmpeg command line.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A lavfi test picture at 25 frames a second, one second long by default; Picture("720x480",
// "0.2") gives five frames.
std::vector<std::string> Picture(const std::string& size, const std::string& duration = "1") {
  return {"-f", "lavfi", "-i", "testsrc2=duration=" + duration + ":size=" + size + ":rate=25"};
}

// ffmpeg's MD5 of one audio stream decoded to 32-bit samples.
std::string SampleHash(const std::string& file, const std::string& map) {
  // Widening every width to 32 bits lets a track stored in 16 or 24 bits hash equal to its source
  // whenever the sample values agree, whatever container holds them.
  CommandResult result =
      RunCommand({"ffmpeg", "-v", "error", "-i", file, "-map", map, "-c:a", "pcm_s32le", "-f", "md5", "-"});
  // The failure is non-fatal and the output is still returned, so the caller's hash comparison
  // fails as well.
  EXPECT_EQ(result.exitCode, 0) << file << " " << map << ": " << result.errorOutput;
  return result.output;
}

// The chapters' times, names and languages, from mkvextract's XML.
std::vector<std::string> Chapters(const std::string& file) {
  std::vector<std::string> chapters;
  // Each matching line is kept from its first '<' onward, so indentation never counts. Two
  // chapters with a start, end, name and language each give the eight lines the chapters test
  // expects.
  for (const std::string& line : Lines(RunCommand({"mkvextract", file, "chapters", "-"}).output)) {
    for (const char* element : {"<ChapterTimeStart>", "<ChapterTimeEnd>", "<ChapterString>", "<ChapterLanguage>"}) {
      // A line holding two of these element names would be pushed once for each name.
      if (line.find(element) != std::string::npos) chapters.push_back(line.substr(line.find('<')));
    }
  }
  return chapters;
}

// The caller's arguments go before the file. Only standard output is returned and the exit code is
// not checked, so a failing probe shows up as an empty or unexpected string.
std::string Probe(const std::string& file, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"ffprobe", "-v", "error"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(file);
  return RunCommand(command).output;
}

// Fixtures are made on first use, once for the whole suite; each test
// copies the ones it works on into its own folder, so outputs never meet.
class FidelityE2eTest : public ::testing::Test {
 protected:
  // One shared folder for all fixtures, made before the first test and removed after the last.
  static void SetUpTestSuite() { fixtures_ = std::make_unique<ScratchDirectory>(); }
  static void TearDownTestSuite() { fixtures_.reset(); }

  // Builds the named fixture in the shared folder. An unknown name makes nothing, and Fixture's
  // copy then fails.
  static void Make(const std::string& name) {
    const ScratchDirectory& f = *fixtures_;
    const std::string target = f / name;
    // Every bluray.m2ts audio stream comes from the same eight tones, narrowed by each aformat
    // filter, so each track's layout differs while the source stays one.
    if (name == "bluray.m2ts") {
      // Blu-ray LPCM in every width ffmpeg writes and in even and odd
      // layouts (the odd ones carry a padding channel), beside H.264 and AC-3.
      RunFfmpeg(Join(Picture("160x120"), {"-f",
                                          "lavfi",
                                          "-i",
                                          kEightTones,
                                          "-map",
                                          "0:v",
                                          "-map",
                                          "1:a",
                                          "-map",
                                          "1:a",
                                          "-map",
                                          "1:a",
                                          "-map",
                                          "1:a",
                                          "-map",
                                          "1:a",
                                          "-map",
                                          "1:a",
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "ultrafast",
                                          "-c:a",
                                          "pcm_bluray",
                                          "-filter:a:0",
                                          "aformat=channel_layouts=mono:sample_fmts=s16",
                                          "-filter:a:1",
                                          "aformat=channel_layouts=stereo:sample_fmts=s32",
                                          "-filter:a:2",
                                          "aformat=channel_layouts=3.0:sample_fmts=s16",
                                          "-filter:a:3",
                                          "aformat=channel_layouts=5.1:sample_fmts=s32",
                                          "-filter:a:4",
                                          "aformat=channel_layouts=7.1:sample_fmts=s32",
                                          "-c:a:5",
                                          "ac3",
                                          "-mpegts_m2ts_mode",
                                          "1",
                                          "-f",
                                          "mpegts",
                                          target}));
    } else if (name == "dvd.vob") {
      // A 16:9 PAL DVD: wide pixels, LPCM in 16 and 24 bits, AC-3.
      RunFfmpeg(Join(Picture("720x576"), {"-f",          "lavfi",
                                          "-i",          kEightTones,
                                          "-map",        "0:v",
                                          "-map",        "1:a",
                                          "-map",        "1:a",
                                          "-map",        "1:a",
                                          "-c:v",        "mpeg2video",
                                          "-aspect",     "16:9",
                                          "-c:a",        "pcm_dvd",
                                          "-filter:a:0", "aformat=channel_layouts=stereo:sample_fmts=s16",
                                          "-filter:a:1", "aformat=channel_layouts=stereo:sample_fmts=s32",
                                          "-c:a:2",      "ac3",
                                          "-ac:a:2",     "2",
                                          "-f",          "vob",
                                          target}));
    } else if (name == "ntsc.ts") {
      // NTSC-sized MPEG-2 flagged 16:9, so the 720x480 frame must be shown about 853 wide.
      RunFfmpeg(Join(Picture("720x480", "0.2"), {"-c:v", "mpeg2video", "-aspect", "16:9", target}));
    } else if (name == "hdv.ts") {
      // 1440x1080 with 4:3 pixels, as HDV and DVB-HD send it.
      RunFfmpeg(
          Join(Picture("1440x1080", "0.2"), {"-vf", "setsar=4/3", "-c:v", "libx264", "-preset", "ultrafast", target}));
    } else if (name == "hevc.ts") {
      // HEVC with 4:3 pixels: 360 × 4/3 = 480 over 270, a 16:9 picture.
      RunFfmpeg(Join(Picture("360x270", "0.2"), {"-vf", "setsar=4/3", "-c:v", "libx265", "-preset", "ultrafast",
                                                 "-x265-params", "log-level=error", target}));
    } else if (name == "mpeg4.avi") {
      // MPEG-4 Part 2 in AVI with 16:11 pixels: 352 × 16/11 = 512 over 288, again about 1.78.
      RunFfmpeg(Join(Picture("352x288", "0.2"), {"-vf", "setsar=16/11", "-c:v", "mpeg4", target}));
    } else if (name == "square.ts") {
      // Square pixels at 320x240 show as exactly 4:3, a case with no pixel aspect to carry.
      RunFfmpeg(Join(Picture("320x240", "0.2"), {"-c:v", "libx264", "-preset", "ultrafast", target}));
    } else if (name == "extras.mkv") {
      // Chapters from a metadata file, a font and a cover picture attached,
      // audio tracks with every flag a player selects by. FLAC, which has no
      // priming delay, keeps every track starting at 0, so the chapters'
      // times need no shifting.
      const std::string chapters = f / "chapters.txt";
      // The printf writes ffmpeg's metadata format, with two chapters of 0–400 ms and 400–1000 ms.
      // The second title holds bytes beyond ASCII written as octal escapes, so a name that is not
      // plain ASCII is carried too.
      ASSERT_EQ(
          RunCommand({"sh", "-c",
                      "printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=400\\ntitle=Opening\\n"
                      "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=400\\nEND=1000\\ntitle=Finale \\303\\251t\\303\\251\\n'"
                      " > \"$0\"",
                      chapters})
              .exitCode,
          0);
      const std::string font = f / "font.ttf";
      // Random bytes are enough for the font, because only its name, type, size and bytes are
      // compared later.
      ASSERT_EQ(RunCommand({"sh", "-c", "head -c 5000 /dev/urandom > \"$0\"", font}).exitCode, 0);
      // One frame written as the JPEG cover.
      RunFfmpeg(Join(Picture("64x48"), {"-frames:v", "1", f / "cover.jpg"}));
      // Three stereo FLAC tracks from the tones, each with the languages, title and dispositions
      // that the flags test's expected rows mirror; two attachments with their MIME types; and the
      // chapters of the metadata input.
      RunFfmpeg(Join(Picture("160x120"), {"-f",
                                          "lavfi",
                                          "-i",
                                          kEightTones,
                                          "-i",
                                          chapters,
                                          "-map",
                                          "0:v",
                                          "-map",
                                          "1:a",
                                          "-map",
                                          "1:a",
                                          "-map",
                                          "1:a",
                                          "-map_chapters",
                                          "2",
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "ultrafast",
                                          "-c:a",
                                          "flac",
                                          "-ac",
                                          "2",
                                          "-metadata:s:a:0",
                                          "language=ger",
                                          "-metadata:s:a:1",
                                          "language=eng",
                                          "-metadata:s:a:1",
                                          "title=Director",
                                          "-disposition:v",
                                          "default",
                                          "-disposition:a:0",
                                          "default+original",
                                          "-disposition:a:1",
                                          "comment+hearing_impaired",
                                          "-disposition:a:2",
                                          "forced+visual_impaired",
                                          "-attach",
                                          font,
                                          "-metadata:s:t:0",
                                          "mimetype=font/ttf",
                                          "-attach",
                                          f / "cover.jpg",
                                          "-metadata:s:t:1",
                                          "mimetype=image/jpeg",
                                          target}));
    }
  }

  // Copies a fixture into this test's folder and answers its new path.
  std::string Fixture(const std::string& name) {
    // Fixtures are made on demand, judged only by whether the file exists, so the first test that
    // needs one pays for it whatever the order.
    if (!fs::exists((*fixtures_) / name)) Make(name);
    const std::string target = work_ / name;
    // Overwriting lets one test copy the same fixture twice without an error.
    fs::copy_file((*fixtures_) / name, target, fs::copy_options::overwrite_existing);
    return target;
  }

  // Remuxes with the given options; the output keeps the frames' own times.
  std::string Remux(const std::string& source, const std::string& output, std::vector<std::string> options = {}) {
    // The source, the output and -no24p go before the caller's options. Remux(s, "a.mkv",
    // {"-videoOnly"}) runs quorvex with s, work/a.mkv, -no24p and -videoOnly.
    options.insert(options.begin(), {source, work_ / output, "-no24p"});
    CommandResult run = RunQuorvex(options);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ(Lines(run.output), (std::vector<std::string>{kMuxing, "Done."}));
    EXPECT_EQ(run.errorOutput, "");
    // The output path is returned even after a failed run, so later checks also report.
    return work_ / output;
  }

  // Static so all tests share the fixtures; work_ is new for each test object, so outputs never
  // meet.
  static std::unique_ptr<ScratchDirectory> fixtures_;
  ScratchDirectory work_;
};

std::unique_ptr<ScratchDirectory> FidelityE2eTest::fixtures_;

// An LPCM track as it must appear in the Matroska output.
struct PcmTrack {
  int channels;
  int bits;  // in the Matroska track
};

// Covers both disc LPCM kinds. For every track the test checks the Matroska codec, layout, width
// and rate, and that the decoded samples are identical.
TEST_F(FidelityE2eTest, DiscLpcmIsKeptSampleForSample) {
  struct Case {
    std::string source;
    std::vector<PcmTrack> pcm;  // the first audio tracks, in order
  };
  // The fixture's s32 tracks are expected as 24-bit tracks, its s16 tracks as 16-bit.
  const std::vector<Case> cases = {
      {"bluray.m2ts", {{1, 16}, {2, 24}, {3, 16}, {6, 24}, {8, 24}}},
      {"dvd.vob", {{2, 16}, {2, 24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string source = Fixture(c.source);
    const std::string output = Remux(source, c.source + ".mkv");
    const json identity = Identify(output);
    const json& tracks = identity["tracks"];
    // For bluray.m2ts that is 1 + 5 + 1 = 7 tracks; for dvd.vob, 1 + 2 + 1 = 4.
    ASSERT_EQ(tracks.size(), c.pcm.size() + 2);  // video, the LPCM tracks, AC-3
    for (size_t i = 0; i < c.pcm.size(); ++i) {
      SCOPED_TRACE("audio " + std::to_string(i));
      // The index i + 1 skips the video track at index 0.
      const json& properties = tracks[i + 1]["properties"];
      EXPECT_EQ(properties["codec_id"], "A_PCM/INT/LIT");
      EXPECT_EQ(properties["audio_channels"], c.pcm[i].channels);
      EXPECT_EQ(properties["audio_bits_per_sample"], c.pcm[i].bits);
      EXPECT_EQ(properties["audio_sampling_frequency"], 48000);
      // "0:a:i" picks the i-th audio stream in both files; they line up only because track order
      // is kept.
      const std::string map = "0:a:" + std::to_string(i);
      EXPECT_EQ(SampleHash(output, map), SampleHash(source, map));
    }
    EXPECT_EQ(tracks[c.pcm.size() + 1]["properties"]["codec_id"], "A_AC3");
    // The LPCM keeps its time against the picture.
    const auto start = [](const std::string& file, const std::string& stream) {
      return std::stod(
          Probe(file, {"-select_streams", stream, "-show_entries", "stream=start_time", "-of", "csv=p=0"}));
    };
    // Only the gap between the audio start and the video start is compared, within a millisecond,
    // so a shift of the whole file still passes.
    EXPECT_NEAR(start(output, "a:0") - start(output, "v:0"), start(source, "a:0") - start(source, "v:0"), 0.001);
  }
}

TEST_F(FidelityE2eTest, DemuxedLpcmIsAWavFileWithEverySample) {
  const std::string source = Fixture("bluray.m2ts");
  ScratchDirectory folder;
  // -demux with -audioOnly writes each audio track as its own file next to the named output.
  CommandResult run = RunQuorvex({source, folder / "out.mkv", "-demux", "-audioOnly"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  // Each row holds the file, the source stream it must equal, the codec ffprobe must report and
  // the channel count. The s32 sources are expected back as 24-bit WAV.
  const std::vector<std::vector<std::string>> outputs = {{"out.2.mpa", "0:a:0", "pcm_s16le", "1"},
                                                         {"out.3.mpa", "0:a:1", "pcm_s24le", "2"},
                                                         {"out.4.mpa", "0:a:2", "pcm_s16le", "3"},
                                                         {"out.5.mpa", "0:a:3", "pcm_s24le", "6"},
                                                         {"out.6.mpa", "0:a:4", "pcm_s24le", "8"}};
  for (const std::vector<std::string>& output : outputs) {
    SCOPED_TRACE(output[0]);
    const std::string file = folder / output[0];
    // The CSV prints the stream line before the format line, so the first row must read
    // "pcm_s16le,1" and then "wav".
    EXPECT_EQ(Probe(file, {"-show_entries", "format=format_name:stream=codec_name,channels", "-of", "csv=p=0"}),
              output[2] + "," + output[3] + "\nwav\n");
    EXPECT_EQ(SampleHash(file, "0:a:0"), SampleHash(source, output[1]));
  }
  // mkvmerge takes such a file as it is.
  const std::string merged = folder / "merged.mkv";
  // The six-channel file is given to mkvmerge as it is and must come back with the same samples.
  EXPECT_EQ(RunCommand({"mkvmerge", "-q", "-o", merged, folder / "out.5.mpa"}).exitCode, 0);
  EXPECT_EQ(SampleHash(merged, "0:a:0"), SampleHash(source, "0:a:3"));
}

// The display aspect from mkvmerge's display_dimensions must match what each source's frame size
// and pixel shape imply.
TEST_F(FidelityE2eTest, PicturesKeepTheirShape) {
  struct Case {
    std::string source;
    double displayAspect;  // width over height as the picture is shown
  };
  // Derived values: 16/9 ≈ 1.778, 360 × 4/3 / 270 ≈ 1.778, 352 × 16/11 / 288 ≈ 1.778, and 4/3 ≈
  // 1.333.
  const std::vector<Case> cases = {
      {"dvd.vob", 16.0 / 9},
      {"ntsc.ts", 16.0 / 9},
      {"hdv.ts", 16.0 / 9},
      {"hevc.ts", 360.0 * 4 / 3 / 270},
      {"mpeg4.avi", 352.0 * 16 / 11 / 288},
      {"square.ts", 4.0 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string output = Remux(Fixture(c.source), c.source + ".mkv", {"-videoOnly"});
    const json identity = Identify(output);
    ASSERT_EQ(identity["tracks"].size(), 1u);
    const json& video = identity["tracks"][0]["properties"];
    // A missing value gives "", which has no 'x', so the next assertion fails with the empty
    // string shown.
    const std::string display = video.value("display_dimensions", "");
    const size_t x = display.find('x');
    ASSERT_NE(x, std::string::npos) << display;
    const double aspect = std::stod(display.substr(0, x)) / std::stod(display.substr(x + 1));
    // The tolerance is 0.5% of the expected value, about 0.009 for 16:9, enough for display sizes
    // rounded to whole pixels.
    EXPECT_NEAR(aspect, c.displayAspect, 0.005 * c.displayAspect) << display;
    EXPECT_NE(video.value("display_unit", 0), 4);  // never "unknown"
  }
}

TEST_F(FidelityE2eTest, FirstVideoAndAudioAreDefaultWhenTheSourceMarksNone) {
  const json identity = Identify(Remux(Fixture("bluray.m2ts"), "flags.mkv"));
  std::vector<bool> defaults;
  // The default flag of every track, in order; the code assumes mkvmerge always reports
  // default_track.
  for (const json& track : identity["tracks"]) defaults.push_back(track["properties"]["default_track"]);
  // bluray.m2ts gives video and six audio tracks. Only the first video and the first audio may be
  // marked default.
  EXPECT_EQ(defaults, (std::vector<bool>{true, true, false, false, false, false, false}));
}

TEST_F(FidelityE2eTest, MatroskaSourceFlagsNamesAndLanguagesTravel) {
  // -audioOnly drops the video, so indexes 0 to 2 are the three FLAC tracks.
  const json identity = Identify(Remux(Fixture("extras.mkv"), "flags.mkv", {"-audioOnly"}));
  const json& tracks = identity["tracks"];
  ASSERT_EQ(tracks.size(), 3u);
  struct Expected {
    std::string language;
    std::string name;
    bool isDefault, original, commentary, hearingImpaired, forced, visualImpaired;
  };
  // The third track was given no language, so it must read "und"; a missing language is also taken
  // as "und".
  const std::vector<Expected> expected = {
      {"ger", "", true, true, false, false, false, false},
      {"eng", "Director", false, false, true, true, false, false},
      {"und", "", false, false, false, false, true, true},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("audio " + std::to_string(i));
    const json& p = tracks[i]["properties"];
    // Every value() default reads an absent key as "und", "" or false, so an omitted flag counts
    // as off.
    EXPECT_EQ(p.value("language", "und"), expected[i].language);
    EXPECT_EQ(p.value("track_name", ""), expected[i].name);
    EXPECT_EQ(p.value("default_track", false), expected[i].isDefault);
    EXPECT_EQ(p.value("flag_original", false), expected[i].original);
    EXPECT_EQ(p.value("flag_commentary", false), expected[i].commentary);
    EXPECT_EQ(p.value("flag_hearing_impaired", false), expected[i].hearingImpaired);
    EXPECT_EQ(p.value("forced_track", false), expected[i].forced);
    EXPECT_EQ(p.value("flag_visual_impaired", false), expected[i].visualImpaired);
  }
}

TEST_F(FidelityE2eTest, ChaptersAndAttachmentsOfAMatroskaSourceAreKept) {
  const std::string source = Fixture("extras.mkv");
  const std::vector<std::string> sourceChapters = Chapters(source);
  // Two chapters with four elements each.
  ASSERT_EQ(sourceChapters.size(), 8u);
  const json sourceIdentity = Identify(source);
  ASSERT_EQ(sourceIdentity["attachments"].size(), 2u);
  // Chapters and attachments must survive whichever kind of track is dropped.
  for (const std::string option : {"-audioOnly", "-videoOnly"}) {
    SCOPED_TRACE(option);
    const std::string output = Remux(source, "extras" + option + ".mkv", {option});
    EXPECT_EQ(Chapters(output), sourceChapters);
    const json identity = Identify(output);
    ASSERT_EQ(identity["attachments"].size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const json& attached = identity["attachments"][i];
      const json& original = sourceIdentity["attachments"][i];
      EXPECT_EQ(attached["file_name"], original["file_name"]);
      EXPECT_EQ(attached["content_type"], original["content_type"]);
      EXPECT_EQ(attached["size"], original["size"]);
      // The option and the index go into the name, so the two passes never overwrite each other's
      // extracted copies.
      const std::string copy = work_ / ("attached" + option + std::to_string(i));
      // mkvextract addresses an attachment by the id mkvmerge reports, in the form id:path.
      const std::string id = std::to_string(attached["id"].get<int>());
      ASSERT_EQ(RunCommand({"mkvextract", output, "attachments", id + ":" + copy}).exitCode, 0);
      const std::string name = original["file_name"];
      // The source file is found in the shared folder by the file name the source recorded for the
      // attachment.
      EXPECT_EQ(ReadFile(copy), ReadFile((*fixtures_) / name)) << name;
    }
  }
}

// Checks the container's application fields, the absence of global tags, and that a bit depth
// appears only on the LPCM track.
TEST_F(FidelityE2eTest, HeaderNamesQuorvexAndHoldsNothingStray) {
  const json identity = Identify(Remux(Fixture("dvd.vob"), "header.mkv"));
  const json& container = identity["container"]["properties"];
  EXPECT_EQ(container["writing_application"], std::string("quorvex ") + QUORVEX_VERSION_TEXT);
  // rfind at position 0 is a prefix test, so the muxing application must begin with "Lavf".
  EXPECT_EQ(container["muxing_application"].get<std::string>().rfind("Lavf", 0), 0u);
  EXPECT_TRUE(identity["global_tags"].empty()) << identity["global_tags"];
  // A bit depth only where the track has one: LPCM yes, AC-3 no.
  const json& tracks = identity["tracks"];
  // dvd.vob gives video, two LPCM tracks and AC-3.
  ASSERT_EQ(tracks.size(), 4u);
  // Index 1 is the stereo 16-bit LPCM track.
  EXPECT_EQ(tracks[1]["properties"].value("audio_bits_per_sample", 0), 16);
  EXPECT_FALSE(tracks[3]["properties"].contains("audio_bits_per_sample")) << tracks[3];
}

}  // namespace
}  // namespace quorvex::e2e
