#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_MEDIA_SOURCE_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_MEDIA_SOURCE_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graph/engine/disc/disc_context.h"
#include "graph/engine/disc/title_files.h"
#include "graph/engine/libav/file_channel.h"
#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/source/avi_presentation_times.h"
#include "graph/engine/source/clip_sequence.h"
#include "graph/engine/source/frame_splitter.h"
#include "graph/engine/source/read_damage.h"
#include "graph/engine/source/splice_joiner.h"
#include "platform/interrupts.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// A media file opened for demuxing: its streams, and its packets in file order.
class MediaSource {
 public:
  enum class Formats { kAnyByContent, kAsfOnly };
  enum class ReadResult { kPacket, kEnd, kError };

  // Sets `*source` to the file opened, or fails when it is not readable
  // media of the allowed formats. A stop request ends probing at once, and
  // the failure is then Interrupted. Damage found on the way, and later
  // while reading, goes to `reporter`. Without `fastPaths`, every stream is
  // read the general way (the tests compare the two).
  static Status Open(MediaFileSystem& files, const Interrupts& interrupts, Reporter& reporter,
                     const std::filesystem::path& path, Formats formats, bool fastPaths,
                     std::unique_ptr<MediaSource>* source);

  // Private to Open, which hands out only a source it opened.
  class Key {
    friend class MediaSource;
    explicit Key() = default;
  };
  MediaSource(Key, Reporter& reporter) : reporter_(reporter) {}

  int streamCount() const { return static_cast<int>(format_->nb_streams); }
  const AVStream& stream(int index) const { return *format_->streams[index]; }
  // Whether the stream, looked for beyond the first probing, showed no
  // packet there: a stream that is declared but carries nothing.
  bool HasNoData(int index) const {
    return index >= 0 && static_cast<size_t>(index) < noData_.size() && noData_[static_cast<size_t>(index)];
  }
  // The whole file as the demuxer sees it: chapters, attachments.
  const AVFormatContext& container() const { return *format_; }
  // The labels of the chapters a disc's navigation files gave the source,
  // with their language; none for other sources.
  const std::vector<ChapterLabel>& discChapterLabels() const { return discChapterLabels_; }

  // Fills `packet` with the next packet, timestamps completed as far as the
  // demuxer can. A damaged stretch is skipped rather than ending the read,
  // and reported; damage that ends the read with media still ahead is an
  // error.
  ReadResult Read(AVPacket* packet);

  // Bytes read so far and the file's size, for progress.
  int64_t bytesRead() const { return clips_ != nullptr ? clips_->bytesRead() : channel_->position(); }
  int64_t size() const { return clips_ != nullptr ? clips_->size() : channel_->size(); }
  const std::filesystem::path& path() const { return path_; }
  // Reports why reading failed, when the file itself failed.
  void ReportReadFailure() const;

 private:
  // The demuxer's next packet, before any splice is joined.
  ReadResult ReadDemuxed(AVPacket* packet) {
    return ReadFrom(ClipSequence::Input{format_.get(), channel_.get(), damage_.get(), &splitters_}, packet);
  }
  ReadResult ReadFrom(const ClipSequence::Input& input, AVPacket* packet);
  // A Blu-ray title's packets, clip after clip.
  ReadResult ReadClips(AVPacket* packet);
  // The demuxer's packets with AVI's presentation times worked out.
  ReadResult ReadTimed(AVPacket* packet);
  // Why libav's call failed with `result`.
  Status Refusal(int result) const;

  Reporter& reporter_;
  std::filesystem::path path_;
  // For a disc's title: its files as one.
  std::unique_ptr<TitleFiles> titleFiles_;
  // Declared first so they outlive the format context that reads through them.
  std::unique_ptr<MediaFile> file_;
  std::unique_ptr<FileChannel> channel_;
  FrameSplitters splitters_{false};
  InputFormatHandle format_;
  // Declared after the context it watches.
  std::unique_ptr<ReadDamage> damage_;
  int consecutiveFailures_ = 0;
  std::vector<bool> noData_;
  // For MPEG transport and programme streams, whose clock restarts at a splice.
  std::unique_ptr<SpliceJoiner> joiner_;
  // For AVI video with B-frames, which carries no presentation times.
  std::unique_ptr<AviPresentationTimes> aviTimes_;
  std::vector<ChapterLabel> discChapterLabels_;
  // For a Blu-ray title: its clips after the first. Declared last, as it
  // reads the first clip through the members above.
  std::unique_ptr<ClipSequence> clips_;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_MEDIA_SOURCE_H_
