#ifndef QUORVEX_GRAPH_ENGINE_STREAMING_PACKET_SINK_H_
#define QUORVEX_GRAPH_ENGINE_STREAMING_PACKET_SINK_H_

#include <filesystem>

#include "platform/status.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace quorvex::engine {

// A filter that writes the packets of its connected inputs to a file. The
// graph opens it when it runs, feeds it on a streaming thread and finishes
// or abandons it at the end.
class PacketSink {
 public:
  virtual bool HasConnectedInput() const = 0;
  // The destination the output is for, as the user named it.
  virtual std::filesystem::path OutputPath() const = 0;
  // Creates the output. Each failure says why, for the user.
  virtual Status Open() = 0;
  // `input` is the index of a connected input; the packet keeps the source
  // stream's time base, and the sink may take its data.
  virtual Status Write(int input, AVPacket* packet) = 0;
  // Completes the output.
  virtual Status Finish() = 0;
  // Closes a finished output; fails when its data did not reach the file.
  // The run puts it in its destination's place.
  virtual Status Close() = 0;
  // Closes an output that will not be used; the run removes it.
  virtual void Abandon() = 0;

 protected:
  ~PacketSink() = default;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_STREAMING_PACKET_SINK_H_
