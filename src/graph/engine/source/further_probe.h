#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_FURTHER_PROBE_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_FURTHER_PROBE_H_

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/interrupts.h"
#include "platform/media_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// Whether a video or audio stream is described well enough to be written:
// its codec, picture size or sample rate and channels.
bool ParametersKnown(const AVCodecParameters& codec);

// How far the further read goes: the first window once for each media
// stream (a recording of many programmes spreads its first audio frames
// over more bytes), and no less than ten seconds of the source at its rate,
// within a fixed bound.
int64_t FurtherProbeBytes(int mediaStreams, int64_t bitRate);

// What the first probing leaves open is found by reading the source's start
// a second time, on a context of its own, so the packets the first one
// holds stay as they are and nothing read now is kept in memory:
// - a video or audio stream whose parameters are unknown is described from
//   its first decoded frame;
// - an HEVC or H.264 stream gets the HDR10 mastering display and content
//   light level of its first SEI messages, in place of its container's, as
//   stream side data the Matroska muxer writes into the track's colour.
// Answers, for each stream of `format`, whether the further read saw no
// packet of it although it was looked for (a stream with no data).
std::vector<bool> ProbeFurther(MediaFileSystem& files, const Interrupts& interrupts, const std::filesystem::path& path,
                               AVFormatContext* format);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_FURTHER_PROBE_H_
