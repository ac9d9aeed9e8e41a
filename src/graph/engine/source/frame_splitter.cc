#include "graph/engine/source/frame_splitter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>

#include "graph/engine/parse/h264_parser_reach.h"

namespace quorvex::engine {
namespace {

// libavcodec's answer for "no frame ends in these bytes".
constexpr int kEndNotFound = -100;

// Frames larger than this are left to the parser, whose sizes are ints.
constexpr size_t kLargestFrame = INT_MAX / 2;

// libavcodec's own parser of `codec`, so that a parser some other code put
// in its place (or a splitter) is never stood in front of.
const AVCodecParser* LibavParserOf(AVCodecID codec) {
  void* opaque = nullptr;
  while (const AVCodecParser* parser = av_parser_iterate(&opaque)) {
    if (std::find(std::begin(parser->codec_ids), std::end(parser->codec_ids), codec) != std::end(parser->codec_ids))
      return parser;
  }
  return nullptr;
}

// The splitter follows the parsers of libavcodec 59.37 (FFmpeg 5.1); other
// versions may cut otherwise, so they keep their own parsers until the
// tests have compared the two on them.
bool ParsersFollowed() {
  const unsigned version = avcodec_version();
  return AV_VERSION_MAJOR(version) == 59 && AV_VERSION_MINOR(version) == 37;
}

bool CarriesStartCodes(const AVFormatContext& format) {
  if (format.iformat == nullptr || format.iformat->name == nullptr) return false;
  const std::string_view name = format.iformat->name;
  return name == "mpegts" || name == "mpeg";
}

// Length-prefixed extradata makes the H.264 parser read length prefixes
// instead of start codes.
bool LengthPrefixed(const AVCodecContext& codec) {
  return codec.extradata != nullptr && codec.extradata_size > 0 && codec.extradata[0] == 1;
}

// What libavcodec's MPEG video parser does on meeting a picture start code
// at `offset` in the packet being parsed, before its frame's start: it
// takes the timestamps of the packet the code lies in (`fuzzy`: only when
// it has them) and uses them up.
void TakeTimestamps(AVCodecParserContext& s, int64_t offset, bool fuzzy) {
  if (!fuzzy) {
    s.dts = s.pts = AV_NOPTS_VALUE;
    s.pos = -1;
    s.offset = 0;
  }
  for (int i = 0; i < AV_PARSER_PTS_NB; ++i) {
    const bool firstFrame = s.frame_offset == 0 && s.next_frame_offset == 0;
    if (s.cur_offset + offset >= s.cur_frame_offset[i] && (s.frame_offset < s.cur_frame_offset[i] || firstFrame) &&
        s.cur_frame_end[i] != 0) {
      if (!fuzzy || s.cur_frame_dts[i] != AV_NOPTS_VALUE) {
        s.dts = s.cur_frame_dts[i];
        s.pts = s.cur_frame_pts[i];
        s.pos = s.cur_frame_pos[i];
        s.offset = s.next_frame_offset - s.cur_frame_offset[i];
      }
      s.cur_frame_offset[i] = INT64_MAX;
      if (s.cur_offset + offset < s.cur_frame_end[i]) break;
    }
  }
}

}  // namespace

std::unique_ptr<FrameSplitter> FrameSplitter::Install(const AVFormatContext& format, AVStream& stream) {
  AVCodecParserContext* const parser = av_stream_get_parser(&stream);
  const AVCodecID codec = stream.codecpar->codec_id;
  if (parser == nullptr || !CarriesStartCodes(format)) return nullptr;
  if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC && codec != AV_CODEC_ID_MPEG1VIDEO &&
      codec != AV_CODEC_ID_MPEG2VIDEO)
    return nullptr;
  return StandInFront(*parser);
}

std::unique_ptr<FrameSplitter> FrameSplitter::StandInFront(AVCodecParserContext& parser) {
  if (!ParsersFollowed()) return nullptr;
  // Told its packets are frames, the parser does not cut at all.
  if ((parser.flags & PARSER_FLAG_COMPLETE_FRAMES) != 0) return nullptr;
  for (const AVCodecID codec : {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG2VIDEO}) {
    const AVCodecParser* const own = LibavParserOf(codec);
    if (own == nullptr || parser.parser != own) continue;
    auto splitter = std::make_unique<FrameSplitter>(*own, codec);
    parser.parser = &splitter->hook_.table;
    return splitter;
  }
  return nullptr;
}

FrameSplitter::FrameSplitter(const AVCodecParser& original, AVCodecID codec)
    : hook_{original, this}, original_(original) {
  hook_.table.parser_parse = &FrameSplitter::Parse;
  if (codec == AV_CODEC_ID_HEVC) {
    ends_.emplace<HevcFrameEnds>();
  } else if (codec != AV_CODEC_ID_H264) {
    ends_.emplace<MpegVideoFrameEnds>();
  }
}

int FrameSplitter::Parse(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame, int* frameSize,
                         const uint8_t* bytes, int size) {
  // The context's table is the hook's first member.
  static_assert(std::is_standard_layout_v<Hook>);
  const Hook* const hook = reinterpret_cast<const Hook*>(context->parser);
  return hook->splitter->ParseHere(context, codec, frame, frameSize, bytes, size);
}

