#ifndef QUORVEX_GRAPH_ENGINE_PARSE_BLURAY_INDEX_READER_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_BLURAY_INDEX_READER_H_

#include <cstdint>
#include <optional>
#include <span>

namespace quorvex::engine {

// Readers of a Blu-ray's index (index.bdmv) and movie objects
// (MovieObject.bdmv), for the one thing a remux wants from them: the
// playlist the disc plays as its first title, its film. Every offset and
// count is checked against the file; a file that fails a check gives
// nothing.

// The movie object the index's first title starts; nothing when the title
// is no HDMV movie object (a BD-J title runs a program that cannot be
// followed here) or the disc has no title.
std::optional<uint16_t> ReadFirstTitleObject(std::span<const uint8_t> index);

// The playlist that movie object `object` plays first, where its command
// names the number itself; nothing when it jumps elsewhere first, plays a
// playlist chosen at run time (from a register), or plays none.
std::optional<uint32_t> ReadPlayedPlaylist(std::span<const uint8_t> movieObjects, uint16_t object);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_BLURAY_INDEX_READER_H_
