#include "graph/engine/source/further_probe.h"

#include <algorithm>
#include <memory>
#include <span>

#include "graph/engine/libav/file_channel.h"
#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/parse/hdr_sei_reader.h"
#include "graph/engine/source/probe_window.h"
#include "graph/engine/source/source_channel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mastering_display_metadata.h>
}

namespace quorvex::engine {
namespace {

constexpr int64_t kFurtherProbeSeconds = 10;
// Reading a whole disc's worth would cost more than a missing track.
constexpr int64_t kFurtherProbeLimit = int64_t{1} << 30;
// HDR SEI messages come with the first picture a player can start at; a
// stream that has none within this many packets has none.
constexpr int kHdrPackets = 64;
// As in the main read: only a long run of failures ends it.
constexpr int kMaxConsecutiveFailures = 64;

bool IsMedia(const AVStream& stream) {
  if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return false;
  const AVMediaType type = stream.codecpar->codec_type;
  return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

bool MayCarryHdrSei(const AVStream& stream) {
  const AVCodecID codec = stream.codecpar->codec_id;
  return IsMedia(stream) && (codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_H264);
}

// Puts what the SEI said in libav's form, in place of what the container
// says: the stream's own statement wins, as it does for the colour.
void AttachHdrSideData(AVStream& stream, const HdrSei& sei) {
  if (sei.masteringDisplay) {
    auto* metadata = reinterpret_cast<AVMasteringDisplayMetadata*>(
        av_stream_new_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
    if (metadata != nullptr) {
      *metadata = AVMasteringDisplayMetadata{};
      constexpr int kChroma = 50000;
      constexpr int kLuminance = 10000;
      // The message lists green, blue, red; libav keeps red, green, blue.
      constexpr int kFromMessage[3] = {2, 0, 1};
      for (int i = 0; i < 3; ++i) {
        for (int axis = 0; axis < 2; ++axis) {
          metadata->display_primaries[i][axis] = AVRational{
              sei.masteringDisplay->primaries[static_cast<size_t>(kFromMessage[i])][static_cast<size_t>(axis)],
              kChroma};
        }
      }
      metadata->white_point[0] = AVRational{sei.masteringDisplay->whitePoint[0], kChroma};
      metadata->white_point[1] = AVRational{sei.masteringDisplay->whitePoint[1], kChroma};
      // Luminance fits libav's int for any display (up to 214748 cd/m2).
      metadata->max_luminance =
          AVRational{static_cast<int>(std::min<uint32_t>(sei.masteringDisplay->maxLuminance, INT32_MAX)), kLuminance};
      metadata->min_luminance =
          AVRational{static_cast<int>(std::min<uint32_t>(sei.masteringDisplay->minLuminance, INT32_MAX)), kLuminance};
      metadata->has_primaries = 1;
      metadata->has_luminance = 1;
    }
  }
  if (sei.contentLightLevel) {
    auto* level = reinterpret_cast<AVContentLightMetadata*>(
        av_stream_new_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)));
    if (level != nullptr) {
      level->MaxCLL = sei.contentLightLevel->maxContentLight;
      level->MaxFALL = sei.contentLightLevel->maxFrameAverageLight;
    }
  }
}

// One stream the further read looks for.
class Wanted {
 public:
  Wanted(AVStream& target, bool parameters, bool hdr) : target_(target), wantsParameters_(parameters), wantsHdr_(hdr) {}

  AVStream& target() const { return target_; }
  bool done() const { return !wantsParameters_ && !wantsHdr_; }
  bool seen() const { return packets_ > 0; }

  // Whether a stream of the second reading is this one: the same codec
  // and identifier (a transport stream's PID, which a Blu-ray's TrueHD
  // shares with its AC-3 core), or the same place when the format numbers
  // none.
  bool Matches(const AVStream& found) const {
    if (found.codecpar->codec_type != target_.codecpar->codec_type ||
        found.codecpar->codec_id != target_.codecpar->codec_id) {
      return false;
    }
    return target_.id != 0 ? found.id == target_.id : found.index == target_.index;
  }

  void Take(const AVStream& found, AVPacket* packet) {
    ++packets_;
    if (wantsHdr_) ReadHdr(found, *packet);
    if (wantsParameters_) Decode(found, packet);
  }

