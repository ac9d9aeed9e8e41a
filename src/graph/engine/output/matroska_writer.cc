#include "graph/engine/output/matroska_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/libav/libav_status.h"
#include "graph/engine/output/chapter_languages.h"
#include "graph/engine/output/container_extras.h"
#include "graph/engine/output/track_description.h"
#include "graph/engine/output/track_language.h"
#include "graph/engine/parse/length_prefixed_nal.h"
#include "graph/engine/repack/repack_for.h"

namespace quorvex::engine {
namespace {

// What the interleaving may hold back while one stream waits for another.
// Ordinary sources stay well within both; a stream that ends early or is
// stamped far ahead would otherwise keep the rest of the file in memory.
constexpr size_t kInterleaveBytes = 4u << 20;
constexpr int64_t kInterleaveSpan = 10 * AV_TIME_BASE;

const AVOutputFormat& MatroskaFormat() {
  static const AVOutputFormat* format = av_guess_format("matroska", nullptr, nullptr);
  return *format;
}

// The earliest start among the copied streams, in microseconds; 0 when no
// stream knows its start.
int64_t EarliestStart(const std::vector<const AVStream*>& sources) {
  int64_t earliest = kNoTimestamp;
  for (const AVStream* source : sources) {
    if (source->start_time == AV_NOPTS_VALUE) continue;
    const int64_t start = av_rescale_q(source->start_time, source->time_base, kMicrosecondTimeBase);
    if (earliest == kNoTimestamp || start < earliest) earliest = start;
  }
  return earliest == kNoTimestamp ? 0 : earliest;
}

// Whether libavformat's Matroska writer rewrites the track's packets from
// start codes to length-prefixed units itself: H.264 and HEVC whose
// extradata is in start codes, tested as the writer tests it (its first
// three or four bytes, the padding past a short extradata read as zeros).
bool MuxerPrefixesLengths(const AVCodecParameters& codec) {
  const int shortest = codec.codec_id == AV_CODEC_ID_H264 ? 1 : codec.codec_id == AV_CODEC_ID_HEVC ? 7 : 0;
  if (shortest == 0 || codec.extradata == nullptr || codec.extradata_size < shortest) return false;
  uint8_t head[4] = {};
  std::memcpy(head, codec.extradata, static_cast<size_t>(std::min(codec.extradata_size, 4)));
  return head[0] == 0 && head[1] == 0 && (head[2] == 1 || (head[2] == 0 && head[3] == 1));
}

// The Matroska writer of libavformat 59.27 (FFmpeg 5.1) decides once, when
// it is initialised, whether it rewrites a track's packets, by the track's
// extradata then; its header, written later, takes the codec private data
// from the extradata of that time. Other versions may decide otherwise, so
// they take the general path until the tests have compared the paths on them.
bool MuxerDecidesAtInitialisation() {
  const unsigned version = avformat_version();
  return AV_VERSION_MAJOR(version) == 59 && AV_VERSION_MINOR(version) == 27;
}

// Keeps the extradata of the tracks whose lengths are prefixed here out of
// the muxer's sight while it is initialised, so it leaves their packets as
// they come, and gives it back for the header, whose codec private data is
// then made from it exactly as it always is.
class ExtradataHiddenFromInit {
 public:
  ExtradataHiddenFromInit() = default;
  ExtradataHiddenFromInit(const ExtradataHiddenFromInit&) = delete;
  ExtradataHiddenFromInit& operator=(const ExtradataHiddenFromInit&) = delete;
  ~ExtradataHiddenFromInit() {
    for (const Hidden& hidden : hidden_) {
      hidden.codec->extradata = hidden.data;
      hidden.codec->extradata_size = hidden.size;
    }
  }
  void Hide(AVCodecParameters* codec) {
    hidden_.push_back({codec, codec->extradata, codec->extradata_size});
    codec->extradata = nullptr;
    codec->extradata_size = 0;
  }

 private:
  struct Hidden {
    AVCodecParameters* codec;
    uint8_t* data;
    int size;
  };
  std::vector<Hidden> hidden_;
};

}  // namespace

namespace {

bool MatroskaHasCodecId(const AVCodecParameters& codec) {
  if (codec.codec_id == AV_CODEC_ID_NONE) return false;
  if (avformat_query_codec(&MatroskaFormat(), codec.codec_id, FF_COMPLIANCE_NORMAL) == 1) return true;
  const AVCodecTag* const* tags = nullptr;
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
    static const AVCodecTag* const videoTags[] = {avformat_get_riff_video_tags(), nullptr};
    tags = videoTags;
  } else if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
    static const AVCodecTag* const audioTags[] = {avformat_get_riff_audio_tags(), nullptr};
    tags = audioTags;
  } else {
    return false;
  }
  return av_codec_get_tag(tags, codec.codec_id) != 0;
}

