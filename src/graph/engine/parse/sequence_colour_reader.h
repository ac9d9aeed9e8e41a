#ifndef QUORVEX_GRAPH_ENGINE_PARSE_SEQUENCE_COLOUR_READER_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_SEQUENCE_COLOUR_READER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "graph/engine/parse/nal_units.h"

namespace quorvex::engine {

// What an H.264 or HEVC sequence parameter set itself says about the
// colour of its pictures, in its video usability information. A field is
// empty where the stream says nothing: the decoder's defaults for those
// (limited range, chroma sited left) are no statement of the stream's.
struct SequenceColour {
  std::optional<bool> fullRange;  // video_full_range_flag
  // colour_primaries, transfer_characteristics, matrix_coeffs: the codes
  // of ISO/IEC 23091-2, where 2 means unspecified.
  std::optional<uint8_t> primaries;
  std::optional<uint8_t> transfer;
  std::optional<uint8_t> matrix;
  std::optional<uint32_t> chromaSampleLocation;  // chroma_sample_loc_type_top_field
};

// Reads the first sequence parameter set of `extradata`: an avcC or hvcC
// record, as Matroska and MP4 keep them, or units between start codes.
// Empty when it holds none or the set cannot be read up to its usability
// information. Any bytes are safe.
std::optional<SequenceColour> ReadSequenceColour(std::span<const uint8_t> extradata, NalSyntax syntax);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_SEQUENCE_COLOUR_READER_H_
