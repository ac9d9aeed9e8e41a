// The engine's fast paths write the very file its general path writes. Each
// kind of source the other suites make (Blu-ray, broadcast and HEVC
// transport streams, a DVD programme stream, LPCM, joined recordings, cut
// and damaged streams, AVI, Matroska, a Blu-ray title of two clips) is
// remuxed twice by the same binary, once with QUORVEX_GENERAL_PATH set,
// which turns every fast path off, and the two files are compared packet
// by packet (ffprobe: times, flags, size, a hash of the data; ffmpeg's
// framemd5 of the copied packets) and track by track (mkvmerge -J, the
// random UIDs aside).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bluray_fixture.h"
#include "e2e_support.h"
#include "robustness_support.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

Arguments operator+(Arguments a, const Arguments& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Arguments kPicture{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"};
const Arguments kTone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
// H.264 with B-frames, a keyframe a second and slices of their own: start
// codes of three and four bytes in one access unit.
const Arguments kH264{"-c:v", "libx264", "-preset", "superfast", "-bf", "2", "-g", "25", "-pix_fmt", "yuv420p",
                      "-x264-params", "slices=3"};

void MakeBluray(const std::string& path, const std::string& seconds) {
  RunFfmpeg(kPicture + kTone + kTone + Arguments{"-t", seconds, "-map", "0", "-map", "1", "-map", "2"} + kH264 +
            Arguments{"-c:a:0", "ac3", "-c:a:1", "pcm_bluray", "-f", "mpegts", "-mpegts_m2ts_mode", "1", path});
}

void MakeBroadcast(const std::string& path, const std::string& seconds) {
  RunFfmpeg(kPicture + kTone + Arguments{"-t", seconds} + kH264 +
            Arguments{"-c:a", "ac3", "-b:a", "128k", "-f", "mpegts", path});
}

// Two clips of a film and the navigation files of a disc whose title plays
// them one after the other.
void MakeBlurayTitle(const fs::path& root) {
  const fs::path stream = root / "BDMV" / "STREAM";
  fs::create_directories(stream);
  test_support::BlurayTitleDisc disc;
  disc.streams = {{0x1011, 0x1b, ""}, {0x1100, 0x81, "eng"}};
  test_support::BlurayTitlePlaylist film{"00800", {}, {}};
  for (int k = 0; k < 2; ++k) {
    const std::string name = "0000" + std::to_string(k + 1);
    const std::string clip = (stream / (name + ".m2ts")).string();
    RunFfmpeg(kPicture + kTone + Arguments{"-t", "2", "-map", "0", "-map", "1"} + kH264 +
              Arguments{"-c:a", "ac3", "-streamid", "0:0x1011", "-streamid", "1:0x1100", "-output_ts_offset",
                        std::to_string(10 + 7 * k), "-f", "mpegts", "-mpegts_m2ts_mode", "1", clip});
    const CommandResult first = RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                            "stream=start_pts", "-of", "csv=p=0", clip});
    const auto in = static_cast<uint32_t>(std::stoll(first.output) / 2);
    const uint32_t out = in + 2 * 45000;
    disc.clips.push_back({name, in, out});
    film.items.push_back({name, in, out, {}});
  }
  disc.playlists.push_back(film);
  disc.firstTitlePlaylist = 800;
  test_support::WriteBlurayTitles(root.string(), disc);
}

struct Source {
  const char* name;
  const char* fileName;  // the source given to quorvex, in the case's folder
  std::function<void(const fs::path& folder, const std::string& source)> make;
  Arguments options;
};

void PrintTo(const Source& source, std::ostream* os) { *os << source.name; }

