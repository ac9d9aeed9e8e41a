#include "graph/engine/source/media_source.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/engine/libav/libav_status.h"
#include "graph/engine/source/container_colour.h"
#include "graph/engine/source/further_probe.h"
#include "graph/engine/source/packet_stage.h"
#include "graph/engine/source/probe_window.h"
#include "graph/engine/source/source_channel.h"
#include "graph/engine/source/twenty_bit_lpcm.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

namespace quorvex::engine {
namespace {

// Garbage in the middle of a file makes the demuxer fail a few times before
// it finds its way back; only a long run of failures is a real read error.
constexpr int kMaxConsecutiveFailures = 64;

bool HasMediaStream(const AVFormatContext& format) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVMediaType type = format.streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE) return true;
  }
  return false;
}

// MPEG transport and programme streams carry their recording's clock, which
// starts again wherever two recordings were joined; the other containers
// keep one timeline per file.
bool HasRestartingClock(const AVFormatContext& format) {
  const std::string_view name = format.iformat->name;
  return name == "mpegts" || name == "mpeg";
}

std::vector<SpliceJoiner::StreamInfo> JoinerStreams(const AVFormatContext& format) {
  std::vector<SpliceJoiner::StreamInfo> streams;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    const AVMediaType type = stream.codecpar->codec_type;
    streams.push_back({stream.time_base, type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO});
  }
  return streams;
}

}  // namespace

Status MediaSource::Open(MediaFileSystem& files, const Interrupts& interrupts, Reporter& reporter,
                         const std::filesystem::path& path, Formats formats, bool fastPaths,
                         std::unique_ptr<MediaSource>* opened) {
  const std::string name = path.string();
  auto source = std::make_unique<MediaSource>(Key(), reporter);
  source->path_ = path;
  // A disc's title (a DVD folder, a title set's information file) is read
  // from the stretches of its stream files that play it.
  std::optional<DiscTitle> title;
  const Status titled = ReadDiscTitle(files, reporter, path, &title);
  if (!titled.ok()) return titled;
  if (title) source->titleFiles_ = std::make_unique<TitleFiles>(files, name, std::move(*title));
  MediaFileSystem& sourceFiles = source->titleFiles_ != nullptr ? *source->titleFiles_ : files;
  const Status readable = sourceFiles.OpenForReading(name, &source->file_);
  if (!readable.ok()) return readable.About(name);
  source->channel_ = OpenSourceChannel(*source->file_, interrupts);
  source->splitters_ = FrameSplitters(fastPaths);
  if (source->channel_ == nullptr) return Status::OutOfMemory(name);
  if (source->channel_->size() == 0) return Status::Error(kErrorInvalid, "file is empty", name);

  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) return Status::OutOfMemory(name);
  format->pb = source->channel_->io();
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // libav's own loops ask too, between the reads of a long analysis.
  format->interrupt_callback.callback = &InterruptRequested;
  format->interrupt_callback.opaque = const_cast<Interrupts*>(&interrupts);
  // Programme streams carry a PTS only every few frames; libav derives the
  // missing ones from the following frames' decoding times.
  format->flags |= AVFMT_FLAG_GENPTS;
  const AVInputFormat* only = formats == Formats::kAsfOnly ? av_find_input_format("asf") : nullptr;

  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "probesize", kProbeWindowBytes, 0);
  av_dict_set_int(&options, "analyzeduration", kProbeWindowDuration, 0);
  // The format is recognised by content alone, never by the file's name.
  const int openedInput = avformat_open_input(&format, "", only, &options);
  av_dict_free(&options);
  // avformat_open_input freed the context on failure.
  if (openedInput < 0) return source->Refusal(openedInput);
  source->format_.reset(format);
  // Probing reads the first packets already; damage among them counts too.
  // A Blu-ray title's damage is told by the clip it lies in.
  const bool clipByClip = source->titleFiles_ != nullptr && !source->titleFiles_->title().clips.empty();
  source->damage_ = std::make_unique<ReadDamage>(*format, *source->channel_, sourceFiles,
                                                 clipByClip ? source->titleFiles_->title().files.front() : name,
                                                 reporter);

  const ContainerColour containerColour(*format);
  const int analysed = avformat_find_stream_info(format, nullptr);
  // Interrupted, the streams found so far still make a graph whose run
  // ends at once as the user's abort.
  if (analysed < 0 && !source->channel_->interrupted()) return source->Refusal(analysed);
  if (!HasMediaStream(*format)) return source->Refusal(AVERROR_STREAM_NOT_FOUND);
  DescribeTwentyBitBlurayLpcm(sourceFiles, interrupts, path, format);
  source->noData_ = ProbeFurther(sourceFiles, interrupts, path, format);
  containerColour.Restore(*format);
  if (clipByClip) {
    const DiscTitle& read = source->titleFiles_->title();
    source->clips_ = std::make_unique<ClipSequence>(
        files, interrupts, reporter, read.files, read.clips, read.sizes,
        ClipSequence::Input{format, source->channel_.get(), source->damage_.get(), &source->splitters_});
    // The title plays as long as its clips from IN to OUT, not as long as
    // its first clip's file.
    format->duration = av_rescale_q(source->clips_->length(), AVRational{1, 90000}, AVRational{1, AV_TIME_BASE});
    // It starts where its first clip starts playing, whatever the clip's
    // file holds before that.
    format->start_time = av_rescale_q(read.clips.front().in, AVRational{1, 90000}, AVRational{1, AV_TIME_BASE});
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      AVStream& stream = *format->streams[i];
      const int64_t in = av_rescale_q(read.clips.front().in, AVRational{1, 90000}, stream.time_base);
      if (stream.start_time != AV_NOPTS_VALUE && stream.start_time < in) stream.start_time = in;
    }
  }
  // A disc's stream files carry no languages or chapters; its navigation
  // files beside them do.
  source->discChapterLabels_ =
      ApplyDiscContext(source->titleFiles_ != nullptr ? source->titleFiles_->title().context
                                                      : ReadDiscContext(files, reporter, path),
                       *format);
  source->aviTimes_ = AviPresentationTimes::For(*format);
  // A title's clips are placed by its playlist, not guessed at as splices.
  if (HasRestartingClock(*format) && source->clips_ == nullptr) source->joiner_ = std::make_unique<SpliceJoiner>(JoinerStreams(*format));
  *opened = std::move(source);
  return Status();
}

