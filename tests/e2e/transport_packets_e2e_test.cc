// Transport streams as files hold them: Blu-ray's 192-byte packets whose
// 4-byte headers may hold the sync byte's value, 204-byte packets with error
// correction after them, and recordings joined end to end. Fixtures are
// ffmpeg output, rewritten in place; the results are checked with ffprobe
// against a clean copy of the source.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "robustness_support.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;

using Arguments = std::vector<std::string>;

const char kDone[] = "Done.";
const char kDamageLine[] = "damaged data at byte ";

Arguments operator+(Arguments a, const Arguments& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A recording of H.264 (a keyframe a second, B-frames) and AC-3.
void MakeRecording(const std::string& path, const std::string& picture, const std::string& seconds,
                   const Arguments& extra = {}) {
  RunFfmpeg(Arguments{"-f",       "lavfi",     "-i",   picture + "=size=320x240:rate=24",
                      "-f",       "lavfi",     "-i",   "sine=sample_rate=48000",
                      "-t",       seconds,     "-c:v", "libx264",
                      "-preset",  "superfast", "-g",   "24",
                      "-pix_fmt", "yuv420p",   "-c:a", "ac3",
                      "-b:a",     "128k"} +
            extra + Arguments{"-f", "mpegts", path});
}

// Every packet's stream, times, size and content, as ffprobe reads them:
// equal lists mean the same frames with the same timestamps.
std::string PacketList(const std::string& path) {
  const CommandResult result =
      RunCommand({"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts,dts,duration,size,flags",
                  "-show_data_hash", "md5", "-of", "csv", path});
  EXPECT_EQ(result.exitCode, 0) << path;
  return result.output;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Writes `value` at `position` of the bytes each packet carries beside its
// 188 (a 192-byte packet's header, a 204-byte packet's trailer), in packets
// [first, first + count).
void FillExtraBytes(const std::string& path, size_t packetSize, size_t position, size_t first, size_t count) {
  std::string bytes = ReadFile(path);
  const size_t extraStart = packetSize == 192 ? 0 : 188;
  const size_t packets = bytes.size() / packetSize;
  for (size_t i = first; i < packets && i < first + count; ++i) bytes[i * packetSize + extraStart + position] = 0x47;
  WriteBytes(path, bytes);
}

int PidOf(const std::string& bytes, size_t syncAt) {
  return ((static_cast<unsigned char>(bytes[syncAt + 1]) & 0x1F) << 8) | static_cast<unsigned char>(bytes[syncAt + 2]);
}

// Drops `count` packets of stream `pid` from the middle of its packets on,
// none that starts a PES packet: packets lost in reception. Answers the
// offset of the first packet dropped.
size_t DropPackets(const std::string& path, size_t packetSize, int pid, size_t count) {
  const std::string bytes = ReadFile(path);
  const size_t sync = packetSize == 192 ? 4 : 0;
  size_t total = 0;
  for (size_t at = 0; at + packetSize <= bytes.size(); at += packetSize)
    total += PidOf(bytes, at + sync) == pid ? 1 : 0;
  std::string kept;
  size_t seen = 0;
  size_t dropped = 0;
  size_t first = 0;
  for (size_t at = 0; at + packetSize <= bytes.size(); at += packetSize) {
    const bool unitStart = (static_cast<unsigned char>(bytes[at + sync + 1]) & 0x40) != 0;
    if (PidOf(bytes, at + sync) == pid && ++seen >= total / 2 && dropped < count && !unitStart) {
      if (dropped++ == 0) first = at;
      continue;
    }
    kept += bytes.substr(at, packetSize);
  }
  EXPECT_EQ(dropped, count);
  WriteBytes(path, kept);
  return first;
}

// One clean six-second Blu-ray clip and one clean 204-byte packet stream,
// with what ffprobe and quorvex make of them, for every header case.
class PacketHeaderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDirectory;
    MakeRecording(Clean(192), "testsrc2", "6", {"-mpegts_m2ts_mode", "1"});
    // ffmpeg writes no 204-byte packets: 16 zero bytes after each packet.
    const std::string plain = *dir_ / "plain.ts";
    MakeRecording(plain, "testsrc2", "6");
    const std::string bytes = ReadFile(plain);
    std::string corrected;
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188) corrected += bytes.substr(at, 188) + std::string(16, '\0');
    WriteBytes(Clean(204), corrected);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Clean(size_t packetSize) { return *dir_ / ("clean-" + std::to_string(packetSize) + ".ts"); }

  static ScratchDirectory* dir_;
};

ScratchDirectory* PacketHeaderTest::dir_ = nullptr;

