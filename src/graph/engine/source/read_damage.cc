#include "graph/engine/source/read_damage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "graph/engine/parse/transport_packets.h"

namespace quorvex::engine {
namespace {

// Past damage, a stretch this long with no mark of media in it is taken
// for the end of the media: a recorder's zero padding, a cut. Beyond it,
// and in formats without marks, the read stopped early.
constexpr int64_t kTailWithoutMedia = 64 << 10;
// How far past damage the search for media goes before it assumes there is
// some; a damaged film must not cost a read of the whole rest of the disc.
constexpr int64_t kResyncSearchLimit = 64 << 20;
// A badly damaged recording would otherwise fill the terminal.
constexpr int kMaxReports = 20;

constexpr std::string_view kClusterId{"\x1F\x43\xB6\x75", 4};
constexpr std::string_view kPackStart{"\x00\x00\x01\xBA", 4};
constexpr char kTsSync = 0x47;
constexpr int kTsPacketsInARun = 5;

// The demuxers being watched, by their context: libav's log is one for the
// whole process.
std::mutex& WatchMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::pair<const void*, ReadDamage*>>& Watched() {
  static std::vector<std::pair<const void*, ReadDamage*>> watched;
  return watched;
}

void LogHook(void* context, int level, const char* format, va_list arguments) {
  if (context == nullptr || level > AV_LOG_ERROR) return;
  ReadDamage* watcher = nullptr;
  {
    std::lock_guard lock(WatchMutex());
    for (const auto& [watchedContext, damage] : Watched()) {
      if (watchedContext == context) watcher = damage;
    }
  }
  if (watcher == nullptr) return;
  char text[256];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  AVIOContext* io = static_cast<AVFormatContext*>(context)->pb;
  watcher->Complain(io != nullptr ? avio_tell(io) : -1, std::move(line));
}

size_t FindTransportRun(std::string_view bytes) {
  for (size_t at = bytes.find(kTsSync); at != std::string_view::npos; at = bytes.find(kTsSync, at + 1)) {
    for (size_t stride : {size_t{188}, size_t{192}}) {
      if (at + stride * (kTsPacketsInARun - 1) >= bytes.size()) continue;
      bool run = true;
      for (size_t packet = 1; packet < kTsPacketsInARun && run; ++packet) run = bytes[at + stride * packet] == kTsSync;
      if (run) return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

SourceLayout LayoutOf(const AVInputFormat& format) {
  const std::string_view name = format.name;
  if (name == "matroska,webm") return SourceLayout::kMatroska;
  if (name == "mpegts") return SourceLayout::kTransportStream;
  if (name == "mpeg") return SourceLayout::kProgramStream;
  return SourceLayout::kOther;
}

size_t FindResyncPoint(std::string_view bytes, SourceLayout layout) {
  switch (layout) {
    case SourceLayout::kMatroska:
      return bytes.find(kClusterId);
    case SourceLayout::kProgramStream:
      return bytes.find(kPackStart);
    case SourceLayout::kTransportStream:
      return FindTransportRun(bytes);
    case SourceLayout::kOther:
      break;
  }
  return std::string_view::npos;
}

void DamageNotes::Note(int64_t position, int64_t length, std::string text) {
  if (position < 0 || position >= size_) return;
  waiting_.push_back(Damage{position, position + std::max<int64_t>(length, 0), std::move(text)});
}

std::vector<std::string> DamageNotes::Take(int64_t below) {
  std::stable_sort(waiting_.begin(), waiting_.end(),
                   [](const Damage& a, const Damage& b) { return a.position < b.position; });
  std::vector<std::string> lines;
  size_t taken = 0;
  for (; taken < waiting_.size() && waiting_[taken].position < below; ++taken) {
    const Damage& damage = waiting_[taken];
    // Within, behind or close after a stretch already told: the same one.
    if (toldEnd_ < 0 || damage.position > toldEnd_ + kSameStretch) {
      lines.push_back("damaged data at byte " + std::to_string(damage.position) + " " + damage.text);
    }
    toldEnd_ = std::max(toldEnd_, damage.end);
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
  return lines;
}

ReadDamage::ReadDamage(AVFormatContext& format, const FileChannel& channel, MediaFileSystem& files,
                       std::string sourceName, Reporter& reporter)
    : format_(format),
      channel_(channel),
      reporter_(reporter),
      name_(std::move(sourceName)),
      size_(channel.size()),
      layout_(LayoutOf(*format.iformat)),
      notes_(channel.size()),
      joins_(files, name_) {
  static std::once_flag hooked;
  // The engine keeps libav quiet; this hook prints nothing either, it only
  // passes the watched demuxers' errors on.
  std::call_once(hooked, [] { av_log_set_callback(&LogHook); });
  std::lock_guard lock(WatchMutex());
  Watched().emplace_back(&format_, this);
}

ReadDamage::~ReadDamage() {
  // A run ended early still tells what it met.
  ReleaseMarks();
  ReportNotes(notes_.Rest());
  std::lock_guard lock(WatchMutex());
  auto& watched = Watched();
  watched.erase(std::remove_if(watched.begin(), watched.end(), [&](const auto& entry) { return entry.second == this; }),
                watched.end());
}

int64_t ReadDamage::ReadPosition() const { return channel_.FileOffset(avio_tell(format_.pb)); }

void ReadDamage::Complain(int64_t position, std::string text) {
  // The first complaint marks where a damaged stretch starts; the demuxer
  // often complains again on its way through it.
  if (!pending_) pending_ = Damage{channel_.FileOffset(position), std::move(text)};
}

namespace {

std::string MarkText(size_t stream) { return "kept as it is (a packet of stream " + std::to_string(stream + 1) + ")"; }

}  // namespace

void ReadDamage::PacketRead(const AVPacket& packet) {
  const int64_t position = channel_.FileOffset(packet.pos);
  // Packets the demuxer had gathered before the damage still come first;
  // only one from beyond it shows the damage was skipped.
  if (pending_ && position > pending_->position) {
    notes_.Note(pending_->position, 0, "skipped (" + pending_->text + ")");
    pending_.reset();
  }
  const auto index = static_cast<size_t>(packet.stream_index);
  if (marksHeld_ > 0 && index < marks_.size() && marks_[index] && position > marks_[index]->position) {
    // The stream goes on past its marked PES packet, whose frames come
    // without a place of their own: the mark was damage.
    notes_.Note(marks_[index]->position, marks_[index]->length, MarkText(index));
    marks_[index].reset();
    --marksHeld_;
  }
  if ((packet.flags & AV_PKT_FLAG_CORRUPT) != 0) {
    const int64_t at = position >= 0 ? position : ReadPosition();
    // The demuxer marks the last PES packet before a break in its stream's
    // continuity, which a join of two recordings makes too. A transport
    // stream's streams are numbered by their PID.
    const AVStream& stream = *format_.streams[packet.stream_index];
    const bool join = layout_ == SourceLayout::kTransportStream && position >= 0 && stream.id >= 0 &&
                      stream.id <= 0x1FFF && joins_.JoinFollows(at, static_cast<uint16_t>(stream.id));
    // The packet's bytes lie among those of the other streams: twice its
    // size covers them in the usual interleaving.
    if (!join && layout_ == SourceLayout::kTransportStream) {
      if (index >= marks_.size()) marks_.resize(index + 1);
      marks_[index] = Mark{at, 2 * int64_t{packet.size}};
      ++marksHeld_;
    } else if (!join) {
      notes_.Note(at, 2 * int64_t{packet.size}, MarkText(index));
    }
  }
  const int64_t reading = ReadPosition();
  // A stream silent for that long was not cut short at the end: its mark
  // takes its place among the notes in time.
  if (marksHeld_ > 0) ReleaseMarks(reading - DamageNotes::kReportLag);
  ReportNotes(notes_.Due(reading));
}

void ReadDamage::ReleaseMarks(int64_t before) {
  for (size_t stream = 0; stream < marks_.size(); ++stream) {
    if (!marks_[stream] || marks_[stream]->position >= before) continue;
    notes_.Note(marks_[stream]->position, marks_[stream]->length, MarkText(stream));
    marks_[stream].reset();
    --marksHeld_;
  }
}

std::string ReadDamage::CutShortNote() {
  if (layout_ != SourceLayout::kTransportStream) return {};
  // The file's last bytes show whether it ends on a whole packet.
  constexpr int64_t kTail = 16 << 10;
  const int64_t tailStart = std::max(size_ - kTail, channel_.start());
  AVIOContext* io = format_.pb;
  std::vector<uint8_t> tail(static_cast<size_t>(size_ - tailStart));
  size_t got = 0;
  if (io != nullptr && avio_seek(io, tailStart - channel_.start(), SEEK_SET) >= 0) {
    while (got < tail.size()) {
      const int read = avio_read(io, tail.data() + got, static_cast<int>(tail.size() - got));
      if (read <= 0) break;
      got += static_cast<size_t>(read);
    }
  }
  tail.resize(got);
  const std::optional<size_t> cutPacket =
      got == static_cast<size_t>(size_ - tailStart) ? IncompleteTsPacketAtEnd(tail) : std::nullopt;
  if (cutPacket) {
    return "the recording ends inside a packet at byte " +
           std::to_string(tailStart + static_cast<int64_t>(*cutPacket)) + " (cut short); what it held is kept";
  }
  std::string streams;
  size_t count = 0;
  for (size_t stream = 0; stream < marks_.size(); ++stream) {
    if (!marks_[stream]) continue;
    streams += (count++ == 0 ? "" : ", ") + std::to_string(stream + 1);
  }
  if (count == 0) return {};
  return std::string("the recording ends inside ") + (count == 1 ? "a frame of stream " : "frames of streams ") +
         streams + " (cut short); what it held is kept";
}

void ReadDamage::ReadFailed(int error) {
  if (pending_) return;
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, reason, sizeof reason);
  pending_ = Damage{ReadPosition(), reason};
}

bool ReadDamage::EndIsClean() {
  const int64_t at = pending_ ? pending_->position : ReadPosition();
  const std::string reason = pending_ ? " (" + pending_->text + ")" : std::string();
  if (at < 0 || at >= size_) {
    // A recording cut short: the packets marked last in their streams are
    // its incomplete last frames, told in its one note.
    const std::string cut = CutShortNote();
    if (!cut.empty()) {
      marks_.clear();
      marksHeld_ = 0;
    }
    ReleaseMarks();
    ReportNotes(notes_.Rest());
    if (!cut.empty()) {
      Report(cut);
    } else if (pending_) {
      Report("ends in the middle of its data; the incomplete end is left out" + reason);
    }
    pending_.reset();
    return true;
  }
  ReleaseMarks();
  ReportNotes(notes_.Rest());
  if (!MediaFollows(at)) {
    if (pending_) Report("no readable media from byte " + std::to_string(at) + " to the end" + reason);
  } else {
    Report("reading stopped at byte " + std::to_string(at) + " of " + std::to_string(size_) + ": " +
           (pending_ ? pending_->text : std::string("no way past the data there")));
    pending_.reset();
    return false;
  }
  pending_.reset();
  return true;
}

void ReadDamage::GaveUp() {
  ReleaseMarks();
  ReportNotes(notes_.Rest());
  const int64_t at = pending_ ? pending_->position : ReadPosition();
  Report("reading stopped at byte " + std::to_string(at) + " of " + std::to_string(size_) + ": " +
         (pending_ ? pending_->text : std::string("unreadable data")));
  pending_.reset();
}

bool ReadDamage::MediaFollows(int64_t offset) {
  if (layout_ == SourceLayout::kOther) return pending_.has_value() && size_ - offset > kTailWithoutMedia;
  // Matroska's damage is usually one element claiming too much; what it
  // covers was still media, even when no later cluster is there to go on.
  if (layout_ == SourceLayout::kMatroska && pending_ && size_ - offset > kTailWithoutMedia) return true;
  AVIOContext* io = format_.pb;
  if (io == nullptr || avio_seek(io, std::max<int64_t>(offset - channel_.start(), 0), SEEK_SET) < 0) return false;
  constexpr size_t kChunk = 1 << 20;
  constexpr size_t kOverlap = 192 * kTsPacketsInARun;
  std::string window;
  std::vector<unsigned char> chunk(kChunk);
  for (int64_t searched = 0; searched < kResyncSearchLimit;) {
    const int got = avio_read(io, chunk.data(), static_cast<int>(chunk.size()));
    if (got <= 0) return false;
    window.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
    if (FindResyncPoint(window, layout_) != std::string_view::npos) return true;
    searched += got;
    if (window.size() > kOverlap) window.erase(0, window.size() - kOverlap);
  }
  return true;
}

void ReadDamage::ReportNotes(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Report(line);
}

void ReadDamage::Report(const std::string& what) {
  ++reports_;
  if (reports_ <= kMaxReports) reporter_.Report(name_ + ": " + what);
  if (reports_ == kMaxReports + 1) reporter_.Report(name_ + ": more damage follows, not reported one by one");
}

}  // namespace quorvex::engine