Status MediaSource::Refusal(int result) const {
  const std::string name = path_.string();
  if (channel_->failed()) return channel_->error().About(name);
  if (channel_->interrupted()) return Status::Interrupted(name);
  switch (result) {
    case AVERROR_INVALIDDATA:
      return Status::Error(kErrorInvalid, "unknown or unsupported format", name);
    case AVERROR_STREAM_NOT_FOUND:
      return Status::Error(kErrorInvalid, "no media streams found", name);
    case AVERROR_DECODER_NOT_FOUND:
      return Status::Error(kErrorInvalid, "no decoder for a stream's codec", name);
    default:
      return LibavFailure(result, name);
  }
}

void MediaSource::ReportReadFailure() const {
  if (clips_ != nullptr) {
    const FileChannel& channel = *clips_->input().channel;
    if (!clips_->failure().ok()) {
      // A stop request is the user's, not the disc's failure.
      if (!clips_->failure().interrupted()) reporter_.Report(clips_->failure().ToString());
    } else if (channel.failed()) {
      reporter_.Report(channel.error().About(clips_->name()).ToString());
    }
    return;
  }
  if (channel_->failed()) reporter_.Report(channel_->error().About(path_.string()).ToString());
}

namespace {

// Reads through a stage that may hold packets back until it knows their
// times (Push answers false) and gives them out later, in order (Pop).
template <PacketStage Stage, class ReadNext>
MediaSource::ReadResult ReadThrough(Stage& stage, AVPacket* packet, ReadNext readNext) {
  for (;;) {
    if (stage.Pop(packet)) return MediaSource::ReadResult::kPacket;
    const MediaSource::ReadResult result = readNext(packet);
    if (result == MediaSource::ReadResult::kPacket) {
      if (stage.Push(packet)) return result;
      continue;
    }
    if (result == MediaSource::ReadResult::kEnd) {
      stage.Finish();
      if (stage.Pop(packet)) return MediaSource::ReadResult::kPacket;
    }
    return result;
  }
}

}  // namespace

MediaSource::ReadResult MediaSource::Read(AVPacket* packet) {
  if (clips_ != nullptr) return ReadClips(packet);
  if (joiner_ == nullptr) return ReadTimed(packet);
  return ReadThrough(*joiner_, packet, [this](AVPacket* next) { return ReadTimed(next); });
}

MediaSource::ReadResult MediaSource::ReadTimed(AVPacket* packet) {
  if (aviTimes_ == nullptr) return ReadDemuxed(packet);
  return ReadThrough(*aviTimes_, packet, [this](AVPacket* next) { return ReadDemuxed(next); });
}

MediaSource::ReadResult MediaSource::ReadClips(AVPacket* packet) {
  for (;;) {
    // TrueHD frames held back at a join go first, in their order.
    if (clips_->Pop(packet)) return ReadResult::kPacket;
    if (clips_->ended()) return ReadResult::kEnd;
    const ReadResult result = ReadFrom(clips_->input(), packet);
    if (result == ReadResult::kPacket) {
      if (clips_->Place(packet)) return result;
      av_packet_unref(packet);
      continue;
    }
    if (result == ReadResult::kError) return result;
    if (!clips_->Next() && !clips_->ended()) return ReadResult::kError;
    consecutiveFailures_ = 0;
  }
}

MediaSource::ReadResult MediaSource::ReadFrom(const ClipSequence::Input& input, AVPacket* packet) {
  AVFormatContext& format = *input.format;
  FileChannel& channel = *input.channel;
  ReadDamage& damage = *input.damage;
  for (;;) {
    const int result = av_read_frame(&format, packet);
    if (result >= 0) {
      consecutiveFailures_ = 0;
      damage.PacketRead(*packet);
      input.splitters->Watch(format, packet->stream_index);
      return ReadResult::kPacket;
    }
    // A failed read ends the input too, but it is no end of the data.
    if (channel.failed()) return ReadResult::kError;
    if (result == AVERROR_EOF || avio_feof(format.pb)) {
      return damage.EndIsClean() ? ReadResult::kEnd : ReadResult::kError;
    }
    if (result == AVERROR(EAGAIN)) continue;
    damage.ReadFailed(result);
    if (++consecutiveFailures_ > kMaxConsecutiveFailures) {
      damage.GaveUp();
      return ReadResult::kError;
    }
  }
}

}  // namespace quorvex::engine
