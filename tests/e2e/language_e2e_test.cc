// Track languages as a remux writes them: a Blu-ray's clip information over
// the streams' own descriptors, a TrueHD track's AC-3 core with the track's
// language, and every code in the form Matroska's Language element holds
// (ISO 639-2/B), or und with a line. Sources are made with ffmpeg, some
// bent in place (a broadcast's two-letter code, a TrueHD track's core on
// its PID as a Blu-ray carries it); results are read with mkvmerge -J and
// ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bluray_fixture.h"
#include "e2e_support.h"
#include "ts_rewrite.h"

namespace quorvex::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kMuxingDone = "Muxing source file to Matroska container. Please wait...\nDone.\n";

// "codec_name language" of each stream as ffprobe reads it; the codec
// alone where the stream has no language.
std::vector<std::string> ProbedLanguages(const std::string& file) {
  const CommandResult probed = RunCommand(
      {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name:stream_tags=language", "-of", "json", file});
  EXPECT_EQ(probed.exitCode, 0) << probed.errorOutput;
  const json streams = json::parse(probed.output, nullptr, false);
  std::vector<std::string> languages;
  if (!streams.contains("streams")) return languages;
  for (const json& stream : streams["streams"]) {
    std::string line = stream.value("codec_name", "");
    if (stream.contains("tags") && stream["tags"].contains("language")) {
      line += " " + stream["tags"]["language"].get<std::string>();
    }
    languages.push_back(line);
  }
  return languages;
}

double StartTime(const std::string& file) {
  const CommandResult probed =
      RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", file});
  EXPECT_EQ(probed.exitCode, 0) << probed.errorOutput;
  return std::stod(probed.output);
}

// Two seconds of small video for every source, at film rate; -no24p keeps
// it from being re-timed.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=duration=2:size=160x120:rate=24000/1001"};

std::vector<std::string> Tones(size_t count) {
  std::vector<std::string> arguments;
  for (size_t i = 0; i < count; ++i) {
    arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(400 + 100 * i) +
                                                                 ":duration=2:sample_rate=48000"});
  }
  for (size_t i = 0; i <= count; ++i) arguments.insert(arguments.end(), {"-map", std::to_string(i)});
  return arguments;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> LanguageTags(const std::vector<std::string>& languages) {
  std::vector<std::string> arguments;
  for (size_t i = 0; i < languages.size(); ++i) {
    arguments.insert(arguments.end(), {"-metadata:s:a:" + std::to_string(i), "language=" + languages[i]});
  }
  return arguments;
}

std::string UndeterminedLine(const std::string& track, const std::string& code) {
  return "quorvex: " + track + ": language code \"" + code + "\" is not an ISO 639 code; it is written as und.\n";
}

TEST(LanguageE2eTest, EverySourcesCodesBecomeIso6392BibliographicOrUndWithALine) {
  struct Case {
    std::string name;
    std::string fileName;
    std::vector<std::string> format;  // ffmpeg's output options
    std::vector<std::string> tags;    // as ffmpeg writes them
    // A tag bent afterwards: the audio stream's index and the three bytes
    // its descriptor carries, as a broadcast may fill them.
    int bentStream;
    std::string bentCode;
    std::vector<std::string> sourceLanguages;  // what ffprobe reads from the source
    std::vector<std::string> options;          // a Matroska source is remuxed only for one stream kind
    std::vector<std::string> written;          // the output's tracks
    std::string errorOutput;
  };
  const std::vector<Case> cases = {
      {"DVB transport stream",
       "dvb.ts",
       {"-c:a", "mp2", "-f", "mpegts"},
       {"Oth", "ITA", "fra", "dex"},
       3,
       std::string("de\0", 3),
       {"h264", "mp2 Oth", "mp2 ITA", "mp2 fra", "mp2 de"},
       {"-no24p"},
       {"und", "und", "ita", "fre", "ger"},
       UndeterminedLine("Audio 2", "Oth")},
      {"Matroska",
       "source.mkv",
       {"-c:a", "flac", "-f", "matroska"},
       {"fra", "de", "ces", "q12"},
       -1,
       "",
       {"h264", "flac fra", "flac de", "flac ces", "flac q12"},
       {"-audioOnly"},
       {"fre", "ger", "cze", "und"},
       UndeterminedLine("Audio 5", "q12")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory work;
    const std::string source = work / c.fileName;
    RunFfmpeg(kPicture + Tones(c.tags.size()) +
              std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast"} + LanguageTags(c.tags) + c.format +
              std::vector<std::string>{source});
    if (c.bentStream >= 0) {
      const CommandResult pid = RunCommand({"ffprobe", "-v", "error", "-select_streams",
                                            "a:" + std::to_string(c.bentStream), "-show_entries", "stream=id", "-of",
                                            "csv=p=0", source});
      ASSERT_GT(SetLanguageCode(source, std::stoi(pid.output, nullptr, 16), c.bentCode), 0);
    }
    ASSERT_EQ(ProbedLanguages(source), c.sourceLanguages) << "the fixture is not what the test needs";

    const std::string output = work / "out.mkv";
    const CommandResult run = RunQuorvex(std::vector<std::string>{source, output} + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ(run.output, kMuxingDone);
    EXPECT_EQ(run.errorOutput, c.errorOutput);
    EXPECT_EQ(TrackLanguages(output), c.written);
    // libav reads und as no language.
    const std::vector<std::string> probed = ProbedLanguages(output);
    ASSERT_EQ(probed.size(), c.written.size());
    for (size_t i = 0; i < probed.size(); ++i) {
      const size_t space = probed[i].find(' ');
      EXPECT_EQ(space == std::string::npos ? "und" : probed[i].substr(space + 1), c.written[i]) << probed[i];
    }

    // Raw stream files have no languages to write, nor a line about them.
    const CommandResult demux = RunQuorvex({source, work / "raw", "-demux"});
    EXPECT_EQ(demux.exitCode, 0) << demux.output << demux.errorOutput;
    EXPECT_EQ(demux.errorOutput, "");
  }
}

// Blu-ray clips on the PIDs a disc uses: video on 0x1011, audio from
// 0x1100. A clip with clip information lies in a disc's folder with a
// playlist of it alone; the others lie in a folder of their own.
TEST(LanguageE2eTest, TheDiscsLanguageWinsForEveryStreamOnItsPidAndACoreTakesItsTracks) {
  struct Case {
    std::string name;
    bool trueHdWithCore;  // one TrueHD track with its AC-3 core, else AC-3 tracks
    std::vector<std::string> descriptors;
    std::vector<std::string> disc;  // the clip information's code per audio PID; no disc when empty
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {"AC-3 tracks whose descriptors disagree with the disc", false, {"eng", "eng", "eng"}, {"fra", "deu", "jpn"},
       {"und", "fre", "ger", "jpn"}},
      {"a TrueHD track and its core outside a disc", true, {"eng"}, {}, {"und", "eng", "eng"}},
      {"a TrueHD track and its core on a disc", true, {"eng"}, {"fra"}, {"und", "fre", "fre"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory work;
    const fs::path root = work.path() / "disc";
    const fs::path folder = c.disc.empty() ? work.path() / "clips" : root / "BDMV" / "STREAM";
    fs::create_directories(folder);
    const std::string clip = (folder / "00800.m2ts").string();
    // A TrueHD track is made beside the AC-3 stream that becomes its core.
    const size_t tones = c.trueHdWithCore ? 2 : c.descriptors.size();
    std::vector<std::string> codecs = {"-c:v", "libx264", "-preset", "ultrafast"};
    if (c.trueHdWithCore) {
      codecs.insert(codecs.end(), {"-c:a:0", "truehd", "-strict", "-2", "-c:a:1", "ac3"});
    } else {
      codecs.insert(codecs.end(), {"-c:a", "ac3"});
    }
    std::vector<std::string> ids = {"-streamid", "0:0x1011"};
    for (size_t i = 0; i < tones; ++i) {
      ids.insert(ids.end(), {"-streamid", std::to_string(i + 1) + ":" + std::to_string(0x1100 + i)});
    }
    RunFfmpeg(kPicture + Tones(tones) + codecs + ids + LanguageTags(c.descriptors) +
              std::vector<std::string>{"-f", "mpegts", "-mpegts_m2ts_mode", "1", clip});
    if (c.trueHdWithCore) {
      ASSERT_GT(InterleaveAc3CoreWithTrueHd(clip, 0x1100, 0x1101), 0);
      // Both readers see the two streams on one PID, the core without a
      // descriptor of its own.
      const CommandResult probed = RunCommand({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                               "stream=codec_name,id,nb_read_packets", "-of", "json", clip});
      const json streams = json::parse(probed.output, nullptr, false)["streams"];
      ASSERT_EQ(streams.size(), 3u) << probed.output;
      for (const auto& [index, codec] : {std::pair{1, "truehd"}, std::pair{2, "ac3"}}) {
        EXPECT_EQ(streams[index]["codec_name"], codec);
        EXPECT_EQ(streams[index]["id"], "0x1100");
        EXPECT_GT(std::stoi(streams[index].value("nb_read_packets", "0")), 0) << codec << " carries no frames";
      }
      const json identified = Identify(clip);
      ASSERT_EQ(identified["tracks"].size(), 3u);
      EXPECT_EQ(identified["tracks"][1]["codec"], "TrueHD");
      EXPECT_EQ(identified["tracks"][2]["codec"], "AC-3");
      EXPECT_EQ(identified["tracks"][2]["properties"]["stream_id"], 0x1100);
    }
    if (!c.disc.empty()) {
      const auto start = static_cast<uint32_t>(std::lround(StartTime(clip) * 45000));
      test_support::BlurayDisc disc{
          "00800", {{0x1011, 0x1b, ""}}, start, start + 2 * 45000, {{"00001", {"00800"}, start, start + 2 * 45000, {start}}},
          ""};
      for (size_t i = 0; i < c.disc.size(); ++i) {
        disc.streams.push_back(
            {static_cast<uint16_t>(0x1100 + i), static_cast<uint8_t>(c.trueHdWithCore ? 0x83 : 0x81), c.disc[i]});
      }
      test_support::WriteBlurayNavigation(root.string(), disc);
    }

    const std::string output = work / "out.mkv";
    const CommandResult run = RunQuorvex({clip, output, "-no24p"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ(run.output, kMuxingDone);
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(TrackLanguages(output), c.written);
  }
}

}  // namespace
}  // namespace quorvex::e2e
