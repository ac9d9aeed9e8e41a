/*
 * Prints the help text: a fixed list of lines, then two numbered lines naming the software needed,
 * which NativeNeededSoftware answers for the platform.
 */
#include "cli/usage.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/native.h"

namespace quorvex {

void ShowUsage(Console& console) {
  // The size must equal the number of lines listed: more initializers fail to compile, and fewer
  // leave empty string_views that would print as extra blank lines.
  static constexpr std::array<std::string_view, 26> kLines{
      "quorvex v1.5, by the quorvex developers",
      "",
      "This tool can either demux video/audio to separate raw files.",
      "Or it can remux video/audio into a Matroska (*.mkv) container.",
      "",
      "quorvex sourceFile [destFile] [-options]",
      "",
      "Options:",
      "-demux      demuxes video/audio streams to separate raw files",
      "-videoonly  remuxes/demuxes only the video stream, ignores audio",
      "-audioonly  remuxes/demuxes only the audio streams, ignores video",
      "-24p        rewrites the destination MKV timestamps to 23.976",
      "-25p        rewrites the destination MKV timestamps to 25.000",
      "-30p        rewrites the destination MKV timestamps to 29.970",
      "-no24p      don't rewrite the destination MKV timestamps",
      "",
      "Support input formats:",
      "*.ts",
      "*.m2ts",
      "*.vob",
      "*.evo",
      "*.avi",
      "*.wmv",
      "*.mkv",
      "",
      "The following software is needed:",
  };
  // The fixed lines end with "The following software is needed:", so the two numbered entries
  // follow it directly.
  for (std::string_view line : kLines) console.WriteLine(line);
  // What the software is and where it comes from differs by platform.
  const std::array<std::string_view, 2> needed = NativeNeededSoftware();
  // needed is a two-element array by its type, so indices 0 and 1 are always in range.
  console.WriteLine("(1) " + std::string(needed[0]));
  console.WriteLine("(2) " + std::string(needed[1]));
}

}  // namespace quorvex
