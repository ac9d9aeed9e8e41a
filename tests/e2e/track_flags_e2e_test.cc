// The flags players select tracks by: a Matroska source's are written as
// they stand, whichever streams a run takes, none set included; a source
// whose container has no such flags (a transport stream, WMV) gets its
// first video and first audio track marked default. Sources are made with
// ffmpeg and mkvmerge; outputs are judged with mkvmerge -J and mkvinfo.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Each track as "type" followed by the flags it has set, in mkvmerge's words.
std::vector<std::string> TrackFlags(const std::string& file) {
  const json identity = json::parse(RunCommand({"mkvmerge", "-J", file}).output, nullptr, false);
  std::vector<std::string> tracks;
  if (!identity.contains("tracks")) return tracks;
  for (const json& track : identity["tracks"]) {
    const json& properties = track["properties"];
    std::string described = track["type"];
    for (const char* flag : {"default_track", "forced_track", "flag_commentary", "flag_hearing_impaired",
                             "flag_visual_impaired", "flag_original"}) {
      if (properties.value(flag, false)) described += std::string(" ") + flag;
    }
    tracks.push_back(described);
  }
  return tracks;
}

class TrackFlagsE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures_ = std::make_unique<ScratchDirectory>();
    const ScratchDirectory& at = *fixtures_;
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=320x240:rate=25", "-c:v", "libx264", "-preset",
               "ultrafast", "-f", "h264", at / "video.h264"});
    RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", at / "first.aac"});
    RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=1:frequency=880", "-c:a", "ac3", at / "second.ac3"});
    // Every track's default flag cleared.
    MakeMatroska(at / "unmarked.mkv", {"--default-track-flag", "0:no", at / "video.h264", "--default-track-flag",
                                       "0:no", at / "first.aac", "--default-track-flag", "0:no", at / "second.ac3"});
    // The video unmarked, a forced commentary, and as the default track
    // (mkvmerge leaves its flag out: Matroska's default, 1, holds) the one
    // for the impaired in the original language.
    MakeMatroska(at / "marked.mkv", {"--default-track-flag", "0:no", at / "video.h264", "--default-track-flag", "0:no",
                                     "--forced-display-flag", "0:yes", "--commentary-flag", "0:yes", at / "first.aac",
                                     "--hearing-impaired-flag", "0:yes", "--visual-impaired-flag", "0:yes",
                                     "--original-flag", "0:yes", at / "second.ac3"});
    for (const auto& [name, codecs] :
         {std::pair<std::string, std::vector<std::string>>{"recording.ts", {"-c:v", "copy", "-c:a", "copy"}},
          std::pair<std::string, std::vector<std::string>>{"clip.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}}}) {
      std::vector<std::string> arguments{
          "-i", at / "video.h264", "-i", at / "first.aac", "-i", at / "second.ac3", "-map", "0", "-map", "1", "-map",
          "2"};
      arguments.insert(arguments.end(), codecs.begin(), codecs.end());
      arguments.push_back(at / name);
      RunFfmpeg(arguments);
    }
  }
  static void TearDownTestSuite() { fixtures_.reset(); }

  static void MakeMatroska(const std::string& path, const std::vector<std::string>& tracks) {
    std::vector<std::string> command{"mkvmerge", "-q", "-o", path};
    command.insert(command.end(), tracks.begin(), tracks.end());
    const CommandResult made = RunCommand(command);
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }

  static std::unique_ptr<ScratchDirectory> fixtures_;
  ScratchDirectory work_;
};

std::unique_ptr<ScratchDirectory> TrackFlagsE2eTest::fixtures_;

TEST_F(TrackFlagsE2eTest, MatroskaFlagsStandAsTheyAreAndOtherSourcesGetDefaults) {
  const std::string kMarkedAudio[] = {"audio forced_track flag_commentary",
                                      "audio default_track flag_hearing_impaired flag_visual_impaired flag_original"};
  struct Case {
    std::string source;
    std::vector<std::string> options;
    std::vector<std::string> tracks;
  };
  const std::vector<Case> cases = {
      {"unmarked.mkv", {"-videoonly"}, {"video"}},
      {"unmarked.mkv", {"-audioonly"}, {"audio", "audio"}},
      {"unmarked.mkv", {"-videoonly", "-24p"}, {"video"}},
      {"marked.mkv", {"-videoonly"}, {"video"}},
      {"marked.mkv", {"-audioonly"}, {kMarkedAudio[0], kMarkedAudio[1]}},
      {"recording.ts", {}, {"video default_track", "audio default_track", "audio"}},
      {"recording.ts", {"-audioonly"}, {"audio default_track", "audio"}},
      {"clip.wmv", {}, {"video default_track", "audio default_track", "audio"}},
  };
  // The sources say what they should.
  ASSERT_EQ(TrackFlags(*fixtures_ / "unmarked.mkv"), (std::vector<std::string>{"video", "audio", "audio"}));
  ASSERT_EQ(TrackFlags(*fixtures_ / "marked.mkv"),
            (std::vector<std::string>{"video", kMarkedAudio[0], kMarkedAudio[1]}));
  for (const Case& c : cases) {
    std::string label = c.source;
    for (const std::string& option : c.options) label += " " + option;
    SCOPED_TRACE(label);
    const std::string source = *fixtures_ / c.source;
    const std::string output = work_ / "out.mkv";
    std::vector<std::string> arguments{source, output};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult run = RunQuorvex(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ(TrackFlags(output), c.tracks);
    // A cleared flag is written as 0: Matroska's default for an absent one is 1.
    const std::string info = RunCommand({"mkvinfo", output}).output;
    size_t cleared = 0;
    for (size_t at = info.find("\"Default track\" flag: 0"); at != std::string::npos;
         at = info.find("\"Default track\" flag: 0", at + 1)) {
      ++cleared;
    }
    size_t unmarked = 0;
    for (const std::string& track : c.tracks) unmarked += track.find("default_track") == std::string::npos ? 1 : 0;
    EXPECT_EQ(cleared, unmarked) << info;
  }
}

}  // namespace
}  // namespace quorvex::e2e