// Whether the muxer takes the stream's description: a stream whose picture
// size or sample rate the splitter never learnt (its parameter sets lie
// past the probed stretch) would fail the whole file's header.
bool MatroskaTakesTrack(const AVCodecParameters& codec, AVRational timeBase) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "matroska", nullptr) < 0) return false;
  OutputFormatHandle format(raw);
  AVStream* target = avformat_new_stream(raw, nullptr);
  if (target == nullptr || avcodec_parameters_copy(target->codecpar, &codec) < 0) return false;
  target->codecpar->codec_tag = 0;
  target->time_base = timeBase;
  if (avio_open_dyn_buf(&raw->pb) < 0) return false;
  const bool taken = avformat_write_header(raw, nullptr) >= 0;
  uint8_t* written = nullptr;
  avio_close_dyn_buf(raw->pb, &written);
  raw->pb = nullptr;
  av_free(written);
  return taken;
}

// The codec parameters the track is written with: the source's own, or
// those of its repacked form.
bool DescribeTrack(const AVStream& source, StreamRepack* repack, AVCodecParameters* codec) {
  if (repack != nullptr) return repack->DescribeOutput(source, codec);
  return avcodec_parameters_copy(codec, source.codecpar) >= 0;
}

}  // namespace

bool MatroskaCanHold(const AVStream& stream, Reporter& reporter) {
  const std::unique_ptr<StreamRepack> repack = RepackFor(stream, reporter);
  const CodecParametersHandle codec(avcodec_parameters_alloc());
  if (codec == nullptr) return false;
  return DescribeTrack(stream, repack.get(), codec.get()) && MatroskaHasCodecId(*codec) &&
         MatroskaTakesTrack(*codec, stream.time_base);
}

Status MatroskaWriter::Open(const OutputName& name, const std::vector<const AVStream*>& sources,
                            const AVFormatContext* container) {
  Status created = file_.Create(name, "matroska");
  if (!created.ok()) return created;
  AVFormatContext* format = file_.format();
  const int64_t start = EarliestStart(sources);
  std::vector<AVStream*> targets;
  for (const AVStream* source : sources) {
    std::unique_ptr<StreamRepack> repack = RepackFor(*source, reporter_);
    AVStream* target = avformat_new_stream(format, nullptr);
    if (target == nullptr || !DescribeTrack(*source, repack.get(), target->codecpar)) {
      return Status::Error(kErrorInvalid, "stream " + std::to_string(source->index + 1) + " cannot be described",
                           name.shown);
    }
    target->codecpar->codec_tag = 0;
    CopyTrackDescription(*source, *target);
    WriteTrackLanguage(*source, *target, reporter_);
    targets.push_back(target);
    tracks_.push_back(
        Track{source, {}, av_rescale_q(start, kMicrosecondTimeBase, source->time_base), {}, std::move(repack)});
  }
  MarkDefaultTracks(container == nullptr ? nullptr : container->iformat, sources, targets);
  // Attachments come after the tracks, so track i stays stream i.
  if (container != nullptr && (!CopyChapters(*container, start, *format) || !CopyAttachments(*container, *format))) {
    return Status::Error(kErrorNoMemory, "the chapters or attachments cannot be copied", name.shown);
  }
  av_dict_set(&format->metadata, "encoding_tool", "quorvex " QUORVEX_VERSION_TEXT, 0);
  // The source's title (a Matroska segment's, an ASF file's, a disc's name)
  // names the output whichever streams it takes.
  const AVDictionaryEntry* title =
      container == nullptr ? nullptr : av_dict_get(container->metadata, "title", nullptr, 0);
  if (title != nullptr && title->value[0] != '\0') av_dict_set(&format->metadata, "title", title->value, 0);
  // The timestamps are ours to place: one offset for every track, no shift
  // of libav's own that would move video and audio apart.
  format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  AVDictionary* options = nullptr;
  // Per-cluster CRC elements are optional in Matroska and cost a third of
  // the muxing time.
  av_dict_set(&options, "write_crc32", "0", 0);
  // Each track's default flag is written as its disposition says, set or
  // not; libav would otherwise infer one for a type that has none set.
  av_dict_set(&options, "default_mode", "passthrough", 0);
  // A cluster is built in memory before it is written; 2 MiB keeps the
  // run's memory small at Blu-ray rates and still holds a second or so.
  av_dict_set(&options, "cluster_size_limit", "2097152", 0);
  // The fast path for H.264 and HEVC in start codes: the muxer would look
  // for every start code with a scan of a byte at a time; the writing
  // thread finds them many bytes at a time and hands the muxer the units
  // with their lengths, the same bytes it would have made (see
  // length_prefixed_nal.h). It applies to a track the muxer would convert,
  // stored as it is (no repack), with a muxer known to decide at its
  // initialisation; every other track, and every track when the fast paths
  // are off, is converted by the muxer as before.
  int initialised = 0;
  {
    ExtradataHiddenFromInit hidden;
    for (size_t i = 0; i < tracks_.size(); ++i) {
      AVCodecParameters* codec = format->streams[i]->codecpar;
      tracks_[i].lengthsHere = fastPaths_ && tracks_[i].repack == nullptr && MuxerPrefixesLengths(*codec) &&
                               MuxerDecidesAtInitialisation();
      if (tracks_[i].lengthsHere) hidden.Hide(codec);
    }
    initialised = avformat_init_output(format, &options);
  }
  av_dict_free(&options);
  if (initialised < 0) return LibavFailure(initialised, name.shown);
  // libav names itself as the file's encoder in a global tag that would
  // only repeat the muxing application.
  av_dict_set(&format->metadata, "encoder", nullptr, 0);
  Status header = file_.WriteHeader(nullptr);
  if (!header.ok()) return header;
  for (size_t i = 0; i < tracks_.size(); ++i) tracks_[i].outputTimeBase = format->streams[i]->time_base;
  return Status();
}

