#ifndef QUORVEX_GRAPH_ENGINE_OUTPUT_MATROSKA_WRITER_H_
#define QUORVEX_GRAPH_ENGINE_OUTPUT_MATROSKA_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "graph/engine/output/muxed_file.h"
#include "graph/engine/output/packet_interleaver.h"
#include "graph/engine/output/timestamp_repair.h"
#include "graph/engine/parse/matroska_chapter_reader.h"
#include "graph/engine/repack/stream_repack.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// Whether Matroska holds the stream's codec as it is, without re-encoding:
// natively, or through the Windows codec headers it keeps for the rest; and
// whether the stream is described well enough to be written.
bool MatroskaCanHold(const AVStream& stream, Reporter& reporter);

// Copies packets of several source streams into one Matroska file. All
// tracks share one time offset, chosen so the earliest stream starts at 0,
// which keeps audio and video in step.
class MatroskaWriter {
 public:
  // Damage a stream's repack leaves out goes to `reporter`. Without
  // `fastPaths` every stream is written the general way (the tests compare
  // the two); the file is the same either way.
  MatroskaWriter(MediaFileSystem& files, Reporter& reporter, bool fastPaths = true)
      : file_(files), reporter_(reporter), fastPaths_(fastPaths) {}
  // `container`, when given, is the source file whose chapters and
  // attachments the output keeps.
  Status Open(const OutputName& name, const std::vector<const AVStream*>& sources, const AVFormatContext* container);
  // `packet` carries its source stream's time base; its data is taken.
  Status Write(int track, AVPacket* packet);
  // The source's chapters with their languages, which the finished file
  // gets in place of the undetermined language libav writes.
  void KeepChapterLanguages(std::vector<ChapterLabel> labels) { chapterLabels_ = std::move(labels); }
  Status Finish();
  Status Close() { return file_.Close(); }
  // Whether the track's units get their lengths here rather than in the
  // muxer (the fast path), once the file is open.
  bool PrefixesLengths(int track) const { return tracks_.at(static_cast<size_t>(track)).lengthsHere; }
  void Abandon() { file_.Abandon(); }

 private:
  struct Track {
    const AVStream* source;
    AVRational outputTimeBase;
    int64_t offset;  // in the source's time base
    TimestampRepair repair;
    std::unique_ptr<StreamRepack> repack;  // null when stored as it is
    // H.264 or HEVC in start codes whose units get their lengths here, not
    // in the muxer (see Open).
    bool lengthsHere = false;
  };

  Status WriteDue(bool all);
  // Gives `packet` the length-prefixed form of its units, in `prefixed_`.
  Status PrefixLengths(AVPacket* packet);

  MuxedFile file_;
  Reporter& reporter_;
  std::vector<Track> tracks_;
  // Made with the first packet, once the tracks are known.
  std::optional<PacketInterleaver> interleaver_;
  PacketHandle due_ = MakePacket();
  // The length-prefixed packet being written; kept to save an allocation
  // per packet.
  std::vector<uint8_t> prefixed_;
  std::vector<ChapterLabel> chapterLabels_;
  bool fastPaths_;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_OUTPUT_MATROSKA_WRITER_H_
