#include "cli/run_driver.h"

#include <optional>

#include "cli/run_options.h"
#include "cli/usage.h"
#include "platform/run_lines.h"
#include "text/conversions.h"
#include "text/file_names.h"
#include "text/fold.h"

namespace quorvex {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

std::string CleanName(std::string name) {
  StripChar(name, '"');
  return TrimBlanks(name);
}

bool HasExtension(const std::string& name, std::string_view extension) {
  return SameTextFold(ExtensionOf(name), extension);
}

// Both names lead to one existing file: a failed job would then delete the
// user's source along with its own output.
bool NameSameFile(FileSystem& files, const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = files.Identify(a);
  const std::optional<FileIdentity> second = files.Identify(b);
  return first && second && first->SameFileAs(*second);
}

// Puts what the run staged in place: the one moment any destination
// changes. A stop request that came before the renames, also while the
// replacing files were made durable, is honoured instead.
bool CommitOutputs(DriverServices& services) {
  const auto stopRequested = [&] {
    if (!services.interrupts.Requested()) return false;
    services.console.WriteLine(kUserAbortedLine);
    services.outputs.Discard();
    return true;
  };
  if (stopRequested()) return false;
  Status committed = services.outputs.MakeDurable();
  if (committed.ok() && stopRequested()) return false;
  // Waiting for another run's commit into the same folder, a stop request
  // still ends this run at once.
  if (committed.ok()) committed = services.outputs.Commit([&] { return services.interrupts.Requested(); });
  if (committed.interrupted()) {
    services.console.WriteLine(kUserAbortedLine);
    return false;
  }
  if (!committed.ok()) {
    services.reporter.Report(committed.ToString());
    services.console.WriteLine(kMuxingErrorLine);
    return false;
  }
  return true;
}

// After a failed job: a stop request leaves nothing behind; otherwise what
// the job chose to keep (a remux whose re-timing failed, mkvmerge's output
// on its warnings verdict) is put in place, and the run still fails.
int KeepWhatTheJobKept(DriverServices& services) {
  if (services.interrupts.Requested()) {
    services.outputs.Discard();
  } else {
    CommitOutputs(services);
  }
  return kFailure;
}

int Finish(DriverServices& services) {
  if (!CommitOutputs(services)) return kFailure;
  services.console.WriteLine("Done.");
  return kSuccess;
}

int Remux(const RunOptions& options, bool defaultRate, Jobs& jobs, DriverServices& services) {
  services.console.WriteLine("Muxing source file to Matroska container. Please wait...");
  if (!jobs.RemuxToMatroska(WidenText(options.sourceFile), WidenText(options.destFile), options.videoOnly,
                            options.audioOnly)) {
    // Nothing the failed job wrote reaches a destination.
    services.outputs.Discard();
    return kFailure;
  }
  if (!options.fps.empty() && !jobs.ApplyTimecodesInPlace(options.destFile, options.fps, defaultRate)) {
    return KeepWhatTheJobKept(services);
  }
  return Finish(services);
}

}  // namespace

int RunDriver(const std::vector<std::string>& arguments, Jobs& jobs, DriverServices& services) {
  FileSystem& files = services.files;
  Console& console = services.console;
  if (arguments.empty()) {
    ShowUsage(console);
    return kFailure;
  }
  RunOptions options;
  ParseArguments(arguments, options, console);
  options.sourceFile = CleanName(options.sourceFile);
  options.destFile = CleanName(options.destFile);

  if (options.sourceFile.empty()) {
    console.WriteLine("No source file specified.");
    return kFailure;
  }
  if (!files.PathExists(options.sourceFile)) {
    console.WriteLine("Source file \"" + options.sourceFile + "\" not found.");
    return kFailure;
  }
  if (options.destFile.empty()) options.destFile = DefaultDestination(options.sourceFile);

  const InterruptWatch watch(services.interrupts);
  if (options.demux) {
    console.WriteLine("Demuxing source file streams. Please wait...");
    if (!jobs.DemuxToRawFiles(WidenText(options.sourceFile), WidenText(options.destFile), options.videoOnly,
                              options.audioOnly)) {
      services.outputs.Discard();
      return kFailure;
    }
    return Finish(services);
  }

  if (!HasExtension(options.destFile, ".mkv")) {
    console.WriteLine("The file extension of the destination file must be \".mkv\".");
    return kFailure;
  }
  if (NameSameFile(files, options.sourceFile, options.destFile)) {
    console.WriteLine("The destination file must not be the source file.");
    return kFailure;
  }
  const bool defaultRate = !options.no24p && options.fps.empty() &&
                           (HasExtension(options.sourceFile, ".m2ts") || HasExtension(options.sourceFile, ".evo"));
  if (defaultRate) options.fps = "23.976";

  const bool retimeOnly = HasExtension(options.sourceFile, ".mkv") && !options.videoOnly && !options.audioOnly;
  if (!retimeOnly) return Remux(options, defaultRate, jobs, services);

  if (options.fps.empty()) {
    console.WriteLine("Nothing to do for me...");
    return kFailure;
  }
  if (!jobs.ApplyTimecodes(options.sourceFile, options.destFile, options.fps)) return KeepWhatTheJobKept(services);
  return Finish(services);
}

}  // namespace quorvex