int FrameSplitter::ParseHere(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame,
                             int* frameSize, const uint8_t* bytes, int size) {
  const bool h264 = std::holds_alternative<H264FrameEnds>(ends_);
  if (!cutting_) {
    const int next = original_.parser_parse(context, codec, frame, frameSize, bytes, size);
    // Having given out a frame whose end it found in these bytes, the
    // parser holds nothing: no bytes, no half-read start code or header
    // (HEVC's last bytes seen decide nothing at a frame's start).
    cutting_ = size > 0 && next >= 0 && *frameSize > 0 && (context->flags & PARSER_FLAG_COMPLETE_FRAMES) == 0 &&
               !(h264 && LengthPrefixed(*codec));
    // The search starts anew, in its codec's first state.
    if (cutting_) std::visit([](auto& ends) { ends = std::decay_t<decltype(ends)>(); }, ends_);
    return next;
  }
  if (size <= 0) {
    // The stream's end: what is held is its last frame. The frame search
    // stays where it was, as the parser's does.
    ParseWhole(context, codec, frame, frameSize, heldSize_ > 0 ? held_.data() : bytes, static_cast<int>(heldSize_));
    heldSize_ = 0;
    heldPackets_.clear();
    return std::holds_alternative<MpegVideoFrameEnds>(ends_) ? 0 : kEndNotFound;
  }
  int64_t found = 0;
  if (heldSize_ + static_cast<size_t>(size) > kLargestFrame || !FindEnd(context, bytes, size, &found))
    return HandBack(context, codec, frame, frameSize, bytes, size);
  if (found == H264FrameEnds::kNotFound) {
    Hold(bytes, static_cast<size_t>(size), nullptr);
    heldPackets_.push_back(size);
    *frame = nullptr;
    *frameSize = 0;
    return size;
  }
  const int next = static_cast<int>(found);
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
  heldPackets_.clear();
  ParseWhole(context, codec, frame, frameSize, whole, wholeSize);
  ++framesCut_;
  return next;
}

bool FrameSplitter::FindEnd(AVCodecParserContext* context, const uint8_t* bytes, int size, int64_t* next) {
  static_assert(H264FrameEnds::kNotFound == MpegVideoFrameEnds::kNotFound &&
                HevcFrameEnds::kNotFound == MpegVideoFrameEnds::kNotFound);
  const std::span<const uint8_t> piece(bytes, static_cast<size_t>(size));
  if (H264FrameEnds* const h264 = std::get_if<H264FrameEnds>(&ends_)) {
    const H264FrameEnds before = *h264;
    const H264FrameEnds::Scan scan = h264->Find(piece);
    if (!scan.decided || (scan.next != H264FrameEnds::kNotFound && scan.next < 0)) {
      *h264 = before;
      return false;
    }
    *next = scan.next;
    return true;
  }
  if (HevcFrameEnds* const hevc = std::get_if<HevcFrameEnds>(&ends_)) {
    const HevcFrameEnds before = *hevc;
    const int64_t found = hevc->Find(piece);
    if (found != HevcFrameEnds::kNotFound && found < 0) {
      *hevc = before;
      return false;
    }
    *next = found;
    return true;
  }
  MpegVideoFrameEnds& mpeg = std::get<MpegVideoFrameEnds>(ends_);
  const MpegVideoFrameEnds before = mpeg;
  pictures_.clear();
  const int64_t found = mpeg.Find(piece, &pictures_);
  if (found != MpegVideoFrameEnds::kNotFound && found < 0) {
    mpeg = before;
    return false;
  }
  for (const int64_t at : pictures_) TakeTimestamps(*context, at, at > 0);
  *next = found;
  return true;
}

void FrameSplitter::ParseWhole(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame,
                               int* frameSize, const uint8_t* bytes, int size) {
  // Only the frame search looks at this flag; the parser's state for it
  // stays as it was when the splitter took over, holding nothing.
  context->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  // The H.264 parser is shown only what it reads of the frame; it gives the
  // bytes it was shown back as the frame, which is the whole.
  const int shown = std::holds_alternative<H264FrameEnds>(ends_)
                        ? static_cast<int>(H264ParserReach({bytes, static_cast<size_t>(size)}))
                        : size;
  original_.parser_parse(context, codec, frame, frameSize, bytes, shown);
  if (*frame == bytes && *frameSize == shown) *frameSize = size;
  context->flags &= ~PARSER_FLAG_COMPLETE_FRAMES;
}

int FrameSplitter::HandBack(AVCodecParserContext* context, AVCodecContext* codec, const uint8_t** frame, int* frameSize,
                            const uint8_t* bytes, int size) {
  ++handBacks_;
  cutting_ = false;
  if (heldSize_ > 0) {
    // The held packets end no frame (the splitter found none in them), so
    // the parser, given them as it would have been, only takes them in and
    // reaches the state the splitter had. What it would have done to the
    // context on the way (the MPEG video parser takes timestamps) is done
    // already, so the context stays as it is.
    const AVCodecParserContext kept = *context;
    const uint8_t* packet = held_.data();
    for (const int packetSize : heldPackets_) {
      const uint8_t* none = nullptr;
      int noneSize = 0;
      original_.parser_parse(context, codec, &none, &noneSize, packet, packetSize);
      packet += packetSize;
    }
    *context = kept;
    heldSize_ = 0;
    heldPackets_.clear();
  }
  return ParseHere(context, codec, frame, frameSize, bytes, size);
}

void FrameSplitter::Hold(const uint8_t* bytes, size_t size, const uint8_t* padding) {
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

void FrameSplitters::Look(const AVFormatContext& format, size_t index) {
  if (index >= format.nb_streams) return;
  if (watched_.size() <= index) watched_.resize(index + 1, false);
  watched_[index] = true;
  std::unique_ptr<FrameSplitter> splitter = FrameSplitter::Install(format, *format.streams[index]);
  if (splitter != nullptr) splitters_.push_back(std::move(splitter));
}

}  // namespace quorvex::engine
