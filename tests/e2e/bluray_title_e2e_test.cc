// A Blu-ray title of several clips as one source: a playlist file and a
// Blu-ray folder. The clips are consecutive stretches of one source,
// encoded as discs are authored: each clip holds whole closed GOPs, its
// audio runs on a little past its video's OUT time, and each clip runs on
// a clock of its own. Its navigation files are our test generator's, which mkvmerge reads
// back first. Outputs are measured with ffprobe, ffmpeg and mkvmerge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bluray_fixture.h"
#include "e2e_support.h"
#include "ts_rewrite.h"

namespace quorvex::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kGopFrames = 24;
// One frame at 24000/1001 in the disc's 45 kHz ticks is 1876.875; a GOP
// of 24 frames is a whole number of them.
constexpr uint32_t kGopTicks = 45045;
// How far each clip's audio runs past its video, as a disc's clips do.
constexpr double kAudioOverrun = 0.3;
constexpr double kAc3Frame = 1536.0 / 48000;
// TrueHD's access units at 48 kHz: 40 samples each. Matroska gives them no
// duration.
constexpr double kTrueHdFrame = 40.0 / 48000;

std::string ClipName(int index) {
  const std::string number = std::to_string(index + 1);
  return std::string(5 - std::min<size_t>(5, number.size()), '0') + number;
}

// Each stream's packets of a file as ffprobe reads them.
struct StreamTimes {
  std::string type;
  std::string codec;
  long packets = 0;
  double start = 1e30;  // seconds
  double end = -1e30;   // of the last frame shown
  long long firstPts = -1;
};
std::map<int, StreamTimes> ProbeTimes(const std::string& file) {
  const CommandResult streams = RunCommand(
      {"ffprobe", "-v", "error", "-show_entries", "stream=index,codec_name,codec_type", "-of", "csv=p=0", file});
  EXPECT_EQ(streams.exitCode, 0) << streams.errorOutput;
  std::map<int, StreamTimes> times;
  for (const std::string& line : Lines(streams.output)) {
    std::stringstream fields(line);
    std::string index, codec, type;
    std::getline(fields, index, ',');
    std::getline(fields, codec, ',');
    std::getline(fields, type, ',');
    if (index.empty() || type.empty()) continue;
    times[std::stoi(index)].type = type;
    times[std::stoi(index)].codec = codec;
  }
  const CommandResult packets = RunCommand({"ffprobe", "-v", "error", "-show_entries",
                                            "packet=stream_index,pts,pts_time,duration_time", "-of", "csv=p=0", file});
  EXPECT_EQ(packets.exitCode, 0) << packets.errorOutput;
  for (const std::string& line : Lines(packets.output)) {
    std::stringstream fields(line);
    std::string index, pts, ptsTime, duration;
    std::getline(fields, index, ',');
    std::getline(fields, pts, ',');
    std::getline(fields, ptsTime, ',');
    std::getline(fields, duration, ',');
    if (index.empty() || ptsTime.empty() || ptsTime == "N/A") continue;
    StreamTimes& stream = times[std::stoi(index)];
    ++stream.packets;
    const double start = std::stod(ptsTime);
    const double unknown = stream.codec == "truehd" ? kTrueHdFrame : 0;
    const double length = duration.empty() || duration == "N/A" ? unknown : std::stod(duration);
    if (start < stream.start) {
      stream.start = start;
      stream.firstPts = std::stoll(pts);
    }
    stream.end = std::max(stream.end, start + length);
  }
  return times;
}

// A film of `clips` clips of `gops` GOPs each, cut from one encode.
struct CutDisc {
  fs::path root;
  std::vector<test_support::BlurayPlayItem> items;  // the film's, in order
  std::vector<test_support::BlurayClipTimes> clips;
  std::vector<test_support::BlurayStream> streams;
  long frames = 0;
  double seconds = 0;
};

const std::vector<test_support::BlurayStream> kStreams = {
    {0x1011, 0x1b, ""}, {0x1100, 0x81, "fre"}, {0x1101, 0x81, "ger"}};

// The title's second audio track.
enum class SecondAudio {
  kAc3,
  // TrueHD encoded clip by clip, as the other tracks are: a pure tone,
  // whose restart intervals all carry the same lossless check.
  kTrueHdByClip,
  // TrueHD cut from one encode of the film's sound, noise and a tone whose
  // intervals each carry a check of their own: each clip's from the last
  // major sync at or before its start, with an AC-3 core of the same sound
  // on its PID, as clips cut from one master share their restart points.
  kTrueHdFromOneEncode,
};

