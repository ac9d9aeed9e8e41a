#include "graph/engine/parse/bluray_info_reader.h"

#include <algorithm>
#include <cstddef>

#include "graph/engine/parse/byte_cursor.h"

namespace quorvex::engine {
namespace {

// Both files begin with a signature, a version of four digits and the start
// addresses of their sections; the first section (application or clip
// information) follows the header at this offset.
constexpr size_t kFirstSection = 40;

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

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HasVersion(std::span<const uint8_t> file) {
  return file.size() >= 8 && IsDigits(std::string_view(reinterpret_cast<const char*>(file.data()) + 4, 4));
}

// The sections a file's header points to, each a 32-bit length and that
// many bytes. They must lie in the header's order, each within the file
// and ending before the next begins: a byte inserted or lost near the start
// shifts every section while the header's addresses stay, and what is then
// read at an address is no section's length. `starts` lists the header's
// addresses; an address of 0 is a section the file does not have. The
// sections read here must then be filled exactly by what they hold. Answers
// each section's contents, empty for an absent one, or nothing when they do
// not fit.
std::optional<std::vector<std::span<const uint8_t>>> Sections(std::span<const uint8_t> file,
                                                              const std::vector<uint32_t>& starts) {
  std::vector<std::span<const uint8_t>> sections(starts.size());
  // The first section, at its fixed place, ends before the others begin.
  size_t earliest = kFirstSection;
  {
    ByteCursor first(file, kFirstSection);
    const uint64_t end = uint64_t{kFirstSection} + 4 + first.U32();
    if (first.failed() || end > file.size()) return std::nullopt;
    earliest = static_cast<size_t>(end);
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t start = starts[i];
    if (start == 0) continue;
    if (start < earliest) return std::nullopt;
    ByteCursor header(file, start);
    const uint32_t length = header.U32();
    const uint64_t end = uint64_t{start} + 4 + length;
    if (header.failed() || end > file.size()) return std::nullopt;
    sections[i] = file.subspan(start + 4, length);
    earliest = static_cast<size_t>(end);
  }
  return sections;
}

// Reads the first presentation time from the sequence information, which
// its ATC and STC sequences must fill exactly.
bool ReadSequences(std::span<const uint8_t> section, ClipInformation& clip) {
  ByteCursor sequence(section, 0);
  sequence.Skip(1);  // reserved
  const uint32_t atcSequences = sequence.U8();
  for (uint32_t a = 0; a < atcSequences && !sequence.failed(); ++a) {
    sequence.Skip(4);  // first source packet
    const uint32_t stcSequences = sequence.U8();
    sequence.Skip(1);  // the first STC sequence's number
    for (uint32_t s = 0; s < stcSequences && !sequence.failed(); ++s) {
      sequence.Skip(2 + 4);  // PCR PID, first source packet
      const uint32_t start = sequence.U32();
      const uint32_t end = sequence.U32();
      if (sequence.failed()) break;
      if (end < start) return false;
      if (!clip.presentationStart) clip.presentationStart = start;
    }
  }
  return !sequence.failed() && sequence.position() == section.size();
}

// Reads the languages of the streams in the programme information, which
// its programmes and streams must fill exactly.
bool ReadPrograms(std::span<const uint8_t> section, ClipInformation& clip) {
  ByteCursor program(section, 0);
  program.Skip(1);  // reserved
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
  return !program.failed() && program.position() == section.size();
}

// Reads the languages a play item's stream table gives the clip's own
// streams (video, audio, presentation and interactive graphics; the
// secondary streams after them are not read). Each stream is an entry and
// its coding attributes, both within the table.
bool ReadStreamTable(std::span<const uint8_t> table, PlayItem& item) {
  if (table.empty()) return true;  // an item without streams of its own
  ByteCursor cursor(table, 0);
  cursor.Skip(2);  // reserved
  uint32_t streams = 0;
  for (int group = 0; group < 4; ++group) streams += cursor.U8();
  cursor.Skip(3 + 5);  // secondary stream counts, reserved
  for (uint32_t i = 0; i < streams && !cursor.failed(); ++i) {
    const size_t entryLength = cursor.U8();
    const size_t entryStart = cursor.position();
    const uint32_t type = cursor.U8();
    const int pid = static_cast<int>(cursor.U16());
    cursor.Seek(entryStart + entryLength);
    const size_t attributesLength = cursor.U8();
    const size_t attributesStart = cursor.position();
    const uint32_t codingType = cursor.U8();
    const std::optional<size_t> language = LanguageOffset(codingType);
    // Type 1: a stream of the item's own clip, named by its PID.
    if (type == 1 && language && *language + 3 <= attributesLength) {
      cursor.Seek(attributesStart + *language);
      const std::string code = cursor.Text(3);
      if (!cursor.failed()) item.languages.emplace(pid, code);
    }
    cursor.Seek(attributesStart + attributesLength);
  }
  return !cursor.failed();
}

}  // namespace

std::optional<ClipInformation> ReadClipInformation(std::span<const uint8_t> file) {
  if (!BytesStartWith(file, "HDMV") || !HasVersion(file)) return std::nullopt;
  ByteCursor header(file, 8);
  std::vector<uint32_t> starts(5);  // sequence, programme, CPI, clip marks, extension data
  for (uint32_t& start : starts) start = header.U32();
  if (header.failed() || starts[0] == 0 || starts[1] == 0) return std::nullopt;
  const std::optional<std::vector<std::span<const uint8_t>>> sections = Sections(file, starts);
  if (!sections) return std::nullopt;

  ClipInformation clip;
  if (!ReadSequences((*sections)[0], clip) || !ReadPrograms((*sections)[1], clip)) return std::nullopt;
  return clip;
}

std::optional<Playlist> ReadPlaylist(std::span<const uint8_t> file) {
  if (!BytesStartWith(file, "MPLS") || !HasVersion(file)) return std::nullopt;
  ByteCursor header(file, 8);
  std::vector<uint32_t> starts(3);  // play list, marks, extension data
  for (uint32_t& start : starts) start = header.U32();
  if (header.failed() || starts[0] == 0 || starts[1] == 0) return std::nullopt;
  const std::optional<std::vector<std::span<const uint8_t>>> sections = Sections(file, starts);
  if (!sections) return std::nullopt;

  Playlist playlist;
  ByteCursor list((*sections)[0], 0);
  list.Skip(2);  // reserved
  const uint32_t items = list.U16();
  const uint32_t subPaths = list.U16();
  for (uint32_t i = 0; i < items && !list.failed(); ++i) {
    const size_t length = list.U16();
    const size_t itemStart = list.position();
    if (length < 20) return std::nullopt;  // too short for the fields below
    PlayItem item;
    item.clip = list.Text(5);
    list.Skip(4);  // codec
    const bool multiAngle = (list.U16() & 0x10) != 0;
    list.Skip(1);  // STC sequence
    item.inTime = list.U32();
    item.outTime = list.U32();
    // A player finds the clip by its five digits, and plays forwards.
    if (!list.failed() && (!IsDigits(item.clip) || item.outTime < item.inTime)) return std::nullopt;
    list.Skip(8 + 1 + 1 + 2);  // user operations, random access, still mode and time
    if (multiAngle) {
      // The further angles' clips follow the item's own fields; they must
      // lie within the item.
      item.angles = list.U8();
      list.Skip(1);  // angle flags
      if (item.angles == 0) return std::nullopt;
      for (uint32_t angle = 1; angle < item.angles && !list.failed(); ++angle) {
        if (!IsDigits(list.Text(5))) return std::nullopt;
        list.Skip(4 + 1);  // codec, STC sequence
      }
      if (!list.failed() && list.position() > itemStart + length) return std::nullopt;
    }
    // The stream table, which must lie within the item.
    const size_t tableLength = list.U16();
    const size_t tableStart = list.position();
    if (list.failed() || tableStart + tableLength > itemStart + length ||
        tableStart + tableLength > (*sections)[0].size()) {
      return std::nullopt;
    }
    if (!ReadStreamTable((*sections)[0].subspan(tableStart, tableLength), item)) return std::nullopt;
    playlist.items.push_back(item);
    list.Seek(itemStart + length);
  }
  // The sub-paths (pictures in picture, browsable slide shows) are not
  // read, but must lie within the list too.
  for (uint32_t i = 0; i < subPaths && !list.failed(); ++i) {
    const uint32_t length = list.U32();
    list.Skip(length);
  }
  if (list.failed() || list.position() != (*sections)[0].size()) return std::nullopt;

  ByteCursor marks((*sections)[1], 0);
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
  if (marks.failed() || marks.position() != (*sections)[1].size()) return std::nullopt;
  return playlist;
}

}  // namespace quorvex::engine