 private:
  void ReadHdr(const AVStream& found, const AVPacket& packet) {
    const NalSyntax syntax = found.codecpar->codec_id == AV_CODEC_ID_HEVC ? NalSyntax::kHevc : NalSyntax::kH264;
    const std::span<const uint8_t> extradata(found.codecpar->extradata,
                                             static_cast<size_t>(std::max(found.codecpar->extradata_size, 0)));
    const int lengthSize = NalLengthSize(syntax, extradata);
    if (packet.data != nullptr) ReadHdrSei({packet.data, static_cast<size_t>(packet.size)}, syntax, lengthSize, sei_);
    // The messages of a sequence come with its first picture a player can
    // start at; later ones would only repeat them.
    if (sei_.complete() || (packet.flags & AV_PKT_FLAG_KEY) != 0 || packets_ >= kHdrPackets) {
      AttachHdrSideData(target_, sei_);
      wantsHdr_ = false;
    }
  }

  void Decode(const AVStream& found, AVPacket* packet) {
    if (decoder_ == nullptr && !OpenDecoder(found)) {
      wantsParameters_ = false;
      return;
    }
    // Video without its parameter sets in the container has them in its
    // packets: the Matroska track needs them as codec private data.
    if (found.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && target_.codecpar->extradata_size == 0 && extradata_.empty())
      ExtractParameterSets(packet);
    if (avcodec_send_packet(decoder_.get(), packet) < 0) return;
    FrameHandle frame(av_frame_alloc());
    while (frame != nullptr && avcodec_receive_frame(decoder_.get(), frame.get()) >= 0) {
      CodecParametersHandle learnt(avcodec_parameters_alloc());
      if (learnt == nullptr || avcodec_parameters_from_context(learnt.get(), decoder_.get()) < 0) return;
      if (!ParametersKnown(*learnt)) continue;
      Describe(*learnt);
      wantsParameters_ = false;
      return;
    }
  }

  bool OpenDecoder(const AVStream& found) {
    const AVCodec* decoder = avcodec_find_decoder(found.codecpar->codec_id);
    if (decoder == nullptr) return false;
    decoder_.reset(avcodec_alloc_context3(decoder));
    if (decoder_ == nullptr || avcodec_parameters_to_context(decoder_.get(), found.codecpar) < 0) return false;
    decoder_->thread_count = 1;
    return avcodec_open2(decoder_.get(), decoder, nullptr) >= 0;
  }

  void ExtractParameterSets(const AVPacket* packet) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name("extract_extradata");
    if (filter == nullptr) return;
    AVBSFContext* raw = nullptr;
    if (av_bsf_alloc(filter, &raw) < 0) return;
    BitstreamFilterHandle extract(raw);
    if (avcodec_parameters_copy(raw->par_in, target_.codecpar) < 0 || av_bsf_init(raw) < 0) return;
    PacketHandle copy(av_packet_clone(packet));
    if (copy == nullptr || av_bsf_send_packet(raw, copy.get()) < 0) return;
    while (av_bsf_receive_packet(raw, copy.get()) >= 0) {
      size_t size = 0;
      const uint8_t* sets = av_packet_get_side_data(copy.get(), AV_PKT_DATA_NEW_EXTRADATA, &size);
      if (sets != nullptr && size > 0 && size < (1u << 20) && extradata_.empty()) extradata_.assign(sets, sets + size);
      av_packet_unref(copy.get());
    }
  }

