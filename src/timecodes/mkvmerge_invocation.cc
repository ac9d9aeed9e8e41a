/*
 * Builds the mkvmerge and mkvextract command lines that re-time one video track, each as an
 * argument vector plus a quoted display line. It also writes the timecode files mkvmerge reads and
 * parses mkvmerge -J identification JSON and mkvextract timestamp lists. ReadTrackListing turns a
 * listing into a TrackListing holding the first video track, each track's codec and end, and the
 * container's type and duration. OutputMismatch compares the listing of mkvmerge's output with the
 * input's. Parsers return nullopt or empty results rather than throwing.
 */
#include "timecodes/mkvmerge_invocation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "text/file_names.h"

namespace quorvex {
namespace {

// Reads an unsigned number that fits `limit`; nullopt for anything else.
std::optional<uint64_t> UnsignedField(const nlohmann::json& object, const char* key, uint64_t limit) {
  // Floats and negative numbers fail is_number_unsigned, so 1.5 or -1 gives nullopt; callers pass
  // UINT32_MAX for IDs so the later cast to uint32_t loses no bits.
  const auto field = object.find(key);
  if (field == object.end() || !field->is_number_unsigned()) return std::nullopt;
  const uint64_t value = field->get<uint64_t>();
  if (value > limit) return std::nullopt;
  return value;
}

// A missing or non-string field reads as empty, so callers cannot tell absence from an empty
// string.
std::string StringField(const nlohmann::json& object, const char* key) {
  const auto field = object.find(key);
  return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

// Yields nullopt unless the track is an object of type video with an ID that fits 32 bits;
// properties are optional.
std::optional<VideoTrack> ReadVideoTrack(const nlohmann::json& track) {
  if (!track.is_object()) return std::nullopt;
  const auto type = track.find("type");
  if (type == track.end() || !type->is_string() || type->get_ref<const std::string&>() != "video") return std::nullopt;
  const std::optional<uint64_t> id = UnsignedField(track, "id", UINT32_MAX);
  if (!id) return std::nullopt;
  VideoTrack video{static_cast<uint32_t>(*id), std::nullopt, std::nullopt};
  const auto properties = track.find("properties");
  if (properties != track.end() && properties->is_object()) {
    // Each property stays nullopt when absent or not unsigned, and a zero frame duration is
    // dropped as well.
    video.frameDuration = UnsignedField(*properties, "default_duration", UINT64_MAX);
    if (video.frameDuration == 0u) video.frameDuration.reset();
    video.firstTimestamp = UnsignedField(*properties, "minimum_timestamp", UINT64_MAX);
  }
  return video;
}

}  // namespace

// The rate text is copied as given; "25.000" gives 37 bytes with CRLF line ends.
std::string TimecodeFileContents(std::string_view rate) {
  std::string contents = "# timecode format v1\r\nassume ";
  contents += rate;
  contents += "\r\n";
  return contents;
}

// As the tests show, "movie.mkv" and "movie" both give "movie.24p.txt".
std::string TimecodeFileName(std::string_view output) { return ReplaceExtension(output, ".24p.txt"); }

// Display form only: each path is quoted but not shielded, and the ID prefix stays outside the
// quotes, as in --timecodes 0:"out.24p.txt".
std::string RetimeCommandLine(const RetimeInvocation& run) {
  const std::string id = std::to_string(run.videoTrackId);
  return "\"" + run.mkvmergePath + "\" -o \"" + run.output + "\" --timecodes " + id + ":\"" + run.timecodeFile + "\"" +
         " -d " + id + " \"" + run.input + "\"";
}

// Argument form: input and output are shielded so a name starting with a dash or similar is not
// read as an option.
std::vector<std::string> RetimeArguments(const RetimeInvocation& run) {
  const std::string id = std::to_string(run.videoTrackId);
  // The timecode file follows "N:", so it needs no shield.
  return {run.mkvmergePath,
          "-o",
          ShieldFileArgument(run.output),
          "--timecodes",
          id + ":" + run.timecodeFile,
          "-d",
          id,
          ShieldFileArgument(run.input)};
}

ProcessCommand RetimeCommand(const RetimeInvocation& run) { return {RetimeArguments(run), RetimeCommandLine(run)}; }

// Pairs the argument vector with a quoted display line, as RetimeCommand does.
ProcessCommand IdentifyCommand(const std::string& mkvmergePath, const std::string& input) {
  return {{mkvmergePath, "-J", ShieldFileArgument(input)}, "\"" + mkvmergePath + "\" -J \"" + input + "\""};
}

ProcessCommand ExtractTimestampsCommand(const std::string& mkvextractPath, const std::string& input,
                                        uint32_t trackId, const std::string& output) {
  const std::string id = std::to_string(trackId);
  // timestamps_v2 writes the track's frame times to output, which ReadTimestampList then parses.
  return {{mkvextractPath, "--quiet", ShieldFileArgument(input), "timestamps_v2", id + ":" + output},
          "\"" + mkvextractPath + "\" --quiet \"" + input + "\" timestamps_v2 " + id + ":\"" + output + "\""};
}

std::string MkvextractBeside(const std::string& mkvmergePath) {
  // The last "mkvmerge" in the path is the program's own name.
  const size_t at = mkvmergePath.rfind("mkvmerge");
  // Empty when the path has no "mkvmerge"; otherwise its 8 letters are swapped, so
  // "/usr/bin/mkvmerge" gives "/usr/bin/mkvextract" and a trailing ".exe" is kept.
  if (at == std::string::npos) return {};
  return mkvmergePath.substr(0, at) + "mkvextract" + mkvmergePath.substr(at + 8);
}

// The header must begin the text, and the rest of its line is skipped. Blank lines and lines
// starting with # are skipped, and a trailing CR is trimmed; any other line that is not wholly one
// finite number makes the whole result nullopt. "# timestamp format v2\n500\n541.708\n" gives
// {500, 541.708}; a header alone gives an empty list.
std::optional<std::vector<double>> ReadTimestampList(std::string_view text) {
  constexpr std::string_view kHeader = "# timestamp format v2";
  if (text.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  std::vector<double> timestamps;
  size_t at = text.find('\n');
  // The at + 1 < size test stops at a final newline instead of reading an empty last line.
  while (at != std::string_view::npos && at + 1 < text.size()) {
    const size_t end = text.find('\n', at + 1);
    std::string line(text.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
    at = end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    char* stop = nullptr;
    const double value = std::strtod(line.c_str(), &stop);
    if (stop == line.c_str() || *stop != '\0' || !std::isfinite(value)) return std::nullopt;
    timestamps.push_back(value);
  }
  return timestamps;
}

// A gap is a step over 1.5 frames; at 41.708 ms that is about 62.56 ms, so steps of 42 and 60 pass
// and 1041 fails. Fewer than two timestamps have no gaps.
bool HasGaps(const std::vector<double>& timestamps, double frameMilliseconds) {
  for (size_t i = 1; i < timestamps.size(); ++i) {
    if (timestamps[i] - timestamps[i - 1] > 1.5 * frameMilliseconds) return true;
  }
  return false;
}

// Only the leading number of rate is parsed: "23.976" gives 1000 / 23.976 ≈ 41.708375 ms.
double FrameMilliseconds(std::string_view rate) { return 1000.0 / std::strtod(std::string(rate).c_str(), nullptr); }

// Writes v2 lines at a constant step from the first time, so the start stays put while the rate
// changes: 500, "23.976" and 3 frames give 500.000000, 541.708375 and 583.416750.
std::string ShiftedTimecodeFileContents(std::string_view rate, double firstMilliseconds, size_t frames) {
  const double step = FrameMilliseconds(rate);
  std::string contents = "# timestamp format v2\r\n";
  char line[64];
  for (size_t i = 0; i < frames; ++i) {
    std::snprintf(line, sizeof line, "%.6f\r\n", firstMilliseconds + step * static_cast<double>(i));
    contents += line;
  }
  return contents;
}

// A name starting with any of - @ + = ( ) gets "./" so mkvmerge takes it as a file: "-a.mkv"
// becomes "./-a.mkv". Empty names pass unchanged.
std::string ShieldFileArgument(std::string_view name) {
  constexpr std::string_view kSyntaxLeaders = "-@+=()";
  if (!name.empty() && kSyntaxLeaders.find(name.front()) != std::string_view::npos) {
    return "./" + std::string(name);
  }
  return std::string(name);
}

std::optional<uint64_t> ReadTagDuration(std::string_view text) {
  // Hours (up to a million, so the sum cannot overflow), minutes and
  // seconds, each digits only, then a fraction of up to nine digits.
  constexpr size_t kMaxDigits[3] = {6, 2, 2};
  uint64_t parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < kMaxDigits[part]) {
      parts[part] = parts[part] * 10 + static_cast<uint64_t>(text[at] - '0');
      ++at;
    }
    if (at == start) return std::nullopt;
    if (part < 2) {
      if (at >= text.size() || text[at] != ':') return std::nullopt;
      ++at;
    }
  }
  if (parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
  uint64_t fraction = 0;
  if (at < text.size()) {
    if (text[at] != '.') return std::nullopt;
    ++at;
    const size_t start = at;
    // The first fraction digit counts 100000000 ns, so ".016" adds 16000000.
    uint64_t scale = 100000000;
    for (; at < text.size(); ++at, scale /= 10) {
      if (text[at] < '0' || text[at] > '9' || at - start >= 9) return std::nullopt;
      fraction += static_cast<uint64_t>(text[at] - '0') * scale;
    }
    if (at == start) return std::nullopt;
  }
  // "00:00:30.016000000" gives 30016000000 ns.
  return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000000000u + fraction;
}

TrackListing ReadTrackListing(std::string_view identifyJson) {
  // Parsed without exceptions: a listing that is not JSON is simply unreadable.
  const nlohmann::json listing = nlohmann::json::parse(identifyJson, nullptr, false);
  if (listing.is_discarded() || !listing.is_object()) return {};
  const auto tracks = listing.find("tracks");
  // The listing becomes readable once it has a tracks array, even an empty one, and stays readable
  // unless its first video track lacks a usable ID.
  if (tracks == listing.end() || !tracks->is_array()) return {};
  TrackListing result;
  result.readable = true;
  // libav writes each track's end as its DURATION; mkvmerge wrote the time
  // from the track's first timestamp.
  std::string writer;
  const auto container = listing.find("container");
  if (container != listing.end() && container->is_object()) {
    const auto properties = container->find("properties");
    if (properties != container->end() && properties->is_object()) {
      writer = StringField(*properties, "writing_application");
    }
  }
  // In Lavf-written files tag_duration is the end, so their start is taken as 0 below.
  const bool durationIsEnd = writer.rfind("Lavf", 0) == 0;
  bool videoSeen = false;
  for (const nlohmann::json& track : *tracks) {
    if (!track.is_object()) continue;
    const std::string type = StringField(track, "type");
    // Only the first video track becomes firstVideo; later ones are still listed.
    if (type == "video" && !videoSeen) {
      videoSeen = true;
      result.firstVideo = ReadVideoTrack(track);
      // A first video track without a usable ID cannot be re-timed.
      if (!result.firstVideo) result.readable = false;
    }
    // A missing ID lists as 0; codec_id, when present, replaces the codec name, so output and
    // input compare by codec ID.
    ListedTrack listed{static_cast<uint32_t>(UnsignedField(track, "id", UINT32_MAX).value_or(0)), type,
                       StringField(track, "codec"), std::nullopt};
    const auto properties = track.find("properties");
    if (properties != track.end() && properties->is_object()) {
      const std::string codecId = StringField(*properties, "codec_id");
      if (!codecId.empty()) listed.codec = codecId;
      const std::optional<uint64_t> duration = ReadTagDuration(StringField(*properties, "tag_duration"));
      const uint64_t first =
          durationIsEnd ? 0 : UnsignedField(*properties, "minimum_timestamp", UINT64_MAX).value_or(0);
      // The end is the start plus the duration, left unset if the tag is unreadable or the sum
      // would overflow; a 500 ms start with a 30 s tag ends at 30.5 s unless Lavf wrote the file.
      if (duration && *duration <= UINT64_MAX - first) listed.end = first + *duration;
    }
    result.tracks.push_back(std::move(listed));
  }
  if (container != listing.end() && container->is_object()) {
    const auto recognized = container->find("recognized");
    // The container is set only when mkvmerge recognized the file, so an unrecognized output stays
    // empty and fails the Matroska check.
    if (recognized != container->end() && recognized->is_boolean() && recognized->get<bool>()) {
      result.container = StringField(*container, "type");
    }
    const auto properties = container->find("properties");
    if (properties != container->end() && properties->is_object()) {
      result.duration = UnsignedField(*properties, "duration", UINT64_MAX);
    }
  }
  return result;
}

namespace {

// 5000000000 ns gives "5.000 s".
std::string SecondsText(uint64_t nanoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(nanoseconds) / 1e9);
  return text;
}

}  // namespace

// Returns an empty string when the output matches, otherwise the first mismatch as a phrase
// following "mkvmerge's output". Checks run in order: container, track count, codecs by position,
// then a duration between shortest and longest, the last only when both listings have a duration.
std::string OutputMismatch(const TrackListing& input, uint32_t videoTrackId, const TrackListing& output,
                           uint64_t shortest, uint64_t longest) {
  if (output.container != "Matroska") return "is not a Matroska file";
  // mkvmerge copies only the video track it is told to, and every other track.
  std::vector<const ListedTrack*> expected;
  for (const ListedTrack& track : input.tracks) {
    // Input videos other than the re-timed one are not expected; with video 0 and audio 1 the
    // count is 2, so a one-track output gives "has 1 tracks where its input has 2".
    if (track.type != "video" || track.id == videoTrackId) expected.push_back(&track);
  }
  if (output.tracks.size() != expected.size()) {
    return "has " + std::to_string(output.tracks.size()) + " tracks where its input has " +
           std::to_string(expected.size());
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (output.tracks[i].codec != expected[i]->codec) {
      return "has track " + std::to_string(i + 1) + " in " + output.tracks[i].codec + " where its input has " +
             expected[i]->codec;
    }
  }
  if (input.duration && output.duration && (*output.duration < shortest || *output.duration > longest)) {
    return "lasts " + SecondsText(*output.duration) + " where " + SecondsText(shortest) + " to " +
           SecondsText(longest) + " were expected";
  }
  return {};
}

}  // namespace quorvex
