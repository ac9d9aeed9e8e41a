#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_READ_DAMAGE_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_READ_DAMAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/engine/libav/file_channel.h"
#include "graph/engine/libav/libav_handles.h"
#include "graph/engine/source/transport_joins.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

namespace quorvex::engine {

// How the bytes at some offset of a source look to a reader that lost its
// way: enough to tell whether media follows damage that ended the read.
enum class SourceLayout { kOther, kMatroska, kTransportStream, kProgramStream };

SourceLayout LayoutOf(const AVInputFormat& format);

// Where in `bytes` the next unit the layout's demuxer could start reading
// from lies (a Matroska cluster, a run of transport packets, a pack); npos
// when there is none, or the layout has no marks to find.
size_t FindResyncPoint(std::string_view bytes, SourceLayout layout);

// Puts the damage a reader notes into the order of the file, one line for
// each damaged stretch. Packets leave the demuxer out of byte order (a long
// video packet begun before the damage is complete only well after it), so
// a note waits until the reading is far past it; a note within or close
// behind the bytes of one already told is the same stretch. Bytes at or
// past the file's end are no damage: a packet the demuxer completes at the
// end has no place of its own.
class DamageNotes {
 public:
  // Damage this close after a stretch already told belongs to it.
  static constexpr int64_t kSameStretch = 64 << 10;
  // How far the reading goes past a note before it is told.
  static constexpr int64_t kReportLag = 16 << 20;

  explicit DamageNotes(int64_t sourceSize) : size_(sourceSize) {}
  // Damage in `length` bytes from `position`; `text` follows "damaged data
  // at byte N ".
  void Note(int64_t position, int64_t length, std::string text);
  // The lines due once the reading reached `readPosition`, in byte order.
  std::vector<std::string> Due(int64_t readPosition) { return Take(readPosition - kReportLag); }
  // Every line still waiting, at the end of the reading.
  std::vector<std::string> Rest() { return Take(INT64_MAX); }

 private:
  std::vector<std::string> Take(int64_t below);

  int64_t size_;
  struct Damage {
    int64_t position;
    int64_t end;
    std::string text;
  };
  std::vector<Damage> waiting_;
  int64_t toldEnd_ = -1;  // where the last stretch told ends
};

// Watches one demuxer for damage in its source and says so on standard
// error with the byte offset in the file. libav tells of damage only in its
// log (or by a packet's corrupt flag), then either finds its way back, or
// ends the read as if the file ended there. A transport stream's packet
// marked corrupt where two recordings were joined is no damage; nor is one
// that ends its stream at the file's end: a recording cut short, which
// gets one note of its own, as does one cut inside a packet.
class ReadDamage {
 public:
  // The demuxer reads through `channel`; `files` reads the source named
  // `sourceName` on its own where a join is to be told from damage.
  ReadDamage(AVFormatContext& format, const FileChannel& channel, MediaFileSystem& files, std::string sourceName,
             Reporter& reporter);
  ~ReadDamage();
  ReadDamage(const ReadDamage&) = delete;
  ReadDamage& operator=(const ReadDamage&) = delete;

  // After each packet read: a damaged stretch before it was skipped.
  void PacketRead(const AVPacket& packet);
  // After a failed read that the reader will retry.
  void ReadFailed(int error);
  // When the demuxer reports the end of the data: true when the end is the
  // source's own, or damage after which no media follows (a recording cut
  // short); false when damage stopped the read with media still ahead.
  bool EndIsClean();
  // When the reader gives up after failing reads.
  void GaveUp();

  // Called from libav's log on the thread that reads, with libav's offset.
  void Complain(int64_t position, std::string text);

 private:
  void Report(const std::string& what);
  void ReportNotes(const std::vector<std::string>& lines);
  // The marks held back that lie before `before` go on as damage notes.
  void ReleaseMarks(int64_t before = INT64_MAX);
  // The note for a transport stream whose reading came to the file's end
  // cut short, inside a packet or inside a stream's last frame; empty when
  // it ended cleanly.
  std::string CutShortNote();
  bool MediaFollows(int64_t offset);
  // Where the demuxer reads, in the file's offsets.
  int64_t ReadPosition() const;

  AVFormatContext& format_;
  const FileChannel& channel_;
  Reporter& reporter_;
  std::string name_;
  int64_t size_;
  SourceLayout layout_;
  struct Damage {
    int64_t position;
    std::string text;
  };
  std::optional<Damage> pending_;
  // A transport stream's packet marked corrupt is held back, by stream,
  // until the stream's next packet shows it was no last frame cut short.
  struct Mark {
    int64_t position;
    int64_t length;
  };
  std::vector<std::optional<Mark>> marks_;
  size_t marksHeld_ = 0;
  DamageNotes notes_;
  TransportJoins joins_;
  int reports_ = 0;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_READ_DAMAGE_H_
