#include "graph/engine/source/clip_sequence.h"

#include <algorithm>
#include <utility>

#include "graph/engine/libav/libav_status.h"
#include "graph/engine/source/probe_window.h"
#include "graph/engine/source/source_channel.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace quorvex::engine {
namespace {

// The disc's clock, in which IN and OUT are given.
constexpr AVRational kNinetyKilohertz = {1, 90000};

}  // namespace

ClipSequence::ClipSequence(MediaFileSystem& files, const Interrupts& interrupts, Reporter& reporter,
                           std::vector<std::string> names, std::vector<DiscTitle::Clip> clips,
                           std::vector<int64_t> sizes, Input first)
    : files_(files),
      interrupts_(interrupts),
      reporter_(reporter),
      names_(std::move(names)),
      clips_(std::move(clips)),
      sizes_(std::move(sizes)),
      title_(*first.format),
      titleStreams_(first.format->nb_streams),
      input_(first) {
  for (unsigned i = 0; i < titleStreams_; ++i) {
    const AVMediaType type = title_.streams[i]->codecpar->codec_type;
    const bool trueHd = title_.streams[i]->codecpar->codec_id == AV_CODEC_ID_TRUEHD;
    cuts_.push_back(trueHd                                                              ? TrackWindow::Cut::kRestart
                    : type == AVMEDIA_TYPE_AUDIO                                        ? TrackWindow::Cut::kOverlap
                    : type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_SUBTITLE ? TrackWindow::Cut::kShown
                                                                                  : TrackWindow::Cut::kNone);
  }
  for (unsigned i = 0; i < titleStreams_; ++i) {
    if (cuts_[i] == TrackWindow::Cut::kRestart) restartTracks_.push_back(i);
  }
  restarts_.resize(titleStreams_);
  for (const DiscTitle::Clip& clip : clips_) size_ += clip.file < sizes_.size() ? sizes_[clip.file] : 0;
  MapStreams();
  SetWindows();
}

ClipSequence::~ClipSequence() = default;

int64_t ClipSequence::length() const {
  int64_t length = 0;
  for (const DiscTitle::Clip& clip : clips_) length += clip.out - clip.in;
  return length;
}

void ClipSequence::MapStreams() {
  const AVFormatContext& format = *input_.format;
  tracks_.assign(format.nb_streams, -1);
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    if (input_.format == &title_) {
      // A stream that turns up in the first clip after it was opened is
      // none of the title's, as in any source.
      tracks_[i] = i < titleStreams_ ? static_cast<int>(i) : -1;
      continue;
    }
    // A PID may carry two streams (TrueHD and its AC-3 core): the one of
    // the same codec is the track, else the first of the same kind. A PID
    // that carries another kind of stream in this clip is not the title's
    // track.
    const AVCodecParameters& clip = *format.streams[i]->codecpar;
    for (unsigned t = 0; t < titleStreams_; ++t) {
      const AVCodecParameters& title = *title_.streams[t]->codecpar;
      if (title_.streams[t]->id != format.streams[i]->id || title.codec_type != clip.codec_type) continue;
      if (tracks_[i] < 0 || title.codec_id == clip.codec_id) tracks_[i] = static_cast<int>(t);
      if (title.codec_id == clip.codec_id) break;
    }
  }
}

void ClipSequence::SetWindows() {
  const DiscTitle::Clip& clip = clips_[clip_];
  // The title's timeline is the first clip's clock from its IN time on.
  const int64_t shift = clips_.front().in + elapsed_ - clip.in;
  windows_.resize(titleStreams_);
  for (unsigned t = 0; t < titleStreams_; ++t) {
    const AVRational base = title_.streams[t]->time_base;
    TrackWindow& window = windows_[t];
    window.cut = cuts_[t];
    window.in = av_rescale_q(clip.in, kNinetyKilohertz, base);
    window.out = av_rescale_q(clip.out, kNinetyKilohertz, base);
    window.shift = av_rescale_q(shift, kNinetyKilohertz, base);
    window.last = clip_ + 1 == clips_.size();
    window.restart = TrackWindow::Restart::kSeeking;
  }
}

bool ClipSequence::Next() {
  // What a TrueHD track held back at the clip's end is decided now.
  for (const size_t track : restartTracks_) restarts_[track].EndClip(windows_[track]);
  if (clip_ + 1 >= clips_.size()) {
    ended_ = true;
    return false;
  }
  done_ += clips_[clip_].file < sizes_.size() ? sizes_[clips_[clip_].file] : 0;
  elapsed_ += clips_[clip_].out - clips_[clip_].in;
  ++clip_;
  failure_ = Open(clips_[clip_].file);
  if (!failure_.ok()) return false;
  MapStreams();
  SetWindows();
  return true;
}

Status ClipSequence::Open(size_t file) {
  // Opened beside the clip before, which stays the input until this one
  // is ready.
  const std::string& name = names_[file];
  std::unique_ptr<MediaFile> media;
  const Status readable = files_.OpenForReading(name, &media);
  if (!readable.ok()) return readable.About(name);
  std::unique_ptr<FileChannel> channel = OpenSourceChannel(*media, interrupts_);
  if (channel == nullptr) return Status::OutOfMemory(name);
  const auto refusal = [&](int result) {
    if (channel->failed()) return channel->error().About(name);
    if (channel->interrupted()) return Status::Interrupted(name);
    if (result == AVERROR_INVALIDDATA) return Status::Error(kErrorInvalid, "unknown or unsupported format", name);
    return LibavFailure(result, name);
  };

  AVFormatContext* opening = avformat_alloc_context();
  if (opening == nullptr) return Status::OutOfMemory(name);
  opening->pb = channel->io();
  opening->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_GENPTS;
  opening->interrupt_callback.callback = &InterruptRequested;
  opening->interrupt_callback.opaque = const_cast<Interrupts*>(&interrupts_);
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "probesize", kProbeWindowBytes, 0);
  av_dict_set_int(&options, "analyzeduration", kProbeWindowDuration, 0);
  // Every clip of a disc is a transport stream, as the first was.
  const int opened = avformat_open_input(&opening, "", title_.iformat, &options);
  av_dict_free(&options);
  // avformat_open_input freed the context on failure.
  if (opened < 0) return refusal(opened);
  // Made before the demuxer, which they must outlive.
  auto splitters = std::make_unique<FrameSplitters>(input_.splitters->enabled());
  InputFormatHandle format(opening);
  auto damage = std::make_unique<ReadDamage>(*format, *channel, files_, name, reporter_);
  // The title's streams were analysed in its first clip; a later clip's
  // are only matched to them, and libav sets up the parsers that cut them
  // into frames as it reads. Analysing each clip again would decode its
  // first pictures and hold its first 10 MB in memory for nothing. Only a
  // clip whose tables leave a stream's codec unknown is analysed, so that
  // it can be matched.
  bool known = true;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    known = known && format->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE;
  if (!known) {
    const int analysed = avformat_find_stream_info(format.get(), nullptr);
    if (analysed < 0) return refusal(analysed);
  }

  // The clip before goes, its watcher before its demuxer.
  damage_.reset();
  format_.reset();
  splitters_.reset();
  channel_.reset();
  file_.reset();
  file_ = std::move(media);
  channel_ = std::move(channel);
  splitters_ = std::move(splitters);
  format_ = std::move(format);
  damage_ = std::move(damage);
  input_ = Input{format_.get(), channel_.get(), damage_.get(), splitters_.get()};
  return Status();
}

}  // namespace quorvex::engine