// Arrival times hold the sync byte's value in a header byte for whole
// stretches; a reader that looks for the first such byte reads every
// packet askew while they do. Every frame must arrive however they fall.
TEST_F(PacketHeaderTest, EveryFrameArrivesWhateverTheBytesBesideEachPacketHold) {
  struct Stretch {
    const char* name;
    size_t first;
    size_t count;
  };
  const Stretch stretches[] = {{"at the start", 0, 400}, {"in the middle", 1200, 600}, {"everywhere", 0, SIZE_MAX}};
  for (const size_t packetSize : {size_t{192}, size_t{204}}) {
    const std::vector<ProbedStream> source = ProbeStreams(Clean(packetSize));
    ASSERT_EQ(StreamKinds(source), "video:h264 audio:ac3");
    const std::string cleanOutput = *dir_ / ("clean-" + std::to_string(packetSize) + ".mkv");
    ASSERT_EQ(RunQuorvex({Clean(packetSize), cleanOutput, "-no24p"}).exitCode, 0);
    const std::string expected = PacketList(cleanOutput);
    ASSERT_EQ(CountOf(expected, "\n"), static_cast<size_t>(source[0].packets + source[1].packets));
    // Each byte of a header, or a trailer's first, middle and last.
    const std::vector<size_t> positions =
        packetSize == 192 ? std::vector<size_t>{0, 1, 2, 3} : std::vector<size_t>{0, 7, 15};
    for (const size_t position : positions) {
      for (const Stretch& stretch : stretches) {
        SCOPED_TRACE(std::to_string(packetSize) + "-byte packets, byte " + std::to_string(position) + " " +
                     stretch.name);
        const std::string altered = *dir_ / "altered.ts";
        fs::copy_file(Clean(packetSize), altered, fs::copy_options::overwrite_existing);
        FillExtraBytes(altered, packetSize, position, stretch.first, stretch.count);
        const std::string output = *dir_ / "altered.mkv";
        fs::remove(output);
        const CommandResult result = RunQuorvex({altered, output, "-no24p"});
        EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
        EXPECT_EQ(LastLine(result.output), kDone);
        EXPECT_EQ(CountOf(result.errorOutput, kDamageLine), 0u) << result.errorOutput;
        const std::vector<ProbedStream> copied = ProbeStreams(output);
        ASSERT_EQ(copied.size(), 2u);
        EXPECT_EQ(copied[0].packets, source[0].packets);
        EXPECT_EQ(copied[1].packets, source[1].packets);
        EXPECT_EQ(PacketList(output), expected);
      }
    }
  }
}

// Two complete recordings joined with `cat`: a new programme table, every
// stream's counter starting again. Nothing is damaged there.
TEST(TransportJoinTest, RecordingsJoinedEndToEndKeepEveryFrameWithoutADamageLine) {
  for (const bool bluray : {false, true}) {
    SCOPED_TRACE(bluray ? ".m2ts" : ".ts");
    ScratchDirectory dir;
    const Arguments layout = bluray ? Arguments{"-mpegts_m2ts_mode", "1"} : Arguments{};
    const std::string first = dir / "first.ts";
    const std::string second = dir / "second.ts";
    MakeRecording(first, "testsrc2", "4", layout);
    MakeRecording(second, "testsrc", "3", layout);
    const std::string joined = dir / (bluray ? "joined.m2ts" : "joined.ts");
    WriteBytes(joined, ReadFile(first) + ReadFile(second));

    const CommandResult result = RunQuorvex({joined, dir / "out.mkv", "-no24p"});
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(LastLine(result.output), kDone);
    EXPECT_EQ(result.errorOutput.find(kDamageLine), std::string::npos) << result.errorOutput;
    const std::vector<ProbedStream> a = ProbeStreams(first);
    const std::vector<ProbedStream> b = ProbeStreams(second);
    const std::vector<ProbedStream> copied = ProbeStreams(dir / "out.mkv");
    ASSERT_EQ(StreamKinds(copied), "video:h264 audio:ac3");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(copied[0].packets, a[0].packets + b[0].packets);
    EXPECT_EQ(copied[1].packets, a[1].packets + b[1].packets);
  }
}

// Packets lost in the second recording of a join still make their one
// line, at a true offset of the file, in the stretch where they were lost.
TEST(TransportJoinTest, PacketsLostAfterAJoinStillGetTheirLine) {
  for (const bool bluray : {false, true}) {
    SCOPED_TRACE(bluray ? ".m2ts" : ".ts");
    ScratchDirectory dir;
    const Arguments layout = bluray ? Arguments{"-mpegts_m2ts_mode", "1"} : Arguments{};
    const size_t packetSize = bluray ? 192 : 188;
    const std::string first = dir / "first.ts";
    const std::string second = dir / "second.ts";
    MakeRecording(first, "testsrc2", "4", layout);
    MakeRecording(second, "testsrc", "3", layout);
    // ffmpeg numbers the video stream 0x100, or 0x1011 in Blu-ray's scheme.
    const int videoPid = bluray ? 0x1011 : 0x100;
    const size_t lost = DropPackets(second, packetSize, videoPid, 3);
    const std::string joined = dir / (bluray ? "joined.m2ts" : "joined.ts");
    const size_t join = fs::file_size(first);
    WriteBytes(joined, ReadFile(first) + ReadFile(second));

    const CommandResult result = RunQuorvex({joined, dir / "out.mkv", "-no24p"});
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(LastLine(result.output), kDone);
    ASSERT_EQ(CountOf(result.errorOutput, kDamageLine), 1u) << result.errorOutput;
    const size_t at = result.errorOutput.find(kDamageLine) + std::string(kDamageLine).size();
    const int64_t offset = std::stoll(result.errorOutput.substr(at));
    // The packet the loss broke starts before it, within a few frames.
    EXPECT_GT(offset, static_cast<int64_t>(join)) << result.errorOutput;
    EXPECT_LE(offset, static_cast<int64_t>(join + lost)) << result.errorOutput;
    EXPECT_GT(offset, static_cast<int64_t>(join + lost) - (1 << 20)) << result.errorOutput;
    // The file's own offset of a packet's first byte, header and all.
    EXPECT_EQ(static_cast<size_t>(offset) % packetSize, 0u) << result.errorOutput;
  }
}

}  // namespace
}  // namespace quorvex::e2e
