#include "graph/engine/parse/bluray_index_reader.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "graph/engine/parse/byte_cursor.h"

namespace quorvex::engine {
namespace {

// Both files begin with a signature and a version of four digits.
bool HasHeader(std::span<const uint8_t> file, std::string_view signature) {
  if (!BytesStartWith(file, signature) || file.size() < 8) return false;
  return std::all_of(file.begin() + 4, file.begin() + 8, [](uint8_t c) { return c >= '0' && c <= '9'; });
}

// A movie object's navigation command: 4 bytes of operation, then the
// destination and source operands.
constexpr size_t kCommandBytes = 12;
// Where MovieObject.bdmv's objects begin, after the header and its
// reserved bytes.
constexpr size_t kMovieObjectsStart = 40;

}  // namespace

std::optional<uint16_t> ReadFirstTitleObject(std::span<const uint8_t> index) {
  if (!HasHeader(index, "INDX")) return std::nullopt;
  ByteCursor header(index, 8);
  const uint32_t start = header.U32();
  if (header.failed()) return std::nullopt;
  ByteCursor indexes(index, start);
  const uint32_t length = indexes.U32();
  const uint64_t end = uint64_t{start} + 4 + length;
  if (indexes.failed() || end > index.size()) return std::nullopt;
  indexes.Skip(12 + 12);  // first playback, top menu
  const uint32_t titles = indexes.U16();
  if (indexes.failed() || titles == 0) return std::nullopt;
  const uint32_t kind = indexes.U32() >> 30;
  indexes.Skip(2);  // playback type
  const uint32_t object = indexes.U16();
  indexes.Skip(4);
  if (indexes.failed() || indexes.position() > end || kind != 1) return std::nullopt;  // 1: HDMV
  return static_cast<uint16_t>(object);
}

std::optional<uint32_t> ReadPlayedPlaylist(std::span<const uint8_t> movieObjects, uint16_t object) {
  if (!HasHeader(movieObjects, "MOBJ")) return std::nullopt;
  ByteCursor objects(movieObjects, kMovieObjectsStart);
  const uint32_t length = objects.U32();
  const uint64_t end = uint64_t{kMovieObjectsStart} + 4 + length;
  if (objects.failed() || end > movieObjects.size()) return std::nullopt;
  objects.Skip(4);  // reserved
  const uint32_t count = objects.U16();
  if (objects.failed() || object >= count) return std::nullopt;
  for (uint32_t i = 0; i < object && !objects.failed(); ++i) {
    objects.Skip(2);  // masks
    const uint32_t commands = objects.U16();
    objects.Skip(size_t{commands} * kCommandBytes);
  }
  objects.Skip(2);
  const uint32_t commands = objects.U16();
  if (objects.failed() || objects.position() + size_t{commands} * kCommandBytes > end) return std::nullopt;
  for (uint32_t i = 0; i < commands; ++i) {
    const uint32_t operation = objects.U32();
    const uint32_t destination = objects.U32();
    objects.Skip(4);  // source
    if (objects.failed()) return std::nullopt;
    const uint32_t group = (operation >> 27) & 3;
    const uint32_t subGroup = (operation >> 24) & 7;
    const bool immediate = (operation >> 23) & 1;
    const uint32_t branch = (operation >> 16) & 15;
    if (group != 0) continue;  // comparisons and settings go on to the next command
    if (subGroup == 2 && branch <= 2) {
      // PlayPL, PlayPLatPI, PlayPLatMK: the playlist is the first operand.
      if (!immediate) return std::nullopt;
      return destination;
    }
    // A jump, a call or any other play leaves this object's commands.
    if (subGroup != 0) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quorvex::engine
