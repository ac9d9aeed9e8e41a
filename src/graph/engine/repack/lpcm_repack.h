#ifndef QUORVEX_GRAPH_ENGINE_REPACK_LPCM_REPACK_H_
#define QUORVEX_GRAPH_ENGINE_REPACK_LPCM_REPACK_H_

#include <memory>

#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/repack/stream_repack.h"
#include "platform/reporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace quorvex::engine {

// Blu-ray and DVD LPCM as little-endian PCM, the form Matroska, WAV files,
// players and mkvmerge take: 16-bit samples as 16 bits, 20- and 24-bit ones
// as 24 bits, in WAV channel order, without the padding channel odd Blu-ray
// layouts carry. libavcodec's own decoders unpack the disc packing; unpacking
// is lossless, so every sample arrives as it was.
class LpcmRepack final : public StreamRepack {
 public:
  // Nullptr when the stream is no disc LPCM or its decoder is missing.
  // Damaged packets left out are told to `reporter`.
  static std::unique_ptr<LpcmRepack> Create(const AVStream& source, Reporter& reporter);

  // Private to Create, which hands out only a repack it could set up.
  class Key {
    friend class LpcmRepack;
    explicit Key() = default;
  };
  LpcmRepack(Key, Reporter& reporter) : reporter_(reporter) {}

  bool DescribeOutput(const AVStream& source, AVCodecParameters* output) override;
  // A packet whose samples the decoder holds back for the next one comes
  // out empty, and so does a damaged one: the track goes on without it,
  // and the first such packet of the track is reported.
  Status Repack(AVPacket* packet) override;

 private:
  Status LeaveOut(AVPacket* packet);

  Reporter& reporter_;
  const AVStream* source_ = nullptr;
  bool damageReported_ = false;
  bool widenHeaders_ = false;
  CodecContextHandle decoder_;
  FrameHandle frame_;
  int outputBytesPerSample_ = 0;
  int outputChannels_ = 0;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_REPACK_LPCM_REPACK_H_