struct AccessUnit {
  size_t offset;
  size_t size;
  bool majorSync;
};
std::vector<AccessUnit> TrueHdAccessUnits(const std::string& bytes) {
  std::vector<AccessUnit> units;
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const size_t size = (((byte(at) & 0x0Fu) << 8) | byte(at + 1)) * 2;
    if (size < 4 || at + size > bytes.size()) break;
    const bool majorSync =
        size >= 8 && byte(at + 4) == 0xF8 && byte(at + 5) == 0x72 && byte(at + 6) == 0x6F && byte(at + 7) == 0xBA;
    units.push_back({at, size, majorSync});
    at += size;
  }
  return units;
}

CutDisc CutIntoClips(const fs::path& work, int clipCount, int gops, SecondAudio second = SecondAudio::kAc3) {
  CutDisc disc;
  disc.streams = kStreams;
  if (second != SecondAudio::kAc3) disc.streams[2].codingType = 0x83;
  disc.root = work / "disc";
  const fs::path stream = disc.root / "BDMV" / "STREAM";
  fs::create_directories(stream);
  const int frames = gops * kGopFrames;
  disc.frames = static_cast<long>(clipCount) * frames;
  disc.seconds = static_cast<double>(disc.frames) * 1001.0 / 24000;
  const double clipSeconds = frames * 1001.0 / 24000;
  // The film's sound for the TrueHD cut from one encode, and its units.
  const std::string sound = (work / "sound.wav").string();
  const std::string master = (work / "sound.thd").string();
  std::string masterBytes;
  std::vector<AccessUnit> units;
  if (second == SecondAudio::kTrueHdFromOneEncode) {
    const std::string length = std::to_string(disc.seconds + kAudioOverrun + 0.1);
    RunFfmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:seed=7:duration=" + length,
               "-f", "lavfi", "-i", "sine=frequency=600:sample_rate=48000:duration=" + length, "-filter_complex",
               "[0][1]amerge=inputs=2", "-c:a", "pcm_s16le", sound});
    RunFfmpeg({"-i", sound, "-c:a", "truehd", "-strict", "-2", "-f", "truehd", master});
    masterBytes = ReadFile(master);
    units = TrueHdAccessUnits(masterBytes);
  }
  for (int k = 0; k < clipCount; ++k) {
    const std::string clip = (stream / (ClipName(k) + ".m2ts")).string();
    const std::string from = std::to_string(k * clipSeconds);
    const std::string video = "testsrc2=size=160x120:rate=24000/1001:duration=" + std::to_string(disc.seconds) +
                              ",trim=start=" + from + ":duration=" + std::to_string(clipSeconds) + ",setpts=PTS-STARTPTS";
    const auto audio = [&](const std::string& frequency) {
      return "sine=frequency=" + frequency + ":sample_rate=48000:duration=" + std::to_string(disc.seconds + kAudioOverrun) +
             ",atrim=start=" + from + ":duration=" + std::to_string(clipSeconds + kAudioOverrun) +
             ",asetpts=PTS-STARTPTS";
    };
    // Clocks of their own: a later clip's starts earlier or later than the one before.
    const int offset = 10 + (k * 3779) % 20000;
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio("440")};
    if (second == SecondAudio::kTrueHdFromOneEncode) {
      // From the last major sync at or before the clip's start to the end
      // of its audio, placed where it lies in the film.
      const auto startUnit = static_cast<size_t>(std::floor(k * clipSeconds / kTrueHdFrame + 1e-6));
      size_t first = 0;
      for (size_t u = 0; u <= startUnit && u < units.size(); ++u) {
        if (units[u].majorSync) first = u;
      }
      const size_t end = std::min(
          units.size(), static_cast<size_t>(std::ceil(((k + 1) * clipSeconds + kAudioOverrun) / kTrueHdFrame - 1e-6)));
      const std::string part = (work / (ClipName(k) + ".thd")).string();
      std::ofstream(part, std::ios::binary)
          << masterBytes.substr(units[first].offset, units[end - 1].offset + units[end - 1].size - units[first].offset);
      arguments.insert(arguments.end(),
                       {"-itsoffset",
                        std::to_string(static_cast<double>(first) * kTrueHdFrame - k * clipSeconds),
                        "-f",
                        "truehd",
                        "-i",
                        part,
                        "-i",
                        sound,
                        "-filter_complex",
                        "[3:a]atrim=start=" + from + ":duration=" + std::to_string(clipSeconds + kAudioOverrun) +
                            ",asetpts=PTS-STARTPTS[core]",
                        "-map",
                        "0",
                        "-map",
                        "1",
                        "-map",
                        "2",
                        "-map",
                        "[core]",
                        "-c:a:1",
                        "copy",
                        "-c:a:2",
                        "ac3",
                        "-streamid",
                        "3:0x1102"});
    } else {
      arguments.insert(arguments.end(), {"-f", "lavfi", "-i", audio("600"), "-map", "0", "-map", "1", "-map", "2",
                                         "-c:a:1", second == SecondAudio::kAc3 ? "ac3" : "truehd"});
    }
    arguments.insert(arguments.end(), {"-c:v",
                                       "libx264",
                                       "-preset",
                                       "ultrafast",
                                       "-g",
                                       "24",
                                       "-keyint_min",
                                       "24",
                                       "-sc_threshold",
                                       "0",
                                       "-bf",
                                       "2",
                                       "-x264-params",
                                       "open-gop=0",
                                       "-c:a:0",
                                       "ac3",
                                       "-strict",
                                       "-2",
                                       "-streamid",
                                       "0:0x1011",
                                       "-streamid",
                                       "1:0x1100",
                                       "-streamid",
                                       "2:0x1101",
                                       "-output_ts_offset",
                                       std::to_string(offset),
                                       "-f",
                                       "mpegts",
                                       "-mpegts_m2ts_mode",
                                       "1",
                                       clip});
    RunFfmpeg(arguments);
    if (second == SecondAudio::kTrueHdFromOneEncode) {
      EXPECT_GT(InterleaveAc3CoreWithTrueHd(clip, 0x1101, 0x1102), 0);
    }
    std::map<int, StreamTimes> times = ProbeTimes(clip);
    EXPECT_EQ(times[0].packets, frames) << clip;
    const auto in = static_cast<uint32_t>(times[0].firstPts / 2);
    const uint32_t out = in + static_cast<uint32_t>(gops) * kGopTicks;
    disc.items.push_back({ClipName(k), in, out, {}});
    disc.clips.push_back({ClipName(k), in, out + static_cast<uint32_t>(kAudioOverrun * 45000)});
  }
  return disc;
}