const Source kSources[] = {
    {"BlurayWithAc3AndLpcm", "movie.m2ts", [](const fs::path&, const std::string& s) { MakeBluray(s, "3"); }, {}},
    {"BroadcastWithAacAndMp2", "movie.ts",
     [](const fs::path&, const std::string& s) {
       RunFfmpeg(kPicture + kTone + kTone + Arguments{"-t", "3", "-map", "0", "-map", "1", "-map", "2"} + kH264 +
                 Arguments{"-c:a:0", "aac", "-c:a:1", "mp2", "-output_ts_offset", "5000", "-f", "mpegts", s});
     },
     {}},
    {"HevcTransportStream", "hevc.ts",
     [](const fs::path&, const std::string& s) {
       RunFfmpeg(kPicture + kTone + Arguments{"-t", "2", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                              "log-level=error:slices=2", "-c:a", "aac", "-f", "mpegts", s});
     },
     {}},
    {"DvdProgramStream", "movie.vob",
     [](const fs::path&, const std::string& s) {
       RunFfmpeg(kPicture + kTone + Arguments{"-t", "3", "-c:v", "mpeg2video", "-b:v", "100k", "-bf", "2", "-g", "12",
                                              "-c:a", "ac3", "-f", "vob", s});
       AddNavigationPacks(s);
     },
     {}},
    {"JoinedRecordings", "joined.m2ts",
     [](const fs::path& folder, const std::string& s) {
       const std::string clip = folder / "clip.m2ts";
       MakeBluray(clip, "2");
       ASSERT_EQ(RunCommand({"sh", "-c", "cat \"$0\" \"$0\" > \"$1\"", clip, s}).exitCode, 0);
       fs::remove(clip);
     },
     {}},
    {"CutMidGopAndMidPacket", "cut.ts",
     [](const fs::path& folder, const std::string& s) {
       const std::string whole = folder / "whole.ts";
       MakeBroadcast(whole, "3");
       CopyRange(whole, s, fs::file_size(whole) / 188 / 5 * 188 + 77, UINTMAX_MAX);
       fs::remove(whole);
     },
     {}},
    {"TruncatedLastPacket", "truncated.m2ts",
     [](const fs::path& folder, const std::string& s) {
       const std::string whole = folder / "whole.m2ts";
       MakeBluray(whole, "2");
       CopyRange(whole, s, 0, fs::file_size(whole) - 100);
       fs::remove(whole);
     },
     {}},
    {"GarbageOverThePictures", "corrupt.ts",
     [](const fs::path&, const std::string& s) {
       MakeBroadcast(s, "3");
       Overwrite(s, fs::file_size(s) / 2, RandomBytes(16 * 1024, 7));
       Overwrite(s, fs::file_size(s) / 3, std::string(5000, '\0'));
     },
     {}},
    {"ZerosInserted", "zeros.m2ts",
     [](const fs::path& folder, const std::string& s) {
       const std::string clean = folder / "clean.m2ts";
       MakeBluray(clean, "3");
       const std::string bytes = ReadFile(clean);
       const size_t middle = bytes.size() / 2 / 192 * 192 + 40;
       WriteBytes(s, bytes.substr(0, middle) + std::string(100 * 1024, '\0') + bytes.substr(middle));
       fs::remove(clean);
     },
     {}},
    {"AviWithBFrames", "movie.avi",
     [](const fs::path&, const std::string& s) {
       RunFfmpeg(kPicture + kTone + Arguments{"-t", "2"} + kH264 + Arguments{"-c:a", "ac3", s});
     },
     {}},
    {"MatroskaVideo", "movie.mkv",
     [](const fs::path&, const std::string& s) {
       RunFfmpeg(kPicture + kTone + Arguments{"-t", "2"} + kH264 + Arguments{"-c:a", "ac3", s});
     },
     {"-videoOnly"}},
    {"BlurayTitleOfTwoClips", "disc", [](const fs::path&, const std::string& s) { MakeBlurayTitle(s); }, {}},
};

// Every packet of every stream: its stream, times, flags, size and data.
std::string Packets(const std::string& file) {
  const CommandResult probed = RunCommand({"ffprobe", "-v", "error", "-show_data_hash", "MD5", "-show_entries",
                                           "packet=stream_index,pts,dts,duration,flags,size,data_hash", "-of",
                                           "csv=p=0", file});
  EXPECT_EQ(probed.exitCode, 0) << file << ": " << probed.errorOutput;
  return probed.output;
}

// ffmpeg's view of the same: every packet copied, hashed with its times.
std::string CopiedFrames(const std::string& file) {
  const CommandResult copied = RunCommand({"ffmpeg", "-v", "error", "-i", file, "-map", "0", "-c", "copy",
                                           "-fps_mode", "passthrough", "-f", "framemd5", "-"});
  EXPECT_EQ(copied.exitCode, 0) << file << ": " << copied.errorOutput;
  return copied.output;
}

// mkvmerge's description of the file, without what differs from run to run.
nlohmann::json Described(const std::string& file) {
  nlohmann::json described = Identify(file);
  described.erase("file_name");
  if (described.contains("container")) described["container"]["properties"].erase("segment_uid");
  if (described.contains("tracks")) {
    for (nlohmann::json& track : described["tracks"]) track["properties"].erase("uid");
  }
  return described;
}

class FastPathTest : public testing::TestWithParam<Source> {};

TEST_P(FastPathTest, WritesWhatTheGeneralPathWrites) {
  const Source& c = GetParam();
  ScratchDirectory work;
  const std::string source = work / c.fileName;
  c.make(work.path(), source);
  if (HasFatalFailure()) return;

  const std::string fast = work / "fast.mkv";
  const std::string general = work / "general.mkv";
  const CommandResult fastRun = RunQuorvex(Arguments{source, fast, "-no24p"} + c.options);
  const CommandResult generalRun =
      RunQuorvex(Arguments{source, general, "-no24p"} + c.options, {"QUORVEX_GENERAL_PATH=1"});
  ASSERT_EQ(fastRun.exitCode, 0) << fastRun.output << fastRun.errorOutput;
  ASSERT_EQ(generalRun.exitCode, 0) << generalRun.output << generalRun.errorOutput;
  EXPECT_EQ(fastRun.output, generalRun.output);
  EXPECT_EQ(fastRun.errorOutput, generalRun.errorOutput);

  const std::string packets = Packets(fast);
  EXPECT_GT(Lines(packets).size(), 40u);
  EXPECT_EQ(packets, Packets(general));
  EXPECT_EQ(CopiedFrames(fast), CopiedFrames(general));
  const nlohmann::json described = Described(fast);
  EXPECT_FALSE(described.value("tracks", nlohmann::json::array()).empty());
  EXPECT_EQ(described, Described(general));
  EXPECT_EQ(fs::file_size(fast), fs::file_size(general));
}

INSTANTIATE_TEST_SUITE_P(Sources, FastPathTest, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quorvex::e2e