Status MatroskaWriter::Write(int track, AVPacket* packet) {
  Track& target = tracks_[static_cast<size_t>(track)];
  if (target.repack != nullptr) {
    Status repacked = target.repack->Repack(packet);
    if (!repacked.ok()) return repacked;
    if (packet->size == 0) {  // held back for the next packet, or left out
      av_packet_unref(packet);
      return Status();
    }
  }
  const auto shift = [&](int64_t time) { return time == AV_NOPTS_VALUE ? kNoTimestamp : time - target.offset; };
  const TimestampRepair::Times times = target.repair.Apply(shift(packet->pts), shift(packet->dts), packet->duration);
  packet->pts = times.pts;
  packet->dts = times.dts;
  av_packet_rescale_ts(packet, target.source->time_base, target.outputTimeBase);
  packet->stream_index = track;
  packet->pos = -1;
  if (!interleaver_) interleaver_.emplace(tracks_.size(), kInterleaveBytes, kInterleaveSpan);
  if (!interleaver_->Push(packet, target.outputTimeBase)) return Status::OutOfMemory();
  return WriteDue(false);
}

Status MatroskaWriter::WriteDue(bool all) {
  if (due_ == nullptr) return Status::OutOfMemory();
  if (!interleaver_) return Status();
  while (all ? interleaver_->PopAny(due_.get()) : interleaver_->PopReady(due_.get())) {
    // After the interleaving, which counts the packets' bytes as they came.
    if (tracks_[static_cast<size_t>(due_->stream_index)].lengthsHere) {
      Status prefixed = PrefixLengths(due_.get());
      if (!prefixed.ok()) return prefixed;
    }
    Status written = file_.Write(due_.get(), false);
    if (!written.ok()) return written;
  }
  return Status();
}

Status MatroskaWriter::PrefixLengths(AVPacket* packet) {
  const std::span<const uint8_t> annexB(packet->data, static_cast<size_t>(packet->size));
  const size_t bound = LengthPrefixedBound(annexB.size());
  if (prefixed_.size() < bound) {
    try {
      prefixed_.resize(bound);
    } catch (const std::bad_alloc&) {
      return Status::OutOfMemory();
    }
  }
  const std::optional<size_t> size = ToLengthPrefixedNal(annexB, prefixed_);
  if (!size || *size > INT_MAX) return Status::Error(kErrorInvalid, "a video packet is too large to be written");
  // The muxer copies the packet's bytes into its cluster at once and keeps
  // no reference to a video packet, so it may point into our buffer.
  av_buffer_unref(&packet->buf);
  packet->data = prefixed_.data();
  packet->size = static_cast<int>(*size);
  return Status();
}

Status MatroskaWriter::Finish() {
  Status written = WriteDue(true);
  if (!written.ok()) {
    file_.Abandon();
    return written;
  }
  if (chapterLabels_.empty()) return file_.Finish();
  return file_.Finish([this](MediaFileSystem& files, const std::string& output) {
    return PatchChapterLanguages(files, output, chapterLabels_);
  });
}

}  // namespace quorvex::engine
