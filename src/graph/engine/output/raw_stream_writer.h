#ifndef QUORVEX_GRAPH_ENGINE_OUTPUT_RAW_STREAM_WRITER_H_
#define QUORVEX_GRAPH_ENGINE_OUTPUT_RAW_STREAM_WRITER_H_

#include <filesystem>
#include <memory>

#include "graph/engine/output/muxed_file.h"
#include "graph/engine/repack/stream_repack.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// The libav muxer that writes a stream as a raw elementary stream a player
// or mkvmerge reads: H.264 and HEVC as Annex B byte streams (converted from
// length-prefixed units when the source stored them so), AAC with ADTS
// headers, little-endian PCM (also repacked disc LPCM) as WAV, anything else
// as its packets' bytes.
const char* RawFormatFor(AVCodecID codec);

// Writes one source stream into a raw file.
class RawStreamWriter {
 public:
  // Damage the stream's repack leaves out goes to `reporter`.
  RawStreamWriter(MediaFileSystem& files, Reporter& reporter) : file_(files), reporter_(reporter) {}
  Status Open(const OutputName& name, const AVStream& source);
  // The packet's data is taken.
  Status Write(AVPacket* packet);
  Status Finish() { return file_.Finish(); }
  Status Close() { return file_.Close(); }
  void Abandon() { file_.Abandon(); }

 private:
  MuxedFile file_;
  Reporter& reporter_;
  std::unique_ptr<StreamRepack> repack_;  // null when written as it is
  AVRational sourceTimeBase_{};
  AVRational outputTimeBase_{};
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_OUTPUT_RAW_STREAM_WRITER_H_