  // Takes what the decoder learnt; the splitter's own identity of the
  // codec (its tag, its parameter sets) stays.
  void Describe(AVCodecParameters& learnt) {
    learnt.codec_tag = target_.codecpar->codec_tag;
    av_freep(&learnt.extradata);
    learnt.extradata_size = 0;
    const AVCodecParameters& old = *target_.codecpar;
    const uint8_t* sets = old.extradata_size > 0 ? old.extradata : extradata_.data();
    const size_t size = old.extradata_size > 0 ? static_cast<size_t>(old.extradata_size) : extradata_.size();
    std::vector<uint8_t> kept(sets, sets + size);
    if (avcodec_parameters_copy(target_.codecpar, &learnt) < 0) return;
    if (kept.empty()) return;
    target_.codecpar->extradata = static_cast<uint8_t*>(av_mallocz(kept.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (target_.codecpar->extradata == nullptr) return;
    std::copy(kept.begin(), kept.end(), target_.codecpar->extradata);
    target_.codecpar->extradata_size = static_cast<int>(kept.size());
  }

  AVStream& target_;
  bool wantsParameters_;
  bool wantsHdr_;
  int packets_ = 0;
  HdrSei sei_;
  CodecContextHandle decoder_;
  std::vector<uint8_t> extradata_;
};

int MediaStreams(const AVFormatContext& format) {
  int count = 0;
  for (unsigned i = 0; i < format.nb_streams; ++i) count += IsMedia(*format.streams[i]) ? 1 : 0;
  return count;
}

}  // namespace

bool ParametersKnown(const AVCodecParameters& codec) {
  if (codec.codec_id == AV_CODEC_ID_NONE) return false;
  switch (codec.codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return codec.width > 0 && codec.height > 0;
    case AVMEDIA_TYPE_AUDIO:
      return codec.sample_rate > 0 && codec.ch_layout.nb_channels > 0;
    default:
      return true;
  }
}

int64_t FurtherProbeBytes(int mediaStreams, int64_t bitRate) {
  const int64_t byStreams = kProbeWindowBytes * std::max(mediaStreams, 1);
  const int64_t byRate = bitRate > 0 ? bitRate / 8 * kFurtherProbeSeconds : 0;
  return std::min(std::max(byStreams, byRate), kFurtherProbeLimit);
}

std::vector<bool> ProbeFurther(MediaFileSystem& files, const Interrupts& interrupts, const std::filesystem::path& path,
                               AVFormatContext* format) {
  std::vector<bool> noData(format->nb_streams, false);
  std::vector<Wanted> wanted;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream& stream = *format->streams[i];
    const bool parameters = IsMedia(stream) && !ParametersKnown(*stream.codecpar);
    const bool hdr = MayCarryHdrSei(stream);
    if (parameters || hdr) wanted.emplace_back(stream, parameters, hdr);
  }
  if (wanted.empty()) return noData;

  std::unique_ptr<MediaFile> file;
  if (!files.OpenForReading(path.string(), &file).ok()) return noData;
  const std::unique_ptr<FileChannel> channel = OpenSourceChannel(*file, interrupts);
  if (channel == nullptr) return noData;
  AVFormatContext* second = avformat_alloc_context();
  if (second == nullptr) return noData;
  second->pb = channel->io();
  second->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&second, "", format->iformat, nullptr) < 0) return noData;  // freed by the call
  const InputFormatHandle reader(second);
  const auto find = [&](const AVStream& found) {
    return std::find_if(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.Matches(found); });
  };
  // Streams nobody looks for are not even parsed.
  for (unsigned i = 0; i < reader->nb_streams; ++i) {
    if (find(*reader->streams[i]) == wanted.end()) reader->streams[i]->discard = AVDISCARD_ALL;
  }

  const int64_t limit = FurtherProbeBytes(MediaStreams(*format), format->bit_rate);
  PacketHandle packet = MakePacket();
  int failures = 0;
  const auto open = [&] {
    return std::any_of(wanted.begin(), wanted.end(), [](const Wanted& w) { return !w.done(); });
  };
  while (packet != nullptr && open() && channel->position() < limit && !channel->failed() && !channel->interrupted()) {
    const int result = av_read_frame(reader.get(), packet.get());
    if (result == AVERROR_EOF || (result < 0 && avio_feof(reader->pb))) break;
    if (result < 0) {
      if (++failures > kMaxConsecutiveFailures) break;
      continue;
    }
    failures = 0;
    const AVStream& found = *reader->streams[packet->stream_index];
    const auto match = find(found);
    if (match != wanted.end() && !match->done()) match->Take(found, packet.get());
    av_packet_unref(packet.get());
  }
  for (const Wanted& w : wanted) {
    if (!w.seen() && !ParametersKnown(*w.target().codecpar)) noData[static_cast<size_t>(w.target().index)] = true;
  }
  return noData;
}

}  // namespace quorvex::engine