// The film's playlist with a chapter at each clip's start but the last's
// and one inside the first clip, and the decoys real discs carry: the first clip alone, a
// loop over the first two clips (longer, counted as played), the film's
// clips in another order, and a clip alone.
test_support::BlurayTitleDisc Navigation(const CutDisc& cut, int firstTitlePlaylist) {
  test_support::BlurayTitleDisc disc{cut.streams, cut.clips, {}, "Joined Film", firstTitlePlaylist};
  test_support::BlurayTitlePlaylist film{"00800", cut.items, {}};
  // mkvmerge leaves out a chapter in the last 5 s; none is put there.
  for (size_t i = 0; i + 1 < cut.items.size(); ++i) {
    film.entryMarks.push_back({static_cast<uint16_t>(i), cut.items[i].inTime});
    if (i == 0) film.entryMarks.push_back({0, cut.items[0].inTime + kGopTicks / 2});
  }
  disc.playlists.push_back(film);
  disc.playlists.push_back({"00001", {cut.items[0]}, {}});
  std::vector<test_support::BlurayPlayItem> loop;
  for (int i = 0; i < 3 * static_cast<int>(cut.items.size()); ++i) loop.push_back(cut.items[static_cast<size_t>(i % 2)]);
  disc.playlists.push_back({"00002", loop, {}});
  std::vector<test_support::BlurayPlayItem> shuffled = cut.items;
  std::reverse(shuffled.begin(), shuffled.end());
  disc.playlists.push_back({"00003", shuffled, {}});
  disc.playlists.push_back({"00004", {cut.items.back()}, {}});
  return disc;
}

// How far each audio track's end lies from the video's, in seconds.
std::vector<double> AudioEndsAfterVideo(const std::string& file) {
  std::vector<double> ends;
  const std::map<int, StreamTimes> times = ProbeTimes(file);
  double videoEnd = 0;
  for (const auto& [index, stream] : times) {
    if (stream.type == "video") videoEnd = stream.end;
  }
  for (const auto& [index, stream] : times) {
    if (stream.type == "audio") ends.push_back(stream.end - videoEnd);
  }
  return ends;
}

// The widest gap and the deepest overlap between consecutive frames of
// any audio track (or of the one `streams` selects), in seconds; a frame
// without a duration (TrueHD in Matroska) lasts `frame`.
std::pair<double, double> AudioSeams(const std::string& file, const std::string& streams = "a", double frame = 0) {
  const CommandResult packets = RunCommand({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                                            "packet=stream_index,pts_time,duration_time", "-of", "csv=p=0", file});
  std::map<int, double> ends;
  double gap = 0;
  double overlap = 0;
  for (const std::string& line : Lines(packets.output)) {
    int index = 0;
    double start = 0;
    double duration = frame;
    if (std::sscanf(line.c_str(), "%d,%lf,%lf", &index, &start, &duration) < 2) continue;
    if (const auto end = ends.find(index); end != ends.end()) {
      gap = std::max(gap, start - end->second);
      overlap = std::max(overlap, end->second - start);
    }
    ends[index] = start + duration;
  }
  return {gap, overlap};
}

