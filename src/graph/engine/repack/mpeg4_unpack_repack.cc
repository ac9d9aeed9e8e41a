#include "graph/engine/repack/mpeg4_unpack_repack.h"

#include "graph/engine/libav/libav_status.h"

namespace quorvex::engine {

bool Mpeg4UnpackRepack::DescribeOutput(const AVStream& source, AVCodecParameters* output) {
  const AVBitStreamFilter* unpack = av_bsf_get_by_name("mpeg4_unpack_bframes");
  AVBSFContext* context = nullptr;
  if (unpack == nullptr || av_bsf_alloc(unpack, &context) < 0) return false;
  filter_.reset(context);
  if (avcodec_parameters_copy(context->par_in, source.codecpar) < 0) return false;
  context->time_base_in = source.time_base;
  // The filter clears the packed mark in the stream's header data too.
  if (av_bsf_init(context) < 0) return false;
  return avcodec_parameters_copy(output, context->par_out) >= 0;
}

Status Mpeg4UnpackRepack::Repack(AVPacket* packet) {
  // An empty packet would tell the filter that the stream has ended.
  if (packet->size == 0) return Status();
  // One packet in, one out: a packed B-frame comes out in its placeholder's place.
  int result = av_bsf_send_packet(filter_.get(), packet);
  if (result >= 0) result = av_bsf_receive_packet(filter_.get(), packet);
  if (result < 0) return LibavFailure(result);
  return Status();
}

}  // namespace quorvex::engine
