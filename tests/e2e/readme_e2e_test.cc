// The README's typical runs, run as written on media made for them, so that
// what it promises a new user stays true.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bluray_fixture.h"
#include "e2e_support.h"

namespace quorvex::e2e {
namespace {

// The commands of the README's block after "Typical runs:", each as its
// words, its comment left out.
std::vector<std::vector<std::string>> TypicalRuns() {
  // If the README cannot be opened, getline fails at once and no runs come back, so the count
  // assertion below reports it rather than this reader.
  std::ifstream readme(QUORVEX_README);
  std::vector<std::vector<std::string>> runs;
  std::string line;
  bool inBlock = false;
  while (std::getline(readme, line)) {
    // Nothing before the exact line "Typical runs:" is looked at.
    if (line == "Typical runs:") {
      inBlock = true;
      continue;
    }
    if (!inBlock) continue;
    // Only lines that begin with four spaces and "quorvex " are runs. The first other line after a
    // run ends the block; other lines before the first run, such as a blank line, are skipped.
    if (line.rfind("    quorvex ", 0) != 0) {
      if (!runs.empty()) break;
      continue;
    }
    // With no '#', find gives npos and the whole line stays. So "    quorvex a.m2ts b.mkv # note"
    // becomes the words {"quorvex", "a.m2ts", "b.mkv"}.
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> run;
    for (std::string word; words >> word;) run.push_back(word);
    runs.push_back(run);
  }
  return runs;
}

// default_duration is nanoseconds per frame, so 40000000 gives 1e9 / 40000000 = 25. The first
// video track decides, and 0 means there is none.
double FramesPerSecond(const std::string& file) {
  const nlohmann::json identified = Identify(file);
  for (const auto& track : identified["tracks"]) {
    if (track["type"] == "video") return 1e9 / track["properties"]["default_duration"].get<double>();
  }
  return 0;
}

TEST(ReadmeE2eTest, TheTypicalRunsWorkAsWritten) {
  ScratchDirectory work;
  const std::filesystem::path root = work.path();

  // A Blu-ray folder around one 6 s clip, its playlist with two chapters.
  const std::filesystem::path bluray = root / "bluray";
  std::filesystem::create_directories(bluray / "BDMV" / "STREAM");
  const std::string clip = (bluray / "BDMV" / "STREAM" / "00800.m2ts").string();
  RunFfmpeg({"-f",
             "lavfi",
             "-i",
             "testsrc2=duration=6:size=320x180:rate=24000/1001",
             "-f",
             "lavfi",
             "-i",
             "sine=duration=6",
             "-map",
             "0",
             "-map",
             "1",
             "-c:v",
             "libx264",
             "-preset",
             "ultrafast",
             "-c:a",
             "ac3",
             "-streamid",
             "0:0x1011",
             "-streamid",
             "1:0x1100",
             "-f",
             "mpegts",
             "-mpegts_m2ts_mode",
             "1",
             clip});
  // The clip information needs the clip's real first timestamp, not zero.
  const CommandResult probed =
      RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", clip});
  // Seconds become 45 kHz ticks: a start of 1.4 s gives 63000, and the 6 s clip ends 270000 ticks
  // later.
  const auto start = static_cast<uint32_t>(std::lround(std::stod(probed.output) * 45000));
  // Video is on 0x1011 and AC-3 on 0x1100, marked "fre". The playlist's two chapter marks lie at
  // the clip's start and one second (45000 ticks) into it.
  test_support::WriteBlurayNavigation(bluray.string(),
                                      {"00800",
                                       {{0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}},
                                       start,
                                       start + 6 * 45000,
                                       {{"00001", {"00800"}, start, start + 6 * 45000, {start, start + 45000}}},
                                       ""});

  // A DVD authored by dvdauthor.
  const std::string program = (root / "dvd.mpg").string();
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x240:rate=30000/1001:duration=3", "-f", "lavfi", "-i",
             "sine=duration=3", "-target", "ntsc-dvd", "-s", "352x240", "-b:v", "1M", program});
  const std::string layout = (root / "dvd.xml").string();
  std::ofstream(layout) << "<dvdauthor dest=\"" << (root / "dvd").string()
                        << "\"><vmgm/><titleset><titles><pgc><vob file=\"" << program
                        << "\"/></pgc></titles></titleset></dvdauthor>";
  // dvdauthor builds the disc folder from the one-title layout just written, with
  // VIDEO_FORMAT=NTSC matching the ntsc-dvd target.
  ASSERT_EQ(RunCommand({"dvdauthor", "-x", layout}, {"VIDEO_FORMAT=NTSC"}).exitCode, 0);

  // A TV recording: MPEG-2 video and MPEG audio in a transport stream.
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=3", "-f", "lavfi", "-i", "sine=duration=3",
             "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts", (root / "recording.ts").string()});

  const std::vector<std::vector<std::string>> runs = TypicalRuns();
  // Four runs are expected, so a README block that moved or changed shape fails here and not as
  // four silent passes.
  ASSERT_EQ(runs.size(), 4u) << "the README's typical runs are not where this test looks";
  for (const std::vector<std::string>& words : runs) {
    std::vector<std::string> arguments;
    std::string shown;
    for (size_t i = 1; i < words.size(); ++i) {
      shown += " " + words[i];
      // A word starting with '-' is an option and passes as written. Any other word is a file name
      // and is placed under the scratch root, so the README's relative names find the media made
      // above.
      arguments.push_back(words[i][0] == '-' ? words[i] : (root / words[i]).string());
    }
    SCOPED_TRACE("quorvex" + shown);
    const CommandResult run = RunQuorvex(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    // The size check keeps substr from throwing when the output is shorter than "Done.\n".
    EXPECT_TRUE(run.output.size() >= 6 && run.output.substr(run.output.size() - 6) == "Done.\n") << run.output;
  }
  EXPECT_TRUE(std::filesystem::exists(root / "film.mkv"));
  EXPECT_TRUE(std::filesystem::exists(root / "recording.mkv"));
  // ASSERT, so FramesPerSecond never runs on a missing file. That file's video must then run at 25
  // fps, within 0.01.
  ASSERT_TRUE(std::filesystem::exists(root / "film.new.mkv"));
  EXPECT_NEAR(FramesPerSecond((root / "film.new.mkv").string()), 25.0, 0.01);
}

}  // namespace
}  // namespace quorvex::e2e