long VideoFrames(const std::string& file) {
  for (const auto& [index, stream] : ProbeTimes(file)) {
    if (stream.type == "video") return stream.packets;
  }
  return -1;
}

// ffmpeg's warnings and errors decoding one audio track alone.
std::string DecoderComplaints(const std::string& file, int audioTrack) {
  const CommandResult decoded = RunCommand(
      {"ffmpeg", "-v", "warning", "-i", file, "-map", "0:a:" + std::to_string(audioTrack), "-f", "null", "-"});
  return decoded.exitCode == 0 ? decoded.errorOutput : "exit " + std::to_string(decoded.exitCode) + decoded.errorOutput;
}

// How many of TrueHD's lossless checks failed, counting ffmpeg's "Last
// message repeated" lines.
int LosslessCheckFailures(const std::string& complaints) {
  int failures = 0;
  bool lastWasCheck = false;
  for (const std::string& line : Lines(complaints)) {
    int repeated = 0;
    if (line.find("Lossless check failed") != std::string::npos) {
      ++failures;
      lastWasCheck = true;
    } else if (std::sscanf(line.c_str(), " Last message repeated %d times", &repeated) == 1) {
      if (lastWasCheck) failures += repeated;
    } else {
      lastWasCheck = false;
    }
  }
  return failures;
}

// A file's TrueHD track and the AC-3 track after it (its core), as
// measured at a title's joins.
struct TrueHdMeasure {
  int checkFailures = -1;
  std::string complaints;  // ffmpeg's other lines decoding the TrueHD track
  double trueHdEnd = 0;    // after the video's end, seconds
  double coreEnd = 0;
  std::pair<double, double> trueHdSeams;  // widest gap, deepest overlap
  std::pair<double, double> coreSeams;
  bool found = false;
};
TrueHdMeasure MeasureTrueHd(const std::string& file) {
  TrueHdMeasure measure;
  const std::map<int, StreamTimes> times = ProbeTimes(file);
  double videoEnd = 0;
  int audio = 0;
  int trueHd = -1;
  for (const auto& [index, stream] : times) {
    if (stream.type == "video") videoEnd = stream.end;
  }
  for (const auto& [index, stream] : times) {
    if (stream.type != "audio") continue;
    if (stream.codec == "truehd") {
      trueHd = audio;
      measure.trueHdEnd = stream.end - videoEnd;
    } else if (trueHd >= 0 && audio == trueHd + 1) {
      measure.coreEnd = stream.end - videoEnd;
      measure.found = stream.codec == "ac3";
    }
    ++audio;
  }
  if (!measure.found) return measure;
  const std::string complaints = DecoderComplaints(file, trueHd);
  measure.checkFailures = LosslessCheckFailures(complaints);
  for (const std::string& line : Lines(complaints)) {
    if (line.find("Lossless check failed") == std::string::npos &&
        line.find("Last message repeated") == std::string::npos) {
      measure.complaints += line + "\n";
    }
  }
  measure.trueHdSeams = AudioSeams(file, "a:" + std::to_string(trueHd), kTrueHdFrame);
  measure.coreSeams = AudioSeams(file, "a:" + std::to_string(trueHd + 1));
  return measure;
}

// ffmpeg decodes every track without a complaint.
std::string DecodingErrors(const std::string& file) {
  const CommandResult decoded = RunCommand({"ffmpeg", "-v", "error", "-i", file, "-map", "0", "-f", "null", "-"});
  return decoded.exitCode == 0 ? decoded.errorOutput : "exit " + std::to_string(decoded.exitCode) + decoded.errorOutput;
}

std::vector<std::string> Languages(const std::string& file) {
  std::vector<std::string> languages;
  const json identified = Identify(file);
  if (!identified.contains("tracks")) return languages;
  for (const json& track : identified["tracks"]) languages.push_back(track["properties"].value("language", ""));
  return languages;
}

