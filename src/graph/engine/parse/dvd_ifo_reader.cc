#include "graph/engine/parse/dvd_ifo_reader.h"

#include <algorithm>

#include "graph/engine/parse/byte_cursor.h"

namespace quorvex::engine {
namespace {

// Where the title set's information table keeps what is read here.
constexpr size_t kLastSector = 0x1C;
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

// A table's header gives the address of its last byte, from its start;
// the table must end within the file.
bool EndsWithinFile(std::span<const uint8_t> file, size_t table, uint64_t end) {
  return table + end <= file.size();
}

DvdPlayingTime ReadPlayingTime(ByteCursor& cursor) {
  DvdPlayingTime time;
  time.hour = static_cast<uint8_t>(cursor.U8());
  time.minute = static_cast<uint8_t>(cursor.U8());
  time.second = static_cast<uint8_t>(cursor.U8());
  time.frame = static_cast<uint8_t>(cursor.U8());
  return time;
}

// The parts of title `title` (from 1), from the table of parts at `table`;
// none when the table has no such title.
std::optional<std::vector<DvdPartOfTitle>> ReadTitleParts(std::span<const uint8_t> file, size_t table,
                                                          uint32_t title) {
  ByteCursor header(file, table);
  const uint32_t titles = header.U16();
  header.Skip(2);
  const uint64_t end = uint64_t{header.U32()} + 1;  // the table's last byte, and one on
  if (header.failed() || !EndsWithinFile(file, table, end)) return std::nullopt;
  if (title == 0 || title > titles) return std::vector<DvdPartOfTitle>{};
  ByteCursor offsets(file, table + 8 + 4 * size_t{title - 1});
  const uint32_t first = offsets.U32();
  const uint64_t firstEnd = title < titles ? offsets.U32() : end;
  if (offsets.failed() || first < 8 + 4 * uint64_t{titles} || firstEnd < first || firstEnd > end) return std::nullopt;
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

// The chain at `start`, which with its tables must lie before `end`.
std::optional<DvdProgramChain> ReadProgramChain(std::span<const uint8_t> file, size_t start, size_t end) {
  file = file.first(std::min(end, file.size()));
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
  // A chain with programmes has a map of them, and one with cells a table,
  // both after the chain's fixed part; each programme starts with a cell.
  constexpr uint32_t kFixedPart = 0xEC;
  if ((programs > 0 && (programMap < kFixedPart || programs > cells)) ||
      (cells > 0 && cellPlayback < kFixedPart)) {
    return std::nullopt;
  }

  ByteCursor map(file, start + programMap);
  for (uint32_t i = 0; i < programs; ++i) {
    const uint32_t cell = map.U8();
    // Programmes start at ascending cells of the chain.
    if (!map.failed() && (cell == 0 || cell > cells ||
                          (!chain.programEntryCells.empty() && cell <= chain.programEntryCells.back()))) {
      return std::nullopt;
    }
    chain.programEntryCells.push_back(static_cast<uint8_t>(cell));
  }
  for (uint32_t i = 0; i < cells; ++i) {
    ByteCursor cell(file, start + cellPlayback + i * kCellPlaybackBytes);
    DvdCellPlayback playback;
    const uint32_t flags = cell.U8();
    playback.blockMode = static_cast<uint8_t>(flags >> 6);
    playback.blockType = static_cast<uint8_t>((flags >> 4) & 0x03);
    playback.interleaved = (flags & 0x04) != 0;
    cell.Skip(3);
    playback.playingTime = ReadPlayingTime(cell);
    playback.firstSector = cell.U32();
    cell.Skip(8);  // the first interleaved unit's end, the last VOB unit's start
    playback.lastSector = cell.U32();
    if (cell.failed() || playback.lastSector < playback.firstSector) return std::nullopt;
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
  header.Skip(2);
  const uint64_t end = uint64_t{header.U32()} + 1;
  if (header.failed() || !EndsWithinFile(file, table, end)) return false;
  if (number == 0 || number > chains) return true;
  ByteCursor pointer(file, table + 8 + (number - 1) * 8 + 4);  // after its entry and its parental mask
  const uint32_t start = pointer.U32();
  if (pointer.failed() || start < 8 + 8 * uint64_t{chains} || start >= end) return false;
  *chain = ReadProgramChain(file, table + start, static_cast<size_t>(table + end));
  return chain->has_value();
}

}  // namespace

std::optional<DvdTitleSetInformation> ReadDvdTitleSetInformation(std::span<const uint8_t> file, uint32_t title) {
  if (!BytesStartWith(file, "DVDVIDEO-VTS")) return std::nullopt;
  // The file is whole sectors, at least as many as its header says it
  // has: a byte inserted or lost shifts every table while the addresses
  // stay.
  ByteCursor last(file, kLastSector);
  const uint64_t sectors = uint64_t{last.U32()} + 1;
  if (last.failed() || file.size() % kDvdSectorBytes != 0 || sectors * kDvdSectorBytes > file.size()) {
    return std::nullopt;
  }
  ByteCursor tables(file, kPartTableSector);
  const uint32_t partSector = tables.U32();
  ByteCursor chainTable(file, kChainTableSector);
  const uint32_t chainSector = chainTable.U32();
  ByteCursor audioCount(file, kAudioCount);
  const uint32_t audioStreams = audioCount.U16();
  if (tables.failed() || chainTable.failed() || audioCount.failed() || audioStreams > kMaxAudioStreams ||
      partSector >= sectors || chainSector >= sectors) {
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
  std::optional<std::vector<DvdPartOfTitle>> parts = ReadTitleParts(file, *partTable, title);
  if (!parts) return std::nullopt;
  information.titleParts = std::move(*parts);
  if (information.titleParts.empty()) return information;

  const std::optional<size_t> chains = TableAt(file, chainSector);
  if (!chains) return std::nullopt;
  if (!ReadChainNumbered(file, *chains, information.titleParts.front().programChain,
                         &information.titleChain)) {
    return std::nullopt;
  }
  return information;
}

std::optional<int64_t> DvdPlayingTimeTicks(const DvdPlayingTime& time) {
  const auto bcd = [](uint8_t value, int below) -> std::optional<int64_t> {
    const int high = value >> 4;
    const int low = value & 0x0f;
    if (high > 9 || low > 9 || high * 10 + low >= below) return std::nullopt;
    return high * 10 + low;
  };
  // The frame byte's two high bits: 1 for 25 frames a second, 3 for 29.97;
  // a time of whole seconds may leave them clear.
  const int rate = time.frame >> 6;
  const int framesPerSecond = rate == 1 ? 25 : 30;
  const std::optional<int64_t> hours = bcd(time.hour, 100);
  const std::optional<int64_t> minutes = bcd(time.minute, 60);
  const std::optional<int64_t> seconds = bcd(time.second, 60);
  const std::optional<int64_t> frames = bcd(time.frame & 0x3f, framesPerSecond);
  if (!hours || !minutes || !seconds || !frames || rate == 2 || (rate == 0 && *frames != 0)) return std::nullopt;
  const int64_t frameTicks = rate == 1 ? 3600 : 3003;
  return ((*hours * 60 + *minutes) * 60 + *seconds) * 90000 + *frames * frameTicks;
}

std::optional<DvdVobUnit> ReadVobUnit(std::span<const uint8_t> sector) {
  // A pack header, then the presentation control packet: private stream 2,
  // sub-stream 0, whose general information holds the unit's start time.
  static constexpr uint8_t kPack[] = {0, 0, 1, 0xba};
  static constexpr uint8_t kControl[] = {0, 0, 1, 0xbf};
  constexpr size_t kControlAt = 0x26;
  constexpr size_t kStartTimeAt = 0x2d + 12;
  constexpr size_t kCellElapsedAt = 0x2d + 24;
  if (sector.size() < kCellElapsedAt + 4) return std::nullopt;
  for (size_t i = 0; i < 4; ++i) {
    if (sector[i] != kPack[i] || sector[kControlAt + i] != kControl[i]) return std::nullopt;
  }
  if (sector[0x2c] != 0) return std::nullopt;
  DvdVobUnit unit;
  ByteCursor start(sector, kStartTimeAt);
  unit.start = start.U32();
  ByteCursor elapsed(sector, kCellElapsedAt);
  unit.cellElapsed = ReadPlayingTime(elapsed);

  // The search information packet follows: private stream 2, sub-stream 1,
  // whose seamless playback part tells an interleaved unit's bounds.
  constexpr size_t kSearchAt = 0x400;
  constexpr size_t kSeamlessAt = 0x407 + 32;
  constexpr uint32_t kInterleavedUnit = 0x4000;
  constexpr uint32_t kUnitStart = 0x2000;
  ByteCursor search(sector, kSearchAt);
  if (search.U32() != 0x000001bf) return unit;
  search.Skip(2);
  if (search.U8() != 1) return unit;
  ByteCursor seamless(sector, kSeamlessAt);
  const uint32_t category = seamless.U16();
  const uint32_t end = seamless.U32();
  const uint32_t next = seamless.U32();
  if (seamless.failed() || (category & kInterleavedUnit) == 0 || (category & kUnitStart) == 0) return unit;
  unit.beginsInterleavedUnit = true;
  unit.interleavedUnitEnd = end;
  // The angle's last unit points nowhere (all ones, or nothing).
  if (next != 0 && next < 0x7fffffff) unit.nextInterleavedUnit = next;
  return unit;
}

namespace {

constexpr size_t kFirstPlayChain = 0x84;
constexpr size_t kTitleTableSector = 0xC4;
constexpr size_t kTitleEntryBytes = 12;
constexpr size_t kChainCommands = 0xE4;
constexpr size_t kCommandBytes = 8;

// The title the first-play chain's commands jump to before anything else
// (set-up commands may come first); none when the first jump goes to a menu
// or is conditional.
std::optional<uint16_t> FirstPlayTitle(std::span<const uint8_t> file, size_t chain) {
  ByteCursor offset(file, chain + kChainCommands);
  const uint32_t commands = offset.U16();
  if (offset.failed() || commands == 0) return std::nullopt;
  ByteCursor table(file, chain + commands);
  const uint32_t pre = table.U16();
  if (table.failed()) return std::nullopt;
  for (uint32_t i = 0; i < pre; ++i) {
    ByteCursor command(file, chain + commands + 8 + size_t{i} * kCommandBytes);
    const uint32_t group = command.U8();
    const uint32_t kind = command.U8();
    command.Skip(3);
    const uint32_t title = command.U8() & 0x7f;
    if (command.failed()) return std::nullopt;
    if ((group & 0xf0) != 0x30) continue;  // not a jump: set-up
    // An unconditional JumpTT; any other jump leads elsewhere first.
    if (group == 0x30 && kind == 0x02 && title > 0) return static_cast<uint16_t>(title);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DvdVideoManager> ReadDvdVideoManager(std::span<const uint8_t> file) {
  if (!BytesStartWith(file, "DVDVIDEO-VMG")) return std::nullopt;
  ByteCursor last(file, kLastSector);
  const uint64_t sectors = uint64_t{last.U32()} + 1;
  ByteCursor firstPlay(file, kFirstPlayChain);
  const uint32_t firstPlayChain = firstPlay.U32();
  ByteCursor titleTable(file, kTitleTableSector);
  const uint32_t titleSector = titleTable.U32();
  if (last.failed() || firstPlay.failed() || titleTable.failed() || file.size() % kDvdSectorBytes != 0 ||
      sectors * kDvdSectorBytes > file.size() || titleSector >= sectors) {
    return std::nullopt;
  }
  const std::optional<size_t> table = TableAt(file, titleSector);
  if (!table) return std::nullopt;
  ByteCursor header(file, *table);
  const uint32_t titles = header.U16();
  header.Skip(2);
  const uint64_t end = uint64_t{header.U32()} + 1;
  if (header.failed() || !EndsWithinFile(file, *table, end) || 8 + titles * uint64_t{kTitleEntryBytes} > end) {
    return std::nullopt;
  }
  DvdVideoManager manager;
  ByteCursor entries(file, *table + 8);
  for (uint32_t i = 0; i < titles; ++i) {
    DvdTitleEntry entry;
    entries.Skip(1);  // playback type
    entry.angles = static_cast<uint8_t>(entries.U8());
    entry.chapters = static_cast<uint16_t>(entries.U16());
    entries.Skip(2);  // parental mask
    entry.titleSet = static_cast<uint8_t>(entries.U8());
    entry.titleInSet = static_cast<uint8_t>(entries.U8());
    entries.Skip(4);  // the title set's first sector
    manager.titles.push_back(entry);
  }
  if (entries.failed()) return std::nullopt;
  if (firstPlayChain != 0 && firstPlayChain < file.size()) {
    manager.firstPlayTitle = FirstPlayTitle(file, firstPlayChain);
    if (manager.firstPlayTitle && *manager.firstPlayTitle > titles) manager.firstPlayTitle.reset();
  }
  return manager;
}

}  // namespace quorvex::engine
