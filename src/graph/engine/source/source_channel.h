#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_SOURCE_CHANNEL_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_SOURCE_CHANNEL_H_

#include <memory>

#include "graph/engine/libav/file_channel.h"
#include "platform/interrupts.h"
#include "platform/media_file.h"

namespace quorvex::engine {

// A source file, just opened, as libav's demuxers are to read it. A
// 192-byte packet stream (Blu-ray's .m2ts) is shown from the sync byte of
// its first packet on: the transport demuxer reads 188 bytes and skips the
// 4-byte header of the next packet, so every read lands on a sync byte.
// Shown from its first byte, the demuxer looks for the first byte holding
// the sync byte's value, which may be one of a header's (arrival times hold
// it for whole stretches), and reads every packet askew while they do.
// Nullptr when libav's context cannot be made.
std::unique_ptr<FileChannel> OpenSourceChannel(MediaFile& file, const Interrupts& interrupts);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_SOURCE_CHANNEL_H_