// The chapters' starts (seconds) and names, as mkvextract lists them.
std::vector<std::pair<double, std::string>> Chapters(const std::string& file) {
  const CommandResult extracted = RunCommand({"mkvextract", file, "chapters", "-s"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
  std::vector<std::pair<double, std::string>> chapters;
  for (const std::string& line : Lines(extracted.output)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (line.find("NAME=") != std::string::npos) {
      if (!chapters.empty()) chapters.back().second = line.substr(equals + 1);
      continue;
    }
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    std::sscanf(line.c_str() + equals + 1, "%d:%d:%lf", &hours, &minutes, &seconds);
    chapters.push_back({hours * 3600.0 + minutes * 60.0 + seconds, ""});
  }
  return chapters;
}

std::string Title(const std::string& file) { return Identify(file)["container"]["properties"].value("title", ""); }

class BlurayTitleE2eTest : public ::testing::TestWithParam<int> {};

// For 2, 5 and 10 joins: every frame of the title once, each audio track
// ending within one of its frames of the video, every track decodable,
// the playlist's languages and chapters. mkvmerge's own remux of the
// playlist is measured beside ours and reported.
TEST_P(BlurayTitleE2eTest, ThePlaylistsClipsJoinOnOneTimeline) {
  const int joins = GetParam();
  ScratchDirectory work;
  const CutDisc cut = CutIntoClips(work.path(), joins + 1, 2);
  test_support::WriteBlurayTitles(cut.root.string(), Navigation(cut, 800));
  const std::string playlist = (cut.root / "BDMV" / "PLAYLIST" / "00800.mpls").string();

  // mkvmerge reads the generated playlist as a disc's.
  const json read = Identify(playlist);
  ASSERT_TRUE(read.contains("container")) << read.dump();
  const json& files = read["container"]["properties"]["playlist_file"];
  ASSERT_EQ(files.size(), cut.items.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(fs::path(files[i].get<std::string>()).filename(), ClipName(static_cast<int>(i)) + ".m2ts");
  }
  const std::vector<std::string> languages = {"und", "fre", "ger"};
  EXPECT_EQ(Languages(playlist), (std::vector<std::string>{"", "fre", "ger"}));
  // So does libbluray: the film's clips, chapters and audio languages.
  const CommandResult listed = RunCommand({"bd_list_titles", "-a", "-l", cut.root.string()});
  ASSERT_EQ(listed.exitCode, 0) << listed.errorOutput;
  const std::vector<std::string> titles = Lines(listed.output);
  const auto film = std::find_if(titles.begin(), titles.end(), [](const std::string& line) {
    return line.find("(playlist: 00800.mpls)") != std::string::npos;
  });
  ASSERT_NE(film, titles.end()) << listed.output;
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(*film, counts, std::regex("chapters: +([0-9]+) .*clips: +([0-9]+)"))) << *film;
  EXPECT_EQ(std::stoul(counts[1]), cut.items.size());  // a mark at each clip's start, one more in the first
  EXPECT_EQ(std::stoul(counts[2]), cut.items.size());
  ASSERT_NE(film + 1, titles.end());
  EXPECT_EQ(film[1], "\tAUD: fre ger ");

  const std::string reference = (work.path() / "mkvmerge.mkv").string();
  ASSERT_EQ(RunCommand({"mkvmerge", "-q", "-o", reference, playlist}).exitCode, 0);
  const std::string output = (work.path() / "film.mkv").string();
  const CommandResult run = RunQuorvex({playlist, output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");

  EXPECT_EQ(VideoFrames(output), cut.frames);
  const std::vector<double> ours = AudioEndsAfterVideo(output);
  ASSERT_EQ(ours.size(), 2u);
  for (const double end : ours) EXPECT_LE(std::abs(end), kAc3Frame + 0.001);
  // Whole frames at the joins: a gap or an overlap of at most half a frame
  // (Matroska keeps milliseconds), never more.
  const auto [gap, overlap] = AudioSeams(output);
  EXPECT_LE(gap, kAc3Frame / 2 + 0.003);
  EXPECT_LE(overlap, kAc3Frame / 2 + 0.003);
  EXPECT_EQ(DecodingErrors(output), "");
  EXPECT_EQ(Languages(output), languages);
  // The chapters where the marks are on the title's timeline, as mkvmerge
  // places them too (it leaves out those in the last 5 s).
  std::vector<double> marks = {0, 0.5};
  for (size_t i = 1; i + 1 < cut.items.size(); ++i) marks.push_back(static_cast<double>(i) * 2 * 1.001);
  const std::vector<std::pair<double, std::string>> chapters = Chapters(output);
  ASSERT_EQ(chapters.size(), marks.size());
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_NEAR(chapters[i].first, marks[i], 0.002) << i;
    EXPECT_EQ(chapters[i].second, "Chapter " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1));
  }
  const std::vector<std::pair<double, std::string>> theirs = Chapters(reference);
  ASSERT_LE(theirs.size(), chapters.size());
  for (size_t i = 0; i < theirs.size(); ++i) EXPECT_NEAR(theirs[i].first, chapters[i].first, 0.002) << i;
  EXPECT_EQ(Title(output), "Joined Film");

  const std::vector<double> theirEnds = AudioEndsAfterVideo(reference);
  const auto [theirGap, theirOverlap] = AudioSeams(reference);
  std::printf("%d joins, %ld frames: audio ends after the video by %.3f s and %.3f s here (seams: %.3f s gap, "
              "%.3f s overlap); mkvmerge's remux: %ld frames, %.3f s and %.3f s (seams: %.3f s gap, %.3f s overlap)\n",
              joins, cut.frames, ours[0], ours[1], gap, overlap, VideoFrames(reference),
              theirEnds.size() > 0 ? theirEnds[0] : 0.0, theirEnds.size() > 1 ? theirEnds[1] : 0.0, theirGap,
              theirOverlap);
}

INSTANTIATE_TEST_SUITE_P(Joins, BlurayTitleE2eTest, ::testing::Values(2, 5, 10));

// A film of three one-second clips with the decoys beside it, the second
// clip played as angle 1 of a two-angle item whose other angle is absent.
class BlurayFolderE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { cut_ = CutIntoClips(work_.path(), 3, 1); }
  void Write(int firstTitlePlaylist) {
    test_support::BlurayTitleDisc disc = Navigation(cut_, firstTitlePlaylist);
    disc.playlists[0].items[1].angles = {"00009"};
    test_support::WriteBlurayTitles(cut_.root.string(), disc);
  }
  std::string Playlist(const std::string& number) const {
    return (cut_.root / "BDMV" / "PLAYLIST" / (number + ".mpls")).string();
  }

  ScratchDirectory work_;
  CutDisc cut_;
};

