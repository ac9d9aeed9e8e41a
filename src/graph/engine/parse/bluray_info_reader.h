#ifndef QUORVEX_GRAPH_ENGINE_PARSE_BLURAY_INFO_READER_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_BLURAY_INFO_READER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvex::engine {

// Readers of a Blu-ray's clip information (.clpi) and playlist (.mpls)
// files, for the little a remux takes from them. A damaged disc must cost
// no more than what the damaged file gives: every offset and length here is
// checked against the file, each section the header points to must fit the
// file's layout (in order, within the file, its length within the next), and
// a file that fails a check gives nothing, so that its backup copy serves.
// Times are in the disc's 45 kHz ticks.

struct ClipInformation {
  // The language code each stream's PID has on the disc, as written
  // (three bytes, not yet checked to be letters).
  std::map<int, std::string> languages;
  // The first presentation time of the clip's first STC sequence.
  std::optional<uint32_t> presentationStart;
};
std::optional<ClipInformation> ReadClipInformation(std::span<const uint8_t> file);

struct PlayItem {
  std::string clip;  // the clip's five-digit name; angle 1 of a multi-angle item
  uint32_t inTime = 0;
  uint32_t outTime = 0;
  uint32_t angles = 1;  // how many angles the item offers
  // The language code each of the clip's streams has in the item's stream
  // table, by PID, as written.
  std::map<int, std::string> languages;
};
struct PlaylistMark {
  bool entry = false;  // an entry mark, which a player offers as a chapter
  uint16_t playItem = 0;
  uint32_t time = 0;  // on the clip's clock
};
struct Playlist {
  std::vector<PlayItem> items;
  std::vector<PlaylistMark> marks;
};
std::optional<Playlist> ReadPlaylist(std::span<const uint8_t> file);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_BLURAY_INFO_READER_H_
