// Re-times a Matroska file by running mkvmerge with a timecode file that
// declares one constant rate: into a new file, or in place under the
// remuxed file's own name. mkvmerge always writes a staged copy; what it
// read stays as it was until the run commits.
#include "timecodes/apply_timecodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native.h"
#include "text/file_names.h"
#include "timecodes/mkvmerge_invocation.h"
#include "timecodes/mkvmerge_locator.h"
#include "timecodes/shown_names.h"
#include "timecodes/video_end_shift.h"

namespace quorvex {
namespace {

// A helper file of the job that never outlives it, whichever way it ends.
class TemporaryFile {
 public:
  TemporaryFile(FileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}
  ~TemporaryFile() { files_.RemoveFile(name_); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& name() const { return name_; }

 private:
  FileSystem& files_;
  std::string name_;
};

// mkvmerge's output on its way to standard output, as it comes: each name
// the run made for itself shows as the destination the user gave.
class MkvmergeOutput final : public OutputRelay {
 public:
  MkvmergeOutput(Console& console, std::vector<std::pair<std::string, std::string>> names)
      : console_(console), names_(std::move(names)) {}
  void Relay(std::string_view bytes) override { console_.WritePassedOn(names_.Rewrite(bytes)); }
  // Once mkvmerge has ended, what was held back in case it began a name.
  void Finish() { console_.WritePassedOn(names_.Finish()); }