// The film is the playlist the disc's first title plays; without a movie
// object that tells, the longest, each clip counted once, of equal ones
// the one in clip order. Standard error names it and the playlist as long.
TEST_F(BlurayFolderE2eTest, TheFoldersMainTitleIsTheFilmAmongDecoys) {
  const std::string output = (work_.path() / "film.mkv").string();
  const std::string bdmv = (cut_.root / "BDMV").string();
  for (const int firstTitlePlaylist : {800, -1}) {
    Write(firstTitlePlaylist);
    for (const std::string& source : {cut_.root.string(), bdmv, cut_.root.string() + "/"}) {
      SCOPED_TRACE(source);
      const CommandResult run = RunQuorvex({source, output, "-no24p"});
      ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
      EXPECT_EQ(run.errorOutput,
                "quorvex: " + bdmv + ": playlist 00800.mpls, " +
                    (firstTitlePlaylist < 0 ? "the longest playlist" : "the playlist the disc's first title plays") +
                    ", 0:00:03 in 3 clips; as long within 10 %: playlist 00003.mpls (0:00:03)\n");
      EXPECT_EQ(VideoFrames(output), cut_.frames);
      EXPECT_EQ(Chapters(output).size(), 3u);
      EXPECT_EQ(DecodingErrors(output), "");
      std::filesystem::remove(output);
    }
  }
}

