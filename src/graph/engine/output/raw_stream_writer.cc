/*
 * Chooses a libav raw muxer by codec and writes one stream through MuxedFile without interleaving.
 * Open asks the stream's repack, when RepackFor gives one, to describe the output, and otherwise
 * copies the source's parameters; the codec id that results picks the format. Write runs each
 * packet through the repack, drops packets it leaves empty, and rescales timestamps from the
 * source's time base to the one the muxer settled on.
 */
#include "graph/engine/output/raw_stream_writer.h"

#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/repack/repack_for.h"

namespace quorvex::engine {

const char* RawFormatFor(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_H264:
      return "h264";
    case AV_CODEC_ID_HEVC:
      return "hevc";
    case AV_CODEC_ID_AAC:
      return "adts";
    // Headerless PCM would be bytes no player can place.
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
      return "wav";
    default:
      return "data";
  }
}

Status RawStreamWriter::Open(const OutputName& name, const AVStream& source) {
  repack_ = RepackFor(source, reporter_);
  const CodecParametersHandle codec(avcodec_parameters_alloc());
  if (codec == nullptr) return Status::OutOfMemory(name.shown);
  const bool described = repack_ != nullptr ? repack_->DescribeOutput(source, codec.get())
                                            : avcodec_parameters_copy(codec.get(), source.codecpar) >= 0;
  if (!described) return Status::Error(kErrorInvalid, "the stream cannot be described", name.shown);
  const AVCodecID codecId = codec->codec_id;
  // The format follows the described codec, not the source's, so a repack that changes the codec
  // also changes the kind of file.
  Status created = file_.Create(name, RawFormatFor(codecId));
  if (!created.ok()) return created;
  AVStream* target = avformat_new_stream(file_.format(), nullptr);
  if (target == nullptr || avcodec_parameters_copy(target->codecpar, codec.get()) < 0) {
    return Status::OutOfMemory(name.shown);
  }
  // The source's tag may belong to another container; zero lets the raw muxer choose its own.
  target->codecpar->codec_tag = 0;
  target->time_base = source.time_base;
  AVDictionary* options = nullptr;
  // Beyond 4 GiB a WAV file turns into RF64, which keeps its true size.
  if (codecId == AV_CODEC_ID_PCM_S16LE || codecId == AV_CODEC_ID_PCM_S24LE) av_dict_set(&options, "rf64", "auto", 0);
  Status header = file_.WriteHeader(&options);
  av_dict_free(&options);
  if (!header.ok()) return header;
  // Read only after the header is written, since avformat_write_header may change the stream's
  // time base.
  sourceTimeBase_ = source.time_base;
  outputTimeBase_ = target->time_base;
  return Status();
}

Status RawStreamWriter::Write(AVPacket* packet) {
  if (repack_ != nullptr) {
    Status repacked = repack_->Repack(packet);
    if (!repacked.ok()) {
      // The packet is released on failure too, as Write takes its data either way.
      av_packet_unref(packet);
      return repacked;
    }
  }
  if (packet->size == 0) {  // held back for the next packet, or left out
    av_packet_unref(packet);
    return Status();
  }
  av_packet_rescale_ts(packet, sourceTimeBase_, outputTimeBase_);
  // The raw file has one stream, index 0, whatever index the source gave; pos -1 drops the
  // source's byte position.
  packet->stream_index = 0;
  packet->pos = -1;
  return file_.Write(packet, false);
}

}  // namespace quorvex::engine
