#ifndef QUORVEX_GRAPH_ENGINE_OUTPUT_TRACK_DESCRIPTION_H_
#define QUORVEX_GRAPH_ENGINE_OUTPUT_TRACK_DESCRIPTION_H_

#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// Describes a Matroska track as its source stream is: name, the
// flags a player selects tracks by, the pixel shape, the frame rate. Only
// what describes the track travels: other source tags (handler names,
// bit-rate variants) would become stray Matroska tags. The codec
// parameters must be in place already.
// The track's language is WriteTrackLanguage's, which checks its code.
void CopyTrackDescription(const AVStream& source, AVStream& target);

// The pixel shape of a video stream, 0/1 when unknown. Transport and
// programme stream splitters leave it in the codec parameters only.
AVRational PixelShape(const AVStream& stream);

// Marks the first video and the first audio track default when the
// sources come from a container without default flags (transport and
// programme streams, AVI, ASF), so players with strict track selection
// still pick them. A container with such flags (Matroska, MP4), or any
// source stream marked default, keeps the flags as they stand, none set
// included. `format` is the sources' container, null when unknown; `tracks`
// are in the order of `sources`.
void MarkDefaultTracks(const AVInputFormat* format, const std::vector<const AVStream*>& sources,
                       const std::vector<AVStream*>& tracks);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_OUTPUT_TRACK_DESCRIPTION_H_
