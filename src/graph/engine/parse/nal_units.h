#ifndef QUORVEX_GRAPH_ENGINE_PARSE_NAL_UNITS_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_NAL_UNITS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvex::engine {

// The units of an H.264 or HEVC stream: how they are delimited and how
// their payload is kept free of start codes.
enum class NalSyntax { kH264, kHevc };

// How the NAL units of a stream's packets are delimited: 0 for start codes
// (Annex B, as transport and programme streams carry them), else the size
// of the big-endian length before each unit, as the avcC or hvcC record in
// `extradata` says (Matroska, MP4). Extradata that is no such record, or
// none, means start codes.
int NalLengthSize(NalSyntax syntax, std::span<const uint8_t> extradata);

// The unit's payload without the bytes that keep start codes out of it.
std::vector<uint8_t> WithoutEmulationPrevention(std::span<const uint8_t> unit);

// Calls `visit` with each unit between start codes (00 00 01).
template <class Visit>
void ForEachAnnexBUnit(std::span<const uint8_t> data, Visit visit) {
  bool begun = false;
  size_t start = 0;
  size_t zeros = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == 0) {
      ++zeros;
      continue;
    }
    if (data[i] == 1 && zeros >= 2) {
      // The zeros before the 01 belong to the start code, not to the unit.
      if (begun) visit(data.subspan(start, i - zeros - start));
      begun = true;
      start = i + 1;
    }
    zeros = 0;
  }
  if (begun) visit(data.subspan(start));
}

// Calls `visit` with each unit after its big-endian length of `lengthSize`
// bytes (1 to 4); a length past the end ends the walk.
template <class Visit>
void ForEachLengthPrefixedUnit(std::span<const uint8_t> data, int lengthSize, Visit visit) {
  const size_t width = static_cast<size_t>(lengthSize);
  if (width < 1 || width > 4) return;
  size_t at = 0;
  while (data.size() - at >= width) {
    size_t length = 0;
    for (size_t i = 0; i < width; ++i) length = (length << 8) | data[at++];
    if (data.size() - at < length) return;
    visit(data.subspan(at, length));
    at += length;
  }
}

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_NAL_UNITS_H_
