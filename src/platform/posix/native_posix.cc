#include "platform/console.h"
#include "platform/native.h"

namespace quorvex {

std::string_view NativeLineEnd() { return "\n"; }
char NativePathSeparator() { return '/'; }
std::string_view NativeMkvmergeFileName() { return "mkvmerge"; }
std::string_view NativeOptionPrefixes() { return "-"; }
// The engine is linked against FFmpeg's libraries; mkvmerge is run.
std::array<std::string_view, 2> NativeNeededSoftware() {
  return {"FFmpeg's libavformat for remuxing and demuxing: https://ffmpeg.org/",
          "MKVToolNix for re-timing: https://mkvtoolnix.download/ or package mkvtoolnix"};
}

}  // namespace quorvex
