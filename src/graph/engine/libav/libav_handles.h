#ifndef QUORVEX_GRAPH_ENGINE_LIBAV_LIBAV_HANDLES_H_
#define QUORVEX_GRAPH_ENGINE_LIBAV_LIBAV_HANDLES_H_

// Owning handles for the libav objects the engine keeps, so every path out of
// a function gives them back; and libav's microsecond time base, whose macro
// AV_TIME_BASE_Q is a C compound literal that C++ compilers may refuse.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

inline constexpr AVRational kMicrosecondTimeBase{1, AV_TIME_BASE};

struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketHandle = std::unique_ptr<AVPacket, PacketDeleter>;

inline PacketHandle MakePacket() { return PacketHandle(av_packet_alloc()); }

struct BitstreamFilterDeleter {
  void operator()(AVBSFContext* context) const { av_bsf_free(&context); }
};
using BitstreamFilterHandle = std::unique_ptr<AVBSFContext, BitstreamFilterDeleter>;

struct InputFormatDeleter {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputFormatHandle = std::unique_ptr<AVFormatContext, InputFormatDeleter>;

// An output context whose I/O the caller owns separately.
struct OutputFormatDeleter {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using OutputFormatHandle = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FrameHandle = std::unique_ptr<AVFrame, FrameDeleter>;

struct CodecParametersDeleter {
  void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using CodecParametersHandle = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

struct ParserDeleter {
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
using ParserHandle = std::unique_ptr<AVCodecParserContext, ParserDeleter>;

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_LIBAV_LIBAV_HANDLES_H_
