#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_TRANSPORT_JOINS_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_TRANSPORT_JOINS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/media_file.h"

namespace quorvex::engine {

// Tells, for a PES packet the transport demuxer marked corrupt, whether the
// break in its stream's continuity that made the mark is a clean join of
// two recordings put end to end (`cat`), which damages nothing. Reads the
// source's own bytes on a handle of its own, never libav's buffer, from a
// little before the packet to a little past the break; only marked packets
// cost a read.
class TransportJoins {
 public:
  // How far before a marked packet the other streams' counters are
  // followed: their tables come a few times a second.
  static constexpr int64_t kLookBack = 1 << 20;
  // How far past a marked packet the break is looked for: beyond a video
  // PES packet's span at any bit rate.
  static constexpr int64_t kSearchLimit = 16 << 20;
  // After this many marks that were damage, the rest are taken for damage
  // unread: a badly damaged recording pays no read for each.
  static constexpr int kMaxDamageFound = 32;

  TransportJoins(MediaFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}

  // Whether the first break in the continuity of stream `pid` after the
  // packet at file offset `offset` is a clean join; false for damage, and
  // when the source cannot be read to tell.
  bool JoinFollows(int64_t offset, uint16_t pid);

 private:
  MediaFileSystem& files_;
  std::string name_;
  std::unique_ptr<MediaFile> file_;
  bool unreadable_ = false;
  int damageFound_ = 0;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_TRANSPORT_JOINS_H_
