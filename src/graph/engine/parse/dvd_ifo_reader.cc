#include "graph/engine/parse/dvd_ifo_reader.h"

#include "graph/engine/parse/byte_cursor.h"

namespace quorvex::engine {
namespace {

// Where the title set's information table keeps what is read here.
constexpr size_t kPartTableSector = 0xC8;
constexpr size_t kChainTableSector = 0xCC;
constexpr size_t kAudioCount = 0x202;
constexpr size_t kAudioAttributes = 0x204;
constexpr size_t kMaxAudioStreams = 8;
// Within a programme chain.
constexpr size_t kChainCounts = 0x02;
constexpr size_t kChainAudioControl = 0x0C;
constexpr size_t kChainOffsets = 0xE6;
constexpr size_t kCellPlaybackBytes = 24;
// A title has at most 999 parts.
constexpr uint32_t kMaxParts = 999;

// The byte offset of a table the file gives by its sector; nothing when it
// lies beyond the file.
std::optional<size_t> TableAt(std::span<const uint8_t> file, uint32_t sector) {
  const uint64_t offset = uint64_t{sector} * kDvdSectorBytes;
  if (sector == 0 || offset >= file.size()) return std::nullopt;
  return static_cast<size_t>(offset);
}

DvdPlayingTime ReadPlayingTime(ByteCursor& cursor) {
  DvdPlayingTime time;
  time.hour = static_cast<uint8_t>(cursor.U8());
  time.minute = static_cast<uint8_t>(cursor.U8());
  time.second = static_cast<uint8_t>(cursor.U8());
  time.frame = static_cast<uint8_t>(cursor.U8());
  return time;
}

// The parts of the first title, from the table of parts at `table`.
std::optional<std::vector<DvdPartOfTitle>> ReadFirstTitleParts(std::span<const uint8_t> file, size_t table) {
  ByteCursor header(file, table);
  const uint32_t titles = header.U16();
  header.Skip(2);
  const uint64_t end = uint64_t{header.U32()} + 1;  // the table's last byte, and one on
  if (header.failed()) return std::nullopt;
  if (titles == 0) return std::vector<DvdPartOfTitle>{};
  const uint32_t first = header.U32();
  const uint64_t firstEnd = titles > 1 ? header.U32() : end;
  if (header.failed() || first < 8 + 4 * uint64_t{titles} || firstEnd < first || firstEnd > end) return std::nullopt;
  const uint64_t count = (firstEnd - first) / 4;
  if (count > kMaxParts) return std::nullopt;
  ByteCursor entries(file, table + first);
  std::vector<DvdPartOfTitle> parts;
  for (uint64_t i = 0; i < count; ++i) {
    DvdPartOfTitle part;
    part.programChain = static_cast<uint16_t>(entries.U16());
    part.program = static_cast<uint16_t>(entries.U16());
    parts.push_back(part);
  }
  if (entries.failed()) return std::nullopt;
  return parts;
}

std::optional<DvdProgramChain> ReadProgramChain(std::span<const uint8_t> file, size_t start) {
  DvdProgramChain chain;
  ByteCursor counts(file, start + kChainCounts);
  const uint32_t programs = counts.U8();
  const uint32_t cells = counts.U8();
  ByteCursor audio(file, start + kChainAudioControl);
  for (uint16_t& control : chain.audioControl) control = static_cast<uint16_t>(audio.U16());
  ByteCursor offsets(file, start + kChainOffsets);
  const uint32_t programMap = offsets.U16();
  const uint32_t cellPlayback = offsets.U16();
  if (counts.failed() || audio.failed() || offsets.failed()) return std::nullopt;
  // A chain with programmes has a map of them, and one with cells a table.
  if ((programs > 0 && programMap == 0) || (cells > 0 && cellPlayback == 0)) return std::nullopt;

  ByteCursor map(file, start + programMap);
  for (uint32_t i = 0; i < programs; ++i) chain.programEntryCells.push_back(static_cast<uint8_t>(map.U8()));
  for (uint32_t i = 0; i < cells; ++i) {
    ByteCursor cell(file, start + cellPlayback + i * kCellPlaybackBytes);
    DvdCellPlayback playback;
    const uint32_t flags = cell.U8();
    playback.blockMode = static_cast<uint8_t>(flags >> 6);
    playback.blockType = static_cast<uint8_t>((flags >> 4) & 0x03);
    cell.Skip(3);
    playback.playingTime = ReadPlayingTime(cell);
    playback.firstSector = cell.U32();
    cell.Skip(8);  // the first interleaved unit's end, the last VOB unit's start
    playback.lastSector = cell.U32();
    if (cell.failed()) return std::nullopt;
    chain.cells.push_back(playback);
  }
  if (programs > 0 && map.failed()) return std::nullopt;
  return chain;
}

// The programme chain numbered `number` (from 1) of the chain table at
// `table`: false when the table is damaged, nothing in `*chain` when it has
// no chain of that number.
bool ReadChainNumbered(std::span<const uint8_t> file, size_t table, uint32_t number,
                       std::optional<DvdProgramChain>* chain) {
  ByteCursor header(file, table);
  const uint32_t chains = header.U16();
  if (header.failed()) return false;
  if (number == 0 || number > chains) return true;
  ByteCursor pointer(file, table + 8 + (number - 1) * 8 + 4);  // after its entry and its parental mask
  const uint32_t start = pointer.U32();
  if (pointer.failed() || start < 8 + 8 * uint64_t{chains}) return false;
  *chain = ReadProgramChain(file, table + start);
  return chain->has_value();
}

}  // namespace

std::optional<DvdTitleSetInformation> ReadDvdTitleSetInformation(std::span<const uint8_t> file) {
  if (!BytesStartWith(file, "DVDVIDEO-VTS")) return std::nullopt;
  ByteCursor tables(file, kPartTableSector);
  const uint32_t partSector = tables.U32();
  ByteCursor chainTable(file, kChainTableSector);
  const uint32_t chainSector = chainTable.U32();
  ByteCursor audioCount(file, kAudioCount);
  const uint32_t audioStreams = audioCount.U16();
  if (tables.failed() || chainTable.failed() || audioCount.failed() || audioStreams > kMaxAudioStreams) {
    return std::nullopt;
  }

  DvdTitleSetInformation information;
  ByteCursor audio(file, kAudioAttributes);
  for (uint32_t i = 0; i < audioStreams; ++i) {
    const uint32_t coding = audio.U8();
    audio.Skip(1);
    DvdAudioAttributes attributes;
    attributes.format = static_cast<uint8_t>(coding >> 5);
    attributes.languageType = static_cast<uint8_t>((coding >> 2) & 0x03);
    attributes.language = {static_cast<char>(audio.U8()), static_cast<char>(audio.U8())};
    audio.Skip(4);
    information.audio.push_back(attributes);
  }
  if (audio.failed()) return std::nullopt;

  // A title set may have no titles at all (a menu-only one): that is no damage.
  const std::optional<size_t> partTable = TableAt(file, partSector);
  if (!partTable) return partSector == 0 ? std::optional(information) : std::nullopt;
  std::optional<std::vector<DvdPartOfTitle>> parts = ReadFirstTitleParts(file, *partTable);
  if (!parts) return std::nullopt;
  information.firstTitleParts = std::move(*parts);
  if (information.firstTitleParts.empty()) return information;

  const std::optional<size_t> chains = TableAt(file, chainSector);
  if (!chains) return std::nullopt;
  if (!ReadChainNumbered(file, *chains, information.firstTitleParts.front().programChain,
                         &information.firstTitleChain)) {
    return std::nullopt;
  }
  return information;
}

std::optional<uint32_t> ReadVobUnitStart(std::span<const uint8_t> sector) {
  // A pack header, then the presentation control packet: private stream 2,
  // sub-stream 0, whose general information holds the unit's start time.
  static constexpr uint8_t kPack[] = {0, 0, 1, 0xba};
  static constexpr uint8_t kControl[] = {0, 0, 1, 0xbf};
  constexpr size_t kControlAt = 0x26;
  constexpr size_t kStartTimeAt = 0x2d + 12;
  if (sector.size() < kStartTimeAt + 4) return std::nullopt;
  for (size_t i = 0; i < 4; ++i) {
    if (sector[i] != kPack[i] || sector[kControlAt + i] != kControl[i]) return std::nullopt;
  }
  if (sector[0x2c] != 0) return std::nullopt;
  ByteCursor start(sector, kStartTimeAt);
  return start.U32();
}

}  // namespace quorvex::engine
