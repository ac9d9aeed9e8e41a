#ifndef QUORVEX_TIMECODES_MKVMERGE_INVOCATION_H_
#define QUORVEX_TIMECODES_MKVMERGE_INVOCATION_H_

// Everything the re-timing job hands to mkvmerge and reads back from it: the
// timecode file, the two command lines and the track listing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace quorvex {

// mkvmerge's "timecode format v1" declaring one constant rate: two lines,
// each ended by CR LF, no byte-order mark.
std::string TimecodeFileContents(std::string_view rate);

// The timecode file lies beside the output and is named after it; the
// suffix is ".24p.txt" whatever the rate.
std::string TimecodeFileName(std::string_view output);

// One mkvmerge run that copies `input` into `output` with the timecode file
// applied to the video track, which is also the only video track copied.
struct RetimeInvocation {
  std::string mkvmergePath;
  std::string output;
  std::string timecodeFile;
  std::string input;
  uint32_t videoTrackId = 0;
};

// The Windows command line: each name inside double quotes exactly as it
// stands, the items separated by single blanks.
std::string RetimeCommandLine(const RetimeInvocation& run);
// The same items as an argument vector, for starting without a shell.
std::vector<std::string> RetimeArguments(const RetimeInvocation& run);
// Both forms, for whichever platform starts it.
ProcessCommand RetimeCommand(const RetimeInvocation& run);

// Lists the tracks of `input` as JSON ("mkvmerge -J"), whose keys mkvmerge
// never translates.
ProcessCommand IdentifyCommand(const std::string& mkvmergePath, const std::string& input);

// A video track as the listing describes it. mkvmerge has numbered tracks
// from 1 in old versions and from 0 in current ones, so the ID is read,
// never assumed.
struct VideoTrack {
  uint32_t id = 0;
  // Nanoseconds per frame; absent when the file declares no constant rate.
  std::optional<uint64_t> frameDuration;
  // The track's first timestamp in nanoseconds, where mkvmerge reports it.
  std::optional<uint64_t> firstTimestamp;
};

// One track as the listing names it.
struct ListedTrack {
  uint32_t id = 0;
  std::string type;   // "video", "audio", "subtitles"
  std::string codec;  // the Matroska codec ID where given ("V_MPEG4/ISO/AVC"), else mkvmerge's name
  // Where the track ends, in nanoseconds on the file's timeline, where the
  // file's statistics tags tell (libav and older mkvmerge write them).
  std::optional<uint64_t> end;
};

// What a listing says: whether it could be read at all, the first video
// track, if there is one, and what the re-timed copy is checked by.
struct TrackListing {
  bool readable = false;
  std::optional<VideoTrack> firstVideo;
  // The container as mkvmerge recognised it ("Matroska"); empty when it
  // recognised none.
  std::string container;
  std::vector<ListedTrack> tracks;
  // The file's duration in nanoseconds, where mkvmerge reports it.
  std::optional<uint64_t> duration;
};
TrackListing ReadTrackListing(std::string_view identifyJson);

// A Matroska DURATION tag's value, "HH:MM:SS.nnnnnnnnn" (the hours may have
// more digits, the fraction fewer), in nanoseconds; nullopt for anything else.
std::optional<uint64_t> ReadTagDuration(std::string_view text);

// Why `output`, mkvmerge's copy of `input` with the video track
// `videoTrackId` re-timed (other video tracks are not copied), is not what
// it should be: not Matroska, other tracks or codecs, or a duration outside
// [`shortest`, `longest`] nanoseconds (not checked where either listing
// gives none). Empty when it is as it should be.
std::string OutputMismatch(const TrackListing& input, uint32_t videoTrackId, const TrackListing& output,
                           uint64_t shortest, uint64_t longest);

// Writes the presentation timestamps of track `trackId` of `input` into
// `output` ("mkvextract ... timestamps_v2"): one line per frame, in
// milliseconds, in display order.
ProcessCommand ExtractTimestampsCommand(const std::string& mkvextractPath, const std::string& input,
                                        uint32_t trackId, const std::string& output);
// mkvextract as it lies beside mkvmerge, named like it; also the program
// name to look for on the PATH when given mkvmerge's own file name.
std::string MkvextractBeside(const std::string& mkvmergePath);

// The timestamps of a "timestamp format v2" list, in milliseconds; nullopt
// for a list that is not one.
std::optional<std::vector<double>> ReadTimestampList(std::string_view text);
// Whether a frame comes more than one and a half frame durations after the
// one before it: a gap that a constant rate would close.
bool HasGaps(const std::vector<double>& timestamps, double frameMilliseconds);
// Milliseconds per frame of a rate text such as "23.976".
double FrameMilliseconds(std::string_view rate);
// A "timestamp format v2" list of `frames` frames at `rate` that starts at
// `firstMilliseconds`, for video that does not start at 0: a constant rate
// from its own first frame keeps it in step with the other tracks.
std::string ShiftedTimecodeFileContents(std::string_view rate, double firstMilliseconds, size_t frames);

// mkvmerge reads some leading characters of an argument as syntax of its
// own: "@" names an option file, "+" appends, "=" and parentheses change how
// files are read, "-" starts an option. A relative name that begins with one
// of them gets "./" in front, which names the same file.
std::string ShieldFileArgument(std::string_view name);

}  // namespace quorvex

#endif  // QUORVEX_TIMECODES_MKVMERGE_INVOCATION_H_