// Split into raw streams, the title keeps every frame of its video and
// every audio track, its ends with the video's.
TEST_F(BlurayFolderE2eTest, DemuxingTheTitleGivesItsWholeStreams) {
  Write(800);
  const fs::path out = work_.path() / "out";
  fs::create_directories(out);
  const CommandResult run = RunQuorvex({Playlist("00800"), (out / "film").string(), "-demux"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  const CommandResult video = RunCommand({"ffprobe", "-v", "error", "-f", "h264", "-count_frames", "-show_entries",
                                          "stream=nb_read_frames", "-of", "csv=p=0", (out / "film.1.mpv").string()});
  EXPECT_EQ(video.output, std::to_string(cut_.frames) + "\n") << video.errorOutput;
  for (const char* audio : {"film.2.mpa", "film.3.mpa"}) {
    SCOPED_TRACE(audio);
    const CommandResult frames = RunCommand({"ffprobe", "-v", "error", "-f", "ac3", "-count_frames", "-show_entries",
                                             "stream=nb_read_frames", "-of", "csv=p=0", (out / audio).string()});
    ASSERT_EQ(frames.exitCode, 0) << frames.errorOutput;
    // The title's 3.003 s in 32 ms frames, give or take a frame at each end
    // and half a frame at each join.
    EXPECT_NEAR(std::stod(frames.output), cut_.seconds / kAc3Frame, 2.5);
  }
}

// A playlist naming a missing clip, a damaged playlist without a backup, a
// folder without a playlist: the load fails with one line naming the
// file, and leaves no file.
TEST_F(BlurayFolderE2eTest, ADiscThatCannotGiveItsTitleFailsToLoad) {
  Write(800);
  const std::string output = (work_.path() / "film.mkv").string();
  const fs::path stream = cut_.root / "BDMV" / "STREAM";
  const auto expectFailure = [&](const std::string& source, const std::string& line) {
    const CommandResult run = RunQuorvex({source, output});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "Muxing source file to Matroska container. Please wait...\nLoading source file failed.\n");
    EXPECT_EQ(run.errorOutput, "quorvex: " + line + "\n");
    EXPECT_FALSE(fs::exists(output));
  };
  fs::rename(stream / "00002.m2ts", work_.path() / "away.m2ts");
  expectFailure(Playlist("00800"), (stream / "00002.m2ts").string() + ": No such file or directory");
  fs::rename(work_.path() / "away.m2ts", stream / "00002.m2ts");

  // The backup serves a damaged playlist; without it the load fails.
  const fs::path backup = cut_.root / "BDMV" / "BACKUP" / "PLAYLIST" / "00800.mpls";
  fs::create_directories(backup.parent_path());
  fs::copy_file(Playlist("00800"), backup);
  std::ofstream(Playlist("00800"), std::ios::binary | std::ios::trunc) << "MPLS0200 and nothing more";
  const CommandResult served = RunQuorvex({Playlist("00800"), output, "-no24p"});
  ASSERT_EQ(served.exitCode, 0) << served.output << served.errorOutput;
  EXPECT_EQ(VideoFrames(output), cut_.frames);
  fs::remove(output);
  fs::remove(backup);
  expectFailure(Playlist("00800"), Playlist("00800") + ": damaged playlist, and no readable backup");

  for (const fs::directory_entry& entry : fs::directory_iterator(cut_.root / "BDMV" / "PLAYLIST")) {
    fs::remove(entry.path());
  }
  expectFailure(cut_.root.string(), (cut_.root / "BDMV" / "PLAYLIST").string() +
                                        ": no Blu-ray title: no readable playlist that plays a clip");
}

// A stream the middle clip lacks is one track with a gap there, its
// frames elsewhere on the title's timeline where they were.
TEST_F(BlurayFolderE2eTest, AStreamMissingFromAClipIsOneTrackWithAGap) {
  Write(800);
  const std::string middle = (cut_.root / "BDMV" / "STREAM" / "00002.m2ts").string();
  ASSERT_GT(BlankPid(middle, 0x1101), 0);
  const std::string output = (work_.path() / "film.mkv").string();
  const CommandResult run = RunQuorvex({Playlist("00800"), output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  const std::map<int, StreamTimes> times = ProbeTimes(output);
  ASSERT_EQ(times.size(), 3u);
  const StreamTimes& french = times.at(1);
  const StreamTimes& german = times.at(2);
  EXPECT_NEAR(german.start, french.start, 0.001);
  EXPECT_NEAR(german.end, french.end, 0.001);
  // One clip's second of audio, 1.001 s in 32 ms frames, is not there,
  // give or take the frames its joins keep or leave out.
  EXPECT_NEAR(static_cast<double>(french.packets - german.packets), 1.001 / kAc3Frame, 2.5);
  EXPECT_EQ(DecodingErrors(output), "");
}

// TrueHD is decodable only from a major sync on: each clip's TrueHD begins
// with its major sync at the join, and the track ends with the video
// within one of its frames.
TEST(BlurayTrueHdE2eTest, EachClipsTrueHdBeginsWithItsMajorSyncAtTheJoin) {
  ScratchDirectory work;
  const CutDisc cut = CutIntoClips(work.path(), 6, 1, SecondAudio::kTrueHdByClip);
  test_support::WriteBlurayTitles(cut.root.string(), Navigation(cut, 800));
  const std::string playlist = (cut.root / "BDMV" / "PLAYLIST" / "00800.mpls").string();
  const std::string output = (work.path() / "film.mkv").string();
  const CommandResult run = RunQuorvex({playlist, output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(DecodingErrors(output), "");
  const std::map<int, StreamTimes> times = ProbeTimes(output);
  ASSERT_EQ(times.size(), 3u);
  // 1/1200 s frames; Matroska keeps milliseconds.
  EXPECT_NEAR(times.at(2).end, times.at(0).end, 1.0 / 1200 + 0.002);

  const CommandResult packets = RunCommand({"ffprobe", "-v", "error", "-select_streams", "a:1", "-show_entries",
                                            "packet=pts_time,flags", "-of", "csv=p=0", output});
  std::vector<double> majorSyncs;
  for (const std::string& line : Lines(packets.output)) {
    if (line.find('K') != std::string::npos) majorSyncs.push_back(std::stod(line));
  }
  for (size_t join = 0; join < cut.items.size(); ++join) {
    SCOPED_TRACE(join);
    const double at = static_cast<double>(join) * kGopTicks / 45000.0;
    EXPECT_TRUE(std::any_of(majorSyncs.begin(), majorSyncs.end(), [&](double t) { return std::abs(t - at) <= 0.0015; }));
  }
  // Each clip's TrueHD ends with a whole restart interval, so its
  // decoder's lossless check holds at the next clip's major sync; a tone's
  // intervals all carry the same check, so this fixture tells only an
  // interval cut short.
  const std::string complaints = DecoderComplaints(output, 1);
  EXPECT_EQ(LosslessCheckFailures(complaints), 0) << complaints;
  EXPECT_EQ(complaints, "");
}

class BlurayTrueHdJoinsE2eTest : public ::testing::TestWithParam<int> {};

// For 2, 5 and 10 joins of TrueHD cut from one encode, each clip's running
// on past OUT: at every join the outgoing clip's track ends with a whole
// restart interval and the incoming one begins with the major sync that
// follows it, so the decoder's lossless checks all hold and the track runs
// on without a gap or an overlap; it ends with the video within one of its
// frames. Its AC-3 core, on the same PID, keeps the AC-3 overlap rule.
// mkvmerge's remux of the playlist is measured beside ours and reported.
TEST_P(BlurayTrueHdJoinsE2eTest, TheTrueHdTrackStaysLosslessAcrossEveryJoin) {
  const int joins = GetParam();
  ScratchDirectory work;
  const CutDisc cut = CutIntoClips(work.path(), joins + 1, 2, SecondAudio::kTrueHdFromOneEncode);
  test_support::WriteBlurayTitles(cut.root.string(), Navigation(cut, 800));
  const std::string playlist = (cut.root / "BDMV" / "PLAYLIST" / "00800.mpls").string();
  const std::string output = (work.path() / "film.mkv").string();
  const CommandResult run = RunQuorvex({playlist, output, "-no24p"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(VideoFrames(output), cut.frames);

  const TrueHdMeasure ours = MeasureTrueHd(output);
  ASSERT_TRUE(ours.found) << "no TrueHD track followed by its AC-3 core";
  EXPECT_EQ(ours.checkFailures, 0);
  EXPECT_EQ(ours.complaints, "");
  EXPECT_EQ(DecodingErrors(output), "");
  // Matroska keeps milliseconds.
  EXPECT_LE(std::abs(ours.trueHdEnd), kTrueHdFrame + 0.002);
  EXPECT_LE(ours.trueHdSeams.first, kTrueHdFrame + 0.002);
  EXPECT_LE(ours.trueHdSeams.second, kTrueHdFrame + 0.002);
  EXPECT_LE(std::abs(ours.coreEnd), kAc3Frame + 0.001);
  EXPECT_LE(ours.coreSeams.first, kAc3Frame / 2 + 0.003);
  EXPECT_LE(ours.coreSeams.second, kAc3Frame / 2 + 0.003);

  const std::string reference = (work.path() / "mkvmerge.mkv").string();
  ASSERT_EQ(RunCommand({"mkvmerge", "-q", "-o", reference, playlist}).exitCode, 0);
  const TrueHdMeasure theirs = MeasureTrueHd(reference);
  std::printf(
      "%d joins: TrueHD here: %d lossless check failures, ends %.4f s after the video (seams: %.4f s gap, "
      "%.4f s overlap), its core %.4f s (seams %.4f s, %.4f s); mkvmerge's remux: %d failures, %zu other "
      "lines, ends %.4f s (seams %.4f s, %.4f s), its core %.4f s (seams %.4f s, %.4f s)\n",
      joins, ours.checkFailures, ours.trueHdEnd, ours.trueHdSeams.first, ours.trueHdSeams.second, ours.coreEnd,
      ours.coreSeams.first, ours.coreSeams.second, theirs.checkFailures, Lines(theirs.complaints).size(),
      theirs.trueHdEnd, theirs.trueHdSeams.first, theirs.trueHdSeams.second, theirs.coreEnd, theirs.coreSeams.first,
      theirs.coreSeams.second);
}

INSTANTIATE_TEST_SUITE_P(Joins, BlurayTrueHdJoinsE2eTest, ::testing::Values(2, 5, 10));

}  // namespace
}  // namespace quorvex::e2e
