#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_CONTAINER_COLOUR_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_CONTAINER_COLOUR_H_

#include <optional>
#include <vector>

#include "graph/engine/parse/sequence_colour_reader.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// The colour description of a video track, in libav's codes.
struct ColourValues {
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVChromaLocation chromaLocation = AVCHROMA_LOC_UNSPECIFIED;
};

ColourValues ColourOf(const AVCodecParameters& codec);

// The colour a track is written with, field by field: what the stream
// itself states, else what its container states, else what the decoder
// made of the stream. `stream` is what its parameter set states, when it
// could be read; without it, whatever the decoder found other than
// "unspecified" counts as the stream's.
ColourValues ChooseColour(const ColourValues& container, const ColourValues& decoded,
                          const std::optional<SequenceColour>& stream);

// What a source's container says about the colour of its video streams
// (Matroska's colour elements, an MP4 colour box), as its reader found it
// in the header. Analysing the streams puts the decoders' view in its
// place, "unspecified" and the codecs' defaults included: without this, an
// HDR track whose stream does not repeat the container's transfer would
// lose it.
class ContainerColour {
 public:
  // Taken before the streams are analysed.
  explicit ContainerColour(const AVFormatContext& format);
  // Afterwards: each stream gets the colour ChooseColour gives.
  void Restore(AVFormatContext& format) const;

 private:
  std::vector<ColourValues> stated_;  // by stream index
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_CONTAINER_COLOUR_H_
