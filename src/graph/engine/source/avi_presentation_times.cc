/*
 * Reorders the packets of AVI video streams with B-frames so that later stages can give each one a
 * presentation time. For streams that need it, a parser or an MPEG-4 frame-type reader gives each
 * packet an order key. A PresentationOrder object then holds packets back and releases them into
 * one shared queue. Push takes each packet, Pop drains the queue, and Finish flushes what is still
 * held back at the end of the file.
 */
#include "graph/engine/source/avi_presentation_times.h"

#include <span>

namespace quorvex::engine {

AviPresentationTimes::~AviPresentationTimes() = default;

std::unique_ptr<AviPresentationTimes> AviPresentationTimes::For(const AVFormatContext& format) {
  // Only the AVI demuxer's output is handled; any other format gets nullptr.
  if (std::string_view(format.iformat->name) != "avi") return nullptr;
  auto times = std::make_unique<AviPresentationTimes>();
  bool any = false;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    // Every stream gets an entry, so streams_ can be indexed by stream_index; an entry with a null
    // order passes packets through.
    auto stream = std::make_unique<Stream>();
    const AVCodecParameters& codec = *format.streams[i]->codecpar;
    // Only a stream whose frames the decoder holds back has frames shown
    // out of decoding order.
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO && codec.video_delay > 0) {
      if (codec.codec_id == AV_CODEC_ID_H264) {
        stream->parser.reset(av_parser_init(AV_CODEC_ID_H264));
        stream->codec.reset(avcodec_alloc_context3(nullptr));
        if (stream->parser == nullptr || stream->codec == nullptr ||
            avcodec_parameters_to_context(stream->codec.get(), &codec) < 0) {
          // A failed parser or codec setup makes the whole object nullptr, not only this stream's
          // entry.
          return nullptr;
        }
        // Each AVI packet is treated as one whole frame, so the parser does not wait for the
        // following packet.
        stream->parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        // The holding depth is the stream's video_delay for H.264; MPEG-4 Part 2 gets a depth of
        // 1.
        stream->order = std::make_unique<PresentationOrder>(codec.video_delay);
      } else if (codec.codec_id == AV_CODEC_ID_MPEG4) {
        stream->mpeg4 = std::make_unique<Mpeg4FrameOrder>();
        stream->order = std::make_unique<PresentationOrder>(1);
      }
    }
    any = any || stream->order != nullptr;
    times->streams_.push_back(std::move(stream));
  }
  // When no stream got an order, nullptr tells the caller that no reordering is needed.
  return any ? std::move(times) : nullptr;
}

void AviPresentationTimes::Collect(Stream& stream) {
  // Moves every packet the order releases now into released_, in the order it gives them.
  for (PacketHandle ready = stream.order->Pop(); ready != nullptr; ready = stream.order->Pop()) {
    released_.push_back(std::move(ready));
  }
}

bool AviPresentationTimes::Push(AVPacket* packet) {
  const auto index = static_cast<size_t>(packet->stream_index);
  if (packet->stream_index < 0 || index >= streams_.size() || streams_[index]->order == nullptr) {
    // With nothing queued, a pass-through packet goes on at once; otherwise it is queued behind
    // the queued packets so the output order across streams is kept.
    if (released_.empty()) return true;
    PacketHandle taken = MakePacket();
    av_packet_move_ref(taken.get(), packet);
    released_.push_back(std::move(taken));
    return false;
  }
  Stream& stream = *streams_[index];
  const std::span<const uint8_t> data(packet->data, static_cast<size_t>(std::max(packet->size, 0)));
  int64_t key = 0;
  bool restart = false;
  if (stream.mpeg4 != nullptr) {
    key = stream.mpeg4->Next(data);
  } else {
    uint8_t* parsed = nullptr;
    int parsedSize = 0;
    av_parser_parse2(stream.parser.get(), stream.codec.get(), &parsed, &parsedSize, packet->data, packet->size,
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // The parser's output picture number is the order key, and a key frame tells the order that
    // counting starts again.
    key = stream.parser->output_picture_number;
    restart = stream.parser->key_frame == 1;
  }
  PacketHandle taken = MakePacket();
  av_packet_move_ref(taken.get(), packet);
  // The packet's data now belongs to the order, and the caller's packet is left empty, matching
  // the false answer.
  stream.order->Push(std::move(taken), key, restart);
  Collect(stream);
  return false;
}

void AviPresentationTimes::Finish() {
  for (auto& stream : streams_) {
    if (stream->order == nullptr) continue;
    // Finish makes each order give up what it still holds, so every packet comes out before the
    // last Pop.
    stream->order->Finish();
    Collect(*stream);
  }
}

bool AviPresentationTimes::Pop(AVPacket* packet) {
  if (released_.empty()) return false;
  av_packet_move_ref(packet, released_.front().get());
  released_.pop_front();
  return true;
}

}  // namespace quorvex::engine
