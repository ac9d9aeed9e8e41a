#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_SEQUENCE_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_SEQUENCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/disc/disc_context.h"
#include "graph/engine/libav/file_channel.h"
#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/source/clip_window.h"
#include "graph/engine/source/frame_splitter.h"
#include "graph/engine/source/read_damage.h"
#include "platform/interrupts.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// The packets of a Blu-ray title: its clips read one after another, each
// from IN to OUT on its own clock, moved onto the title's timeline, which
// is the first clip's clock from its IN time on. The first clip's streams
// are the title's; a later clip's stream is matched to them by its PID
// (AVStream::id), and one the first clip lacks is left out. A stream absent
// from some clip is a gap in its track there.
class ClipSequence {
 public:
  // The demuxer of the clip being read.
  struct Input {
    AVFormatContext* format;
    FileChannel* channel;
    ReadDamage* damage;
    FrameSplitters* splitters;
  };

  // `first` reads the first clip already; `files` opens the later ones.
  ClipSequence(MediaFileSystem& files, const Interrupts& interrupts, Reporter& reporter,
               std::vector<std::string> names, std::vector<DiscTitle::Clip> clips, std::vector<int64_t> sizes,
               Input first);
  ~ClipSequence();
  ClipSequence(const ClipSequence&) = delete;
  ClipSequence& operator=(const ClipSequence&) = delete;

  const Input& input() const { return input_; }
  // Moves on to the next clip: false at the title's end (ended() then
  // tells), or when the clip cannot be read (failure() then tells why).
  bool Next();
  bool ended() const { return ended_; }
  const Status& failure() const { return failure_; }
  // The file of the clip being read.
  const std::string& name() const { return names_[clips_[clip_].file]; }

  // False when the packet does not go on now: it is not the title's (a
  // stream the first clip lacks, a frame outside the clip's IN and OUT), or
  // a TrueHD frame held back at a join (left blank), which Pop gives
  // later.
  bool Place(AVPacket* packet) {
    const auto index = static_cast<size_t>(packet->stream_index);
    if (index >= tracks_.size()) MapStreams();
    if (index >= tracks_.size() || tracks_[index] < 0) return false;
    const auto track = static_cast<size_t>(tracks_[index]);
    packet->stream_index = tracks_[index];
    if (windows_[track].cut == TrackWindow::Cut::kRestart) return restarts_[track].Place(windows_[track], packet);
    return PlaceInWindow(windows_[track], packet);
  }
  // Moves the next held-back frame that goes on into `packet`; false when
  // none does. To be asked before each packet is read.
  bool Pop(AVPacket* packet) {
    for (const size_t track : restartTracks_) {
      if (restarts_[track].Pop(packet)) return true;
    }
    return false;
  }

  // Bytes of the title read so far, and its size, for progress.
  int64_t bytesRead() const { return done_ + input_.channel->position(); }
  int64_t size() const { return size_; }
  // The title's length in 90 kHz ticks.
  int64_t length() const;

 private:
  Status Open(size_t clip);
  void MapStreams();
  void SetWindows();

  MediaFileSystem& files_;
  const Interrupts& interrupts_;
  Reporter& reporter_;
  std::vector<std::string> names_;
  std::vector<DiscTitle::Clip> clips_;
  std::vector<int64_t> sizes_;  // of each file
  const AVFormatContext& title_;
  unsigned titleStreams_;  // the title's streams: the first clip's when opened
  std::vector<TrackWindow::Cut> cuts_;  // by title stream

  size_t clip_ = 0;
  int64_t elapsed_ = 0;  // where the current clip begins on the title's timeline, 90 kHz
  int64_t done_ = 0;     // bytes of the clips before it
  int64_t size_ = 0;
  Input input_;
  std::vector<int> tracks_;  // the title stream of each of the clip's streams, -1 for none
  std::vector<TrackWindow> windows_;  // by title stream
  std::vector<RestartCut> restarts_;  // by title stream, used by TrueHD's
  std::vector<size_t> restartTracks_;  // the TrueHD streams
  bool ended_ = false;
  Status failure_;

  // A later clip's own demuxer; declared in the order they are made.
  std::unique_ptr<MediaFile> file_;
  std::unique_ptr<FileChannel> channel_;
  std::unique_ptr<FrameSplitters> splitters_;
  InputFormatHandle format_;
  std::unique_ptr<ReadDamage> damage_;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_SEQUENCE_H_
