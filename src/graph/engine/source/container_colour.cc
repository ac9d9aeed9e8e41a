/*
 * Gives each video stream final colour values by ranking three sources: the stream's own sequence
 * header, the container's values captured when a ContainerColour is built, and whatever codecpar
 * holds when Restore runs. ContainerColour must therefore be built before anything rewrites
 * codecpar. Restore then writes the chosen values back into each stream's codecpar.
 */
#include "graph/engine/source/container_colour.h"

#include <span>
#include <string_view>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace quorvex::engine {
namespace {

// The stream's statement where it makes one, else the container's, else
// the decoder's.
template <class Value>
Value Choose(Value container, Value decoded, Value unspecified, std::optional<Value> stated, bool streamRead) {
  // Without a readable sequence header the decoded value takes the header's place and outranks the
  // container: a container saying BT.709 and a decoded BT.2020 with no extradata give BT.2020.
  if (!streamRead && decoded != unspecified) stated = decoded;
  if (stated && *stated != unspecified) return *stated;
  // Reached when the header said nothing usable; if the container is unspecified too, the decoded
  // value is returned, even if it is also unspecified.
  return container != unspecified ? container : decoded;
}

// A reserved code, or one libav has no name for, states nothing a track
// could be written with.
template <class Value>
std::optional<Value> Known(std::optional<uint8_t> code, const char* (*name)(Value)) {
  if (!code) return std::nullopt;
  const auto value = static_cast<Value>(*code);
  const char* named = name(value);
  // Such a code becomes nullopt, so Choose falls through to the container.
  if (named == nullptr || std::string_view(named) == "reserved") return std::nullopt;
  return value;
}

std::optional<SequenceColour> ReadStream(const AVCodecParameters& codec) {
  // Only these two header syntaxes are parsed; any other codec gives nullopt, so the decoded value
  // ranks first.
  if (codec.codec_id != AV_CODEC_ID_H264 && codec.codec_id != AV_CODEC_ID_HEVC) return std::nullopt;
  if (codec.extradata == nullptr || codec.extradata_size <= 0) return std::nullopt;
  return ReadSequenceColour({codec.extradata, static_cast<size_t>(codec.extradata_size)},
                            codec.codec_id == AV_CODEC_ID_HEVC ? NalSyntax::kHevc : NalSyntax::kH264);
}

}  // namespace

ColourValues ColourOf(const AVCodecParameters& codec) {
  return ColourValues{codec.color_range, codec.color_primaries, codec.color_trc, codec.color_space,
                      codec.chroma_location};
}

ColourValues ChooseColour(const ColourValues& container, const ColourValues& decoded,
                          const std::optional<SequenceColour>& stream) {
  // True whenever a header was parsed, even one stating nothing; the container then outranks the
  // decoder.
  const bool read = stream.has_value();
  const SequenceColour said = stream.value_or(SequenceColour{});
  std::optional<AVColorRange> range;
  // A header with no range flag leaves range unset, so the container's value is used.
  if (said.fullRange) range = *said.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  std::optional<AVChromaLocation> chroma;
  // libav numbers the locations from 1, in the standard's order.
  if (said.chromaSampleLocation) chroma = static_cast<AVChromaLocation>(*said.chromaSampleLocation + 1);
  ColourValues chosen;
  chosen.range = Choose(container.range, decoded.range, AVCOL_RANGE_UNSPECIFIED, range, read);
  chosen.primaries = Choose(container.primaries, decoded.primaries, AVCOL_PRI_UNSPECIFIED,
                            Known(said.primaries, &av_color_primaries_name), read);
  chosen.transfer = Choose(container.transfer, decoded.transfer, AVCOL_TRC_UNSPECIFIED,
                           Known(said.transfer, &av_color_transfer_name), read);
  chosen.matrix =
      Choose(container.matrix, decoded.matrix, AVCOL_SPC_UNSPECIFIED, Known(said.matrix, &av_color_space_name), read);
  chosen.chromaLocation =
      Choose(container.chromaLocation, decoded.chromaLocation, AVCHROMA_LOC_UNSPECIFIED, chroma, read);
  return chosen;
}

ContainerColour::ContainerColour(const AVFormatContext& format) {
  // Indexed by stream position; Restore matches it by the same index.
  for (unsigned i = 0; i < format.nb_streams; ++i) stated_.push_back(ColourOf(*format.streams[i]->codecpar));
}

void ContainerColour::Restore(AVFormatContext& format) const {
  // Streams added after construction have no captured values and are left untouched.
  for (unsigned i = 0; i < format.nb_streams && i < stated_.size(); ++i) {
    AVCodecParameters& codec = *format.streams[i]->codecpar;
    if (codec.codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // The values codecpar holds now serve as the decoded ones.
    const ColourValues chosen = ChooseColour(stated_[i], ColourOf(codec), ReadStream(codec));
    codec.color_range = chosen.range;
    codec.color_primaries = chosen.primaries;
    codec.color_trc = chosen.transfer;
    codec.color_space = chosen.matrix;
    codec.chroma_location = chosen.chromaLocation;
  }
}

}  // namespace quorvex::engine
