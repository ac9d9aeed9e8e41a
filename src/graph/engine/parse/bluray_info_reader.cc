#include "graph/engine/parse/bluray_info_reader.h"

#include <cstddef>

#include "graph/engine/parse/byte_cursor.h"

namespace quorvex::engine {
namespace {

bool IsAudio(uint32_t codingType) {
  switch (codingType) {
    case 0x03:
    case 0x04:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0xa1:
    case 0xa2:
      return true;
    default:
      return false;
  }
}

// Where a stream's coding information keeps its language, by coding type;
// none for video.
std::optional<size_t> LanguageOffset(uint32_t codingType) {
  if (IsAudio(codingType)) return 2;                       // after the format and rate
  if (codingType == 0x90 || codingType == 0x91) return 1;  // graphics subtitles, menus
  if (codingType == 0x92) return 2;                        // text subtitles: after the character code
  return std::nullopt;
}

}  // namespace

std::optional<ClipInformation> ReadClipInformation(std::span<const uint8_t> file) {
  if (!BytesStartWith(file, "HDMV")) return std::nullopt;
  ByteCursor header(file, 8);
  const uint32_t sequenceStart = header.U32();
  const uint32_t programStart = header.U32();
  if (header.failed()) return std::nullopt;

  ClipInformation clip;
  ByteCursor sequence(file, sequenceStart);
  sequence.Skip(4 + 1);     // length, reserved
  if (sequence.U8() > 0) {  // ATC sequences
    sequence.Skip(4);       // first source packet
    const uint32_t stcSequences = sequence.U8();
    sequence.Skip(1);
    if (stcSequences > 0) {
      sequence.Skip(2 + 4);  // PCR PID, first source packet
      const uint32_t start = sequence.U32();
      if (!sequence.failed()) clip.presentationStart = start;
    }
  }
  if (sequence.failed()) return std::nullopt;

  ByteCursor program(file, programStart);
  program.Skip(4 + 1);
  const uint32_t programs = program.U8();
  for (uint32_t p = 0; p < programs && !program.failed(); ++p) {
    program.Skip(4 + 2);  // first source packet, PMT PID
    const uint32_t streams = program.U8();
    program.Skip(1);  // groups
    for (uint32_t s = 0; s < streams && !program.failed(); ++s) {
      const int pid = static_cast<int>(program.U16());
      const size_t length = program.U8();
      const size_t codingStart = program.position();
      const uint32_t codingType = program.U8();
      const std::optional<size_t> language = LanguageOffset(codingType);
      if (language && *language + 3 <= length) {
        program.Seek(codingStart + *language);
        const std::string code = program.Text(3);
        if (!program.failed()) clip.languages.emplace(pid, code);
      }
      program.Seek(codingStart + length);
    }
  }
  if (program.failed()) return std::nullopt;
  return clip;
}

std::optional<Playlist> ReadPlaylist(std::span<const uint8_t> file) {
  if (!BytesStartWith(file, "MPLS")) return std::nullopt;
  ByteCursor header(file, 8);
  const uint32_t listStart = header.U32();
  const uint32_t markStart = header.U32();
  if (header.failed()) return std::nullopt;

  Playlist playlist;
  ByteCursor list(file, listStart);
  list.Skip(4 + 2);  // length, reserved
  const uint32_t items = list.U16();
  list.Skip(2);  // sub-paths
  for (uint32_t i = 0; i < items && !list.failed(); ++i) {
    const size_t length = list.U16();
    const size_t itemStart = list.position();
    if (length < 20) return std::nullopt;  // too short for the fields below
    PlayItem item;
    item.clip = list.Text(5);
    list.Skip(4 + 2 + 1);  // codec, flags, STC sequence
    item.inTime = list.U32();
    item.outTime = list.U32();
    playlist.items.push_back(item);
    list.Seek(itemStart + length);
  }
  if (list.failed()) return std::nullopt;

  ByteCursor marks(file, markStart);
  marks.Skip(4);
  const uint32_t count = marks.U16();
  for (uint32_t i = 0; i < count && !marks.failed(); ++i) {
    PlaylistMark mark;
    marks.Skip(1);
    mark.entry = marks.U8() == 1;
    mark.playItem = static_cast<uint16_t>(marks.U16());
    mark.time = marks.U32();
    marks.Skip(2 + 4);  // elementary stream PID, duration
    if (!marks.failed()) playlist.marks.push_back(mark);
  }
  if (marks.failed()) return std::nullopt;
  return playlist;
}

}  // namespace quorvex::engine
