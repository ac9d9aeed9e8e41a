#include "graph/engine/source/h264_frame_splitter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace quorvex::engine {
namespace {

// libavcodec's answer for "no frame ends in these bytes".
constexpr int kEndNotFound = -100;

// Frames larger than this are left to the parser, whose sizes are ints.
constexpr size_t kLargestFrame = INT_MAX / 2;

// libavcodec's own H.264 parser, found by its codec, so that a parser some
// other code put there (or this one) is never stood in front of.
const AVCodecParser* LibavH264Parser() {
  void* opaque = nullptr;
  while (const AVCodecParser* parser = av_parser_iterate(&opaque)) {
    if (std::find(std::begin(parser->codec_ids), std::end(parser->codec_ids), AV_CODEC_ID_H264) !=
        std::end(parser->codec_ids))
      return parser;
  }
  return nullptr;
}

// The splitter follows the parser of libavcodec 59.37 (FFmpeg 5.1); other
// versions may cut otherwise, so they keep their own parser until the tests
// have compared the two on them.
bool ParserFollowed() {
  const unsigned version = avcodec_version();
  return AV_VERSION_MAJOR(version) == 59 && AV_VERSION_MINOR(version) == 37;
}

bool CarriesStartCodes(const AVFormatContext& format) {
  if (format.iformat == nullptr || format.iformat->name == nullptr) return false;
  const std::string_view name = format.iformat->name;
  return name == "mpegts" || name == "mpeg";
}

// Length-prefixed extradata makes the parser read length prefixes instead
// of start codes.
bool LengthPrefixed(const AVCodecContext& codec) {
  return codec.extradata != nullptr && codec.extradata_size > 0 && codec.extradata[0] == 1;
}

}  // namespace

std::unique_ptr<H264FrameSplitter> H264FrameSplitter::Install(const AVFormatContext& format, AVStream& stream) {
  AVCodecParserContext* const parser = av_stream_get_parser(&stream);
  if (parser == nullptr || stream.codecpar->codec_id != AV_CODEC_ID_H264 || !CarriesStartCodes(format)) return nullptr;
  return StandInFront(*parser);
}

std::unique_ptr<H264FrameSplitter> H264FrameSplitter::StandInFront(AVCodecParserContext& parser) {
  if (!ParserFollowed()) return nullptr;
  const AVCodecParser* const h264 = LibavH264Parser();
  if (h264 == nullptr || parser.parser != h264) return nullptr;
  // Told its packets are frames, the parser does not cut at all.
  if ((parser.flags & PARSER_FLAG_COMPLETE_FRAMES) != 0) return nullptr;
  auto splitter = std::make_unique<H264FrameSplitter>(*h264);
  parser.parser = &splitter->hook_.table;
  return splitter;
}

H264FrameSplitter::H264FrameSplitter(const AVCodecParser& original) : hook_{original, this}, original_(original) {
  hook_.table.parser_parse = &H264FrameSplitter::Parse;
}

int H264FrameSplitter::Parse(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame,
                             int* frameSize, const uint8_t* bytes, int size) {
  // The context's table is the hook's first member.
  static_assert(std::is_standard_layout_v<Hook>);
  const Hook* const hook = reinterpret_cast<const Hook*>(context->parser);
  return hook->splitter->ParseHere(context, codec, frame, frameSize, bytes, size);
}