 private:
  Console& console_;
  ShownNames names_;
};

// How one re-time ended. Only a plain failure is followed by the trailer,
// and only when the MKV file the trailer speaks of exists.
// kNotStaged: no version of the output could be made; nothing was run and
// the caller says so.
enum class Verdict { kSuccess, kWarnings, kFailed, kStopped, kNotStaged };

Verdict Fail(Console& console, std::string_view line) {
  console.WriteLine(line);
  return Verdict::kFailed;
}

// mkvmerge's listing of `file`; nullopt when mkvmerge cannot be started. A
// listing that mkvmerge reports as failed is unreadable.
std::optional<TrackListing> ListTracks(ProcessRunner& processes, const std::string& mkvmerge, const std::string& file) {
  const std::optional<CapturedRun> run = processes.RunCapturingOutput(IdentifyCommand(mkvmerge, file));
  if (!run) return std::nullopt;
  if (run->exitCode > 1) return TrackListing{};
  return ReadTrackListing(run->standardOutput);
}

// mkvextract of mkvmerge's own installation, else the first on the PATH (a
// separate MKVToolNix put first on the PATH beside the system's, say).
std::string FindMkvextract(TimecodeServices& services, const std::string& mkvmerge) {
  const std::string beside = MkvextractBeside(mkvmerge);
  if (!beside.empty() && services.files.PathExists(beside)) return beside;
  return services.processes.FindOnPath(MkvextractBeside(std::string(NativeMkvmergeFileName())));
}

// The display times of the video's frames, read with mkvextract into a
// helper file beside `destination`; nullopt, after saying why on standard
// error, when they cannot be read.
std::optional<std::vector<double>> ReadVideoTimestamps(TimecodeServices& services, const std::string& mkvmerge,
                                                       const std::string& input, uint32_t videoTrack,
                                                       const std::string& destination) {
  const std::string mkvextract = FindMkvextract(services, mkvmerge);
  if (mkvextract.empty()) {
    services.reporter.Report(MkvextractBeside(std::string(NativeMkvmergeFileName())) +
                             ": not found beside mkvmerge nor on the PATH");
    return std::nullopt;
  }
  std::string listName;
  const Status created = services.outputs.CreateRunFile(destination, ".times.txt", {}, &listName);
  if (!created.ok()) {
    services.reporter.Report(created.ToString());
    return std::nullopt;
  }
  const TemporaryFile list(services.files, listName);
  const std::optional<CapturedRun> run =
      services.processes.RunCapturingOutput(ExtractTimestampsCommand(mkvextract, input, videoTrack, list.name()));
  std::string text;
  std::optional<std::vector<double>> timestamps;
  if (run && run->exitCode <= 1 && services.files.ReadWholeFile(list.name(), &text).ok()) {
    timestamps = ReadTimestampList(text);
  }
  if (!timestamps) services.reporter.Report(input + ": " + mkvextract + " cannot read the video's frame times");
  return timestamps;
}

// Film rate, 24000/1001 frames per second, as nanoseconds per frame.
constexpr double kFilmFrameDuration = 1e9 * 1001 / 24000;
// Half the distance to 24.000 fps (0.1% away), so that true 24 fps video is
// never taken for film.
constexpr double kFilmTolerance = 0.0005;

bool RunsAtFilmRate(const VideoTrack& video) {
  if (!video.frameDuration) return false;
  const double deviation = static_cast<double>(*video.frameDuration) / kFilmFrameDuration - 1;
  return deviation <= kFilmTolerance && deviation >= -kFilmTolerance;
}

std::string KeptTimingLine(const VideoTrack& video) {
  if (!video.frameDuration) return "The video has no constant frame rate: its own timing is kept.";
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.3f", 1e9 / static_cast<double>(*video.frameDuration));
  return std::string("The video runs at ") + rate + " fps: its own timing is kept.";
}

// mkvmerge's own account of a failed run, for the diagnostic line.
std::string MkvmergeEnd(uint32_t exitCode) {
  if ((exitCode & 0x80000000u) != 0) {
    return "mkvmerge ended abnormally (code " + std::to_string(exitCode & 0x7FFFFFFFu) + ")";
  }
  return "mkvmerge ended with exit code " + std::to_string(exitCode);
}

// A stop request seen after a step: the job ends at once with the user's
// abort and keeps nothing of this step.
Verdict Stopped(TimecodeServices& services) {
  services.console.WriteLine(kUserAbortedLine);
  return Verdict::kStopped;
}

// What the job needs to know of its input before mkvmerge rewrites it.
struct RetimeInput {
  std::string name;
  TrackListing listing;
  VideoTrack video;
  // The frames' display times, where they had to be read: for video that
  // does not start at 0.
  std::optional<std::vector<double>> timestamps;
};

// The timecode file: the one the user would expect by its name, or, when a
// file of that name is there already, a name of the run's own beside it.
std::optional<std::string> CreateTimecodeFile(TimecodeServices& services, const std::string& destination,
                                              const std::string& contents) {
  const std::string preferred = TimecodeFileName(destination);
  Status created = services.files.CreateNewFile(preferred, contents);
  if (created.ok()) return preferred;
  const int code = created.code();
  if (code == kErrorExists || code == kErrorAccess || code > kErrorNoSpace) {
    std::string own;
    created = services.outputs.CreateRunFile(destination, ".24p.txt", contents, &own);
    if (created.ok()) return own;
  }
  services.reporter.Report(preferred + ": " + created.reason());
  return std::nullopt;
}

// Why mkvmerge's copy `staged` of `input`, re-timed to `rate`, is not what
// it should be; empty when it is.
std::string CheckOutput(TimecodeServices& services, const std::string& mkvmerge, const RetimeInput& input,
                        const std::string& staged, const std::string& rate) {
  const std::optional<TrackListing> output = ListTracks(services.processes, mkvmerge, staged);
  if (!output) return "cannot be listed: mkvmerge cannot be started";
  // A new rate stretches or shrinks the video by the ratio of the frame
  // durations; the other tracks keep their length, so the whole lasts
  // somewhere between the two, give or take a frame. Without the old rate,
  // any of the three rates may have been the video's.
  const double newFrame = FrameMilliseconds(rate) * 1e6;
  const double oldFrame = input.video.frameDuration ? static_cast<double>(*input.video.frameDuration) : 0;
  const double duration = static_cast<double>(input.listing.duration.value_or(0));
  double low = oldFrame > 0 ? newFrame / oldFrame : 24000.0 / 30000.0;
  double high = oldFrame > 0 ? newFrame / oldFrame : 30000.0 / 24000.0;
  low = std::min(low, 1.0);
  high = std::max(high, 1.0);
  const double frame = std::max(newFrame, oldFrame);
  const auto shortest = static_cast<uint64_t>(std::max(0.0, duration * low - frame));
  const auto longest = static_cast<uint64_t>(duration * high + frame);
  return OutputMismatch(input.listing, input.video.id, *output, shortest, longest);
}

// Where the re-time leaves the video's end against the other tracks, when
// it moves it apart from theirs: the line for standard error, else empty.
std::string EndShiftNote(const RetimeInput& input, const std::string& destination, const std::string& rate) {
  const bool listed = input.timestamps && !input.timestamps->empty();
  // A list of frame times that starts late keeps the video's start; a
  // constant rate counts from 0.
  const uint64_t newStart = listed && input.timestamps->front() > 0
                                ? static_cast<uint64_t>(std::llround(input.timestamps->front() * 1e6))
                                : 0;
  const std::optional<int64_t> shift =
      VideoEndShift(input.listing, input.video, newStart, FrameMilliseconds(rate) * 1e6,
                    listed ? std::optional<size_t>(input.timestamps->size()) : std::nullopt);
  return shift ? destination + ": " + VideoEndShiftText(*shift) : std::string();
}

// Runs mkvmerge to re-time `input` into a new staged version of
// `destination` and writes every line of the verdict but the trailer. The
// new version stays staged on success and warnings, and is dropped
// otherwise; for those two, `endShift` gets what EndShiftNote says of it.
Verdict Retime(TimecodeServices& services, const std::string& mkvmerge, const RetimeInput& input,
               const std::string& destination, const std::string& rate, std::string* endShift) {
  Console& console = services.console;
  FileSystem& files = services.files;
  const MkvmergeNaming naming = NativeMkvmergeNaming();

  std::string contents = TimecodeFileContents(rate);
  if (input.timestamps && !input.timestamps->empty() && input.timestamps->front() > 0) {
    contents = ShiftedTimecodeFileContents(rate, input.timestamps->front(), input.timestamps->size());
  }
  const std::optional<std::string> timecodeName = CreateTimecodeFile(services, destination, contents);
  if (!timecodeName) return Fail(console, kTimecodeFileFailedLine);
  std::optional<TemporaryFile> timecodes(std::in_place, files, *timecodeName);

  std::string staged;
  const Status stagedStatus = services.outputs.Stage(destination, &staged);
  if (!stagedStatus.ok()) {
    services.reporter.Report(stagedStatus.ToString());
    return Verdict::kNotStaged;
  }

  // The lines go before the start: the runner starts and waits in one call,
  // and mkvmerge's output follows on the same standard output, so a log
  // then reads in the order things happened.
  console.WriteLine(kPleaseWaitLine);
  console.WriteLine("");
  console.Flush();
  MkvmergeOutput output(console, {{staged, destination}, {input.name, services.outputs.ShownName(input.name)}});
  const std::optional<uint32_t> exitCode = services.processes.RunRelayingOutput(
      RetimeCommand({mkvmerge, staged, *timecodeName, input.name, input.video.id}), output);
  output.Finish();
  timecodes.reset();
  if (services.interrupts.Requested()) {
    services.outputs.DropNewest(destination);
    return Stopped(services);
  }
  if (!exitCode) {
    services.outputs.DropNewest(destination);
    services.reporter.Report(mkvmerge + ": cannot be started");
    return Fail(console, StartingFailedLine(naming.programFileName));
  }
  console.WriteLine("");

  if (*exitCode > 1) {
    services.outputs.DropNewest(destination);
    services.reporter.Report(destination + ": " + MkvmergeEnd(*exitCode));
    return Fail(console, kErrorsLine);
  }
  // The staged name exists from the start: mkvmerge wrote nothing when it
  // is still empty.
  const std::optional<FileIdentity> written = files.Identify(staged);
  if (!written || written->size == 0) {
    services.outputs.DropNewest(destination);
    services.reporter.Report(destination + ": mkvmerge ended without writing it");
    return Fail(console, kMissingOutputLine);
  }
  // Whatever mkvmerge wrote is looked at before it can take a name: a copy
  // that is no Matroska file, lacks a track or ends early is no re-timed
  // film, whatever mkvmerge's exit code says.
  const std::string mismatch = CheckOutput(services, mkvmerge, input, staged, rate);
  if (services.interrupts.Requested()) {
    services.outputs.DropNewest(destination);
    return Stopped(services);
  }
  if (!mismatch.empty()) {
    services.outputs.DropNewest(destination);
    services.reporter.Report(destination + ": mkvmerge's output " + mismatch);
    return Fail(console, kErrorsLine);
  }
  *endShift = EndShiftNote(input, destination, rate);
  if (*exitCode == 1) {
    console.WriteLine(kWarningsLine);
    console.WriteLine(kWarningsBackupLine);
    return Verdict::kWarnings;
  }
  return Verdict::kSuccess;
}

// Learns what the re-time needs of `input`. nullopt after the failure's
// lines (or, for a readable file without video, with `noVideo` set and no
// line yet), or after a stop request.
std::optional<RetimeInput> Examine(TimecodeServices& services, const std::string& mkvmerge, const std::string& input,
                                   const std::string& destination, bool needTimestamps, Verdict& verdict,
                                   bool& noVideo) {
  const MkvmergeNaming naming = NativeMkvmergeNaming();
  // The video track's ID differs between mkvmerge versions, and a wrong one
  // makes mkvmerge drop the video while reporting success.
  const std::optional<TrackListing> listing = ListTracks(services.processes, mkvmerge, input);
  if (services.interrupts.Requested()) {
    verdict = Stopped(services);
    return std::nullopt;
  }
  if (!listing) {
    services.reporter.Report(mkvmerge + ": cannot be started");
    verdict = Fail(services.console, StartingFailedLine(naming.programFileName));
    return std::nullopt;
  }
  if (!listing->firstVideo && listing->readable) {
    noVideo = true;
    return std::nullopt;
  }
  if (!listing->firstVideo) {
    services.reporter.Report(input + ": mkvmerge cannot list its tracks");
    verdict = Fail(services.console, kNoVideoTrackLine);
    return std::nullopt;
  }
  RetimeInput examined{input, *listing, *listing->firstVideo, std::nullopt};
  // A constant rate counts from 0 unless told otherwise: video that starts
  // later needs its frames listed to start where it did.
  const bool late = examined.video.firstTimestamp.value_or(0) > 0;
  if (needTimestamps || late) {
    examined.timestamps = ReadVideoTimestamps(services, mkvmerge, input, examined.video.id, destination);
    if (services.interrupts.Requested()) {
      verdict = Stopped(services);
      return std::nullopt;
    }
  }
  // A rate asked for is applied, but never blind: without the frames'
  // times it would pull the video's start to 0, out of step with the rest.
  // (The source's default rate is simply not applied then.)
  if (late && !examined.timestamps && !needTimestamps) {
    verdict = Fail(services.console, kStartWouldMoveLine);
    return std::nullopt;
  }
  return examined;
}

std::string FindMkvmerge(TimecodeServices& services) {
  const std::string mkvmerge = LocateMkvmerge(services.registry, services.files, services.console);
  if (mkvmerge.empty())
    services.reporter.Report(std::string(NativeMkvmergeFileName()) + ": no MKVToolNix installation found");
  return mkvmerge;
}

}  // namespace

std::string StartingFailedLine(std::string_view programFileName) {
  return "Starting \"" + std::string(programFileName) + "\" failed.";
}

bool ApplyTimecodes(TimecodeServices& services, const std::string& input, const std::string& output,
                    const std::string& rate) {
  // A destination the user may not write, or could not replace, or that
  // leads nowhere, is refused before any work, as writing into it would be.
  const std::string target = services.files.FollowLinks(output);
  Status writable;
  switch (services.files.KindOf(target)) {
    case PathKind::kRegularFile:
      writable = services.files.MayWrite(target);
      if (writable.ok()) writable = services.files.MayReplace(target);
      break;
    case PathKind::kMissing:
      writable = services.files.MayCreate(target);
      break;
    default:
      break;
  }
  if (!writable.ok()) {
    services.reporter.Report(output + ": " + writable.reason());
    services.console.WriteLine(kTimecodeFileFailedLine);
    return false;
  }
  // Re-timed into a new name, no MKV file of this job exists after a
  // failure, so no trailer speaks of one.
  const std::string mkvmerge = FindMkvmerge(services);
  if (mkvmerge.empty()) return false;
  Verdict verdict = Verdict::kFailed;
  bool noVideo = false;
  const std::optional<RetimeInput> examined = Examine(services, mkvmerge, input, output, false, verdict, noVideo);
  if (noVideo) {
    services.reporter.Report(input + ": no video track");
    services.console.WriteLine(kNoVideoTrackLine);
  }
  if (!examined) return false;
  std::string endShift;
  verdict = Retime(services, mkvmerge, *examined, output, rate, &endShift);
  if (verdict == Verdict::kNotStaged) services.console.WriteLine(kTimecodeFileFailedLine);
  // The warnings verdict keeps mkvmerge's output too.
  if (!endShift.empty()) services.reporter.Report(endShift);
  return verdict == Verdict::kSuccess;
}

bool ApplyTimecodesInPlace(TimecodeServices& services, const std::string& destination, const std::string& rate,
                           RateChoice choice) {
  Console& console = services.console;
  if (services.outputs.WrittenDirectly(destination) ||
      services.files.KindOf(services.files.FollowLinks(destination)) == PathKind::kOther) {
    console.WriteLine(kNotAFileLine);
    return true;
  }
  const std::string mkvmerge = FindMkvmerge(services);
  if (mkvmerge.empty()) {
    console.WriteLine(kTimecodesNotSetLine);
    return false;
  }
  const bool sourceDefault = choice == RateChoice::kSourceDefault;
  const std::string input = services.outputs.Newest(destination);
  Verdict verdict = Verdict::kFailed;
  bool noVideo = false;
  const std::optional<RetimeInput> examined =
      Examine(services, mkvmerge, input, destination, sourceDefault, verdict, noVideo);
  if (noVideo) {
    // A file without video has nothing to re-time by default.
    if (sourceDefault) return true;
    services.reporter.Report(input + ": no video track");
    verdict = Fail(console, kNoVideoTrackLine);
  }
  if (examined && sourceDefault) {
    // The default suits film transfers only; any other video keeps its own
    // timing, and so does film with gaps, which a constant rate would close.
    if (!RunsAtFilmRate(examined->video)) {
      console.WriteLine(KeptTimingLine(examined->video));
      return true;
    }
    if (!examined->timestamps) {
      console.WriteLine(kNoFrameTimesLine);
      return true;
    }
    if (HasGaps(*examined->timestamps, FrameMilliseconds(rate))) {
      console.WriteLine(kGapsLine);
      return true;
    }
  }
  std::string endShift;
  if (examined) verdict = Retime(services, mkvmerge, *examined, destination, rate, &endShift);
  switch (verdict) {
    case Verdict::kSuccess:
      services.outputs.DropOlder(destination);
      if (!endShift.empty()) services.reporter.Report(endShift);
      return true;
    case Verdict::kWarnings:
      // The remuxed file is the one kept; the re-timed copy goes.
      services.outputs.DropNewest(destination);
      return false;
    case Verdict::kFailed:
      console.WriteLine(kTimecodesNotSetLine);
      return false;
    case Verdict::kStopped:
      return false;
    case Verdict::kNotStaged:
      // No second version of the file could be made beside it.
      console.WriteLine(kRenameFailedLine);
      console.WriteLine(kRenameFailedTrailerLine);
      return false;
  }
  return false;
}

}  // namespace quorvex
