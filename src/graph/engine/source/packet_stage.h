#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_PACKET_STAGE_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_PACKET_STAGE_H_

#include <concepts>

extern "C" {
#include <libavcodec/packet.h>
}

namespace quorvex::engine {

// A step between the demuxer and the pins that may hold packets back until
// it knows their times (SpliceJoiner, AviPresentationTimes):
//   Push(packet)  true when the packet goes on at once, its times set in
//                 place; false when the stage took its reference to hold it
//                 back, leaving `packet` blank.
//   Finish()      no more packets come: whatever is held back is released.
//   Pop(packet)   moves the next released packet into `packet`; false when
//                 none is released.
// Packets come out in the order they went in, each stream's at least.
template <class Stage>
concept PacketStage = requires(Stage& stage, AVPacket* packet) {
  { stage.Push(packet) } -> std::same_as<bool>;
  { stage.Finish() } -> std::same_as<void>;
  { stage.Pop(packet) } -> std::same_as<bool>;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_PACKET_STAGE_H_