int H264FrameSplitter::ParseHere(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame,
                                 int* frameSize, const uint8_t* bytes, int size) {
  if (!cutting_) {
    const int next = original_.parser_parse(context, codec, frame, frameSize, bytes, size);
    // Having given out a frame whose end it found in these bytes, the
    // parser holds nothing: no bytes, no half-read start code or slice.
    cutting_ = size > 0 && next >= 0 && *frameSize > 0 && (context->flags & PARSER_FLAG_COMPLETE_FRAMES) == 0 &&
               !LengthPrefixed(*codec);
    if (cutting_) ends_ = H264FrameEnds();
    return next;
  }
  if (size <= 0) {
    // The stream's end: what is held is its last frame. The frame search
    // stays where it was, as the parser's does.
    ParseWhole(context, codec, frame, frameSize, heldSize_ > 0 ? held_.data() : bytes, static_cast<int>(heldSize_));
    heldSize_ = 0;
    return kEndNotFound;
  }
  if (heldSize_ + static_cast<size_t>(size) > kLargestFrame)
    return HandBack(context, codec, frame, frameSize, bytes, size);
  const H264FrameEnds before = ends_;
  const H264FrameEnds::Scan scan = ends_.Find({bytes, static_cast<size_t>(size)});
  if (!scan.decided || (scan.next != H264FrameEnds::kNotFound && scan.next < 0)) {
    ends_ = before;
    return HandBack(context, codec, frame, frameSize, bytes, size);
  }
  if (scan.next == H264FrameEnds::kNotFound) {
    Hold(bytes, static_cast<size_t>(size), nullptr);
    *frame = nullptr;
    *frameSize = 0;
    return size;
  }
  const int next = static_cast<int>(scan.next);
  const uint8_t* whole = bytes;
  int wholeSize = next;
  if (heldSize_ > 0) {
    // Padded with what follows in the packet, as the parser pads.
    Hold(bytes, static_cast<size_t>(next), bytes + next);
    whole = held_.data();
    wholeSize = static_cast<int>(heldSize_);
  }
  // Emptied, not freed: the frame given out stays readable until the next
  // call, by which the demuxer has copied it.
  heldSize_ = 0;
  ParseWhole(context, codec, frame, frameSize, whole, wholeSize);
  ++framesCut_;
  return next;
}

void H264FrameSplitter::ParseWhole(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame,
                                   int* frameSize, const uint8_t* bytes, int size) {
  // Only the frame search looks at this flag; the parser's state for it
  // stays as it was when the splitter took over, holding nothing.
  context->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  original_.parser_parse(context, codec, frame, frameSize, bytes, size);
  context->flags &= ~PARSER_FLAG_COMPLETE_FRAMES;
}

int H264FrameSplitter::HandBack(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame,
                                int* frameSize, const uint8_t* bytes, int size) {
  ++handBacks_;
  cutting_ = false;
  if (heldSize_ > 0) {
    // The held bytes end no frame (the splitter found none in them), so the
    // parser only takes them in, reaching the state the splitter had.
    const uint8_t* none = nullptr;
    int noneSize = 0;
    original_.parser_parse(context, codec, &none, &noneSize, held_.data(), static_cast<int>(heldSize_));
    heldSize_ = 0;
  }
  return ParseHere(context, codec, frame, frameSize, bytes, size);
}

void H264FrameSplitter::Hold(const uint8_t* bytes, size_t size, const uint8_t* padding) {
  const size_t needed = heldSize_ + size + AV_INPUT_BUFFER_PADDING_SIZE;
  if (held_.size() < needed) held_.resize(std::max(needed, 2 * held_.size()));
  if (size > 0) std::memcpy(held_.data() + heldSize_, bytes, size);
  heldSize_ += size;
  if (padding != nullptr) {
    std::memcpy(held_.data() + heldSize_, padding, AV_INPUT_BUFFER_PADDING_SIZE);
  } else {
    std::memset(held_.data() + heldSize_, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  }
}

void H264FrameSplitters::Look(const AVFormatContext& format, size_t index) {
  if (index >= format.nb_streams) return;
  if (watched_.size() <= index) watched_.resize(index + 1, false);
  watched_[index] = true;
  std::unique_ptr<H264FrameSplitter> splitter = H264FrameSplitter::Install(format, *format.streams[index]);
  if (splitter != nullptr) splitters_.push_back(std::move(splitter));
}

}  // namespace quorvex::engine
