/*
 * Builds a small DVD title set information file, and rewrites an authored title set so that two
 * adjacent cells become an interleaved angle block. TitleSet lays out three 2048-byte sectors: a
 * header with two audio streams, a table of parts, and one programme chain of three cells.
 * InterleaveAngleBlock reads VTS_01_0.IFO and VTS_01_1.VOB, alternates the two cells' VOB units,
 * and points each navigation pack at its new sector and at the next unit of its angle. It then
 * updates the cells' sector ranges and flags and marks the title in VIDEO_TS.IFO as having two
 * angles.
 */
#include "dvd_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace quorvex::test_support {

// Writes most significant byte first; `at` plus the width must lie within the vector.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value >> 16);
  Put16(bytes, at + 2, value & 0xffff);
}

std::vector<uint8_t> TitleSet() {
  // Sector 0 holds the header, sector 1 the table of parts and sector 2 the programme chains,
  // matching the sector numbers written at 0x1C, 0xC8 and 0xCC.
  std::vector<uint8_t> file(3 * 2048, 0);
  std::memcpy(file.data(), "DVDVIDEO-VTS", 12);
  Put32(file, 0x1C, 2);  // its last sector
  Put32(file, 0xC8, 1);  // the table of parts
  Put32(file, 0xCC, 2);  // the programme chains
  // Two audio streams, with 8-byte attribute entries at 0x204 and 0x20C.
  Put16(file, 0x202, 2);
  file[0x204] = 0x04;  // AC-3, a language code
  file[0x206] = 'e';
  file[0x207] = 'n';
  file[0x20C] = (2 << 5) | 0x04;  // MPEG audio
  file[0x20E] = 'f';
  file[0x20F] = 'r';

  const size_t parts = 2048;
  Put16(file, parts, 1);
  // An 8-byte header, one 4-byte title offset and three 4-byte parts make 24 bytes, so the table's
  // last byte is at 23.
  Put32(file, parts + 4, 8 + 4 + 3 * 4 - 1);
  Put32(file, parts + 8, 12);
  // Part i of the title plays programme i + 1 of chain 1.
  for (uint32_t i = 0; i < 3; ++i) {
    Put16(file, parts + 12 + 4 * i, 1);
    Put16(file, parts + 14 + 4 * i, i + 1);
  }

  const size_t chains = 2 * 2048;
  Put16(file, chains, 1);
  // The table claims the whole sector; its one entry's offset, 16, sits at +12, and the chain
  // starts there.
  Put32(file, chains + 4, 2047);
  Put32(file, chains + 8 + 4, 16);
  const size_t chain = chains + 16;
  // Three programmes and three cells; InterleaveAngleBlock reads the cell count from byte 3.
  file[chain + 2] = 3;
  file[chain + 3] = 3;
  Put16(file, chain + 0x0C, 0x8000);
  Put16(file, chain + 0x0E, 0x8100);
  // Offsets from the chain's start to its programme map (0xEC) and cell playback table (0xF0); the
  // map makes programme i start at cell i.
  Put16(file, chain + 0xE6, 0xEC);
  Put16(file, chain + 0xE8, 0xF0);
  for (uint8_t i = 0; i < 3; ++i) file[chain + 0xEC + i] = static_cast<uint8_t>(i + 1);
  for (uint32_t i = 0; i < 3; ++i) {
    const size_t cell = chain + 0xF0 + 24 * i;
    file[cell] = i == 2 ? 0x50 : 0x00;                      // the last cell: first of an angle block
    file[cell + 6] = static_cast<uint8_t>(0x10 * (i + 1));  // 10, 20, 30 s
    file[cell + 7] = 0xC0 | 0x15;                           // 15 frames at 29.97
    // Cells take sectors 0-499, 500-999 and 1000-1499, each next to the one before, as
    // InterleaveAngleBlock requires of the pair it joins.
    Put32(file, cell + 8, 500 * i);
    Put32(file, cell + 20, 500 * i + 499);
  }
  return file;
}

namespace {

constexpr size_t kSector = 2048;

uint32_t Get16(const std::vector<uint8_t>& bytes, size_t at) { return (uint32_t{bytes[at]} << 8) | bytes[at + 1]; }
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) { return (Get16(bytes, at) << 16) | Get16(bytes, at + 2); }

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool IsNavigationPack(const std::vector<uint8_t>& vob, size_t sector) {
  const size_t at = sector * kSector;
  // A navigation pack lies wholly in the file, starts with the 0x1ba pack start code, and has
  // 0x1bf packets at 0x26 and 0x400 whose first data bytes are 0 and 1.
  return at + kSector <= vob.size() && Get32(vob, at) == 0x1ba && Get32(vob, at + 0x26) == 0x1bf &&
         vob[at + 0x2c] == 0 && Get32(vob, at + 0x400) == 0x1bf && vob[at + 0x406] == 1;
}

// The VOB units of sectors [first, last] as runs of sectors.
std::vector<std::pair<uint32_t, uint32_t>> VobUnits(const std::vector<uint8_t>& vob, uint32_t first, uint32_t last) {
  // Each navigation pack opens a unit ending the sector before the next pack, and the last unit
  // runs to `last`; sectors before the first pack belong to no unit. With packs at 500, 503 and
  // 510 and last 999, the units are 500-502, 503-509 and 510-999.
  std::vector<std::pair<uint32_t, uint32_t>> units;
  for (uint32_t sector = first; sector <= last; ++sector) {
    if (!IsNavigationPack(vob, sector)) continue;
    if (!units.empty()) units.back().second = sector - 1;
    units.emplace_back(sector, last);
  }
  return units;
}

}  // namespace

// `cell` is 1-based and names the first of the two cells, which is joined with the cell after it.
// Returns an empty string on success, else a message; failures before the rewrite leave the files
// untouched.
std::string InterleaveAngleBlock(const std::filesystem::path& folder, int cell) {
  std::vector<uint8_t> ifo = ReadBytes(folder / "VTS_01_0.IFO");
  std::vector<uint8_t> vob = ReadBytes(folder / "VTS_01_1.VOB");
  if (ifo.size() < 3 * kSector || vob.size() % kSector != 0) return "no title set authored";
  const size_t chains = Get32(ifo, 0xCC) * kSector;
  const size_t chain = chains + Get32(ifo, chains + 12);
  const size_t playback = chain + Get16(ifo, chain + 0xE8);
  // Cell playback entries are 24 bytes, so for cell 2 the entries sit 24 and 48 bytes into the
  // table.
  const size_t entries[2] = {playback + 24 * static_cast<size_t>(cell - 1), playback + 24 * static_cast<size_t>(cell)};
  // Byte 3 of the chain is its cell count, which must include the cell after `cell`.
  if (entries[1] + 24 > ifo.size() || ifo[chain + 3] < cell + 1) return "the chain has no such cells";
  const uint32_t first = Get32(ifo, entries[0] + 8);
  const uint32_t last = Get32(ifo, entries[1] + 20);
  // The first cell must end the sector before the second begins, so [first, last] has no gap.
  if (Get32(ifo, entries[0] + 20) + 1 != Get32(ifo, entries[1] + 8)) return "the cells are not next to each other";

  // The two angles' units in turns; when one angle has more, its last
  // units follow one another.
  const std::vector<std::pair<uint32_t, uint32_t>> units[2] = {VobUnits(vob, first, Get32(ifo, entries[0] + 20)),
                                                               VobUnits(vob, Get32(ifo, entries[1] + 8), last)};
  if (units[0].empty() || units[1].empty()) return "a cell without navigation packs";
  struct Turn {
    int angle;
    std::pair<uint32_t, uint32_t> from;
    uint32_t at = 0;
  };
  std::vector<Turn> turns;
  // Turns alternate the angles unit by unit; with three units A and two units B the order is A1 B1
  // A2 B2 A3.
  for (size_t i = 0; i < std::max(units[0].size(), units[1].size()); ++i) {
    for (int angle = 0; angle < 2; ++angle) {
      if (i < units[angle].size()) turns.push_back({angle, units[angle][i]});
    }
  }
  // Starts as a copy, so sectors outside the block stay as they were; the turns are laid in from
  // `first` onward.
  std::vector<uint8_t> laidOut(vob.begin(), vob.end());
  uint32_t at = first;
  for (Turn& turn : turns) {
    turn.at = at;
    const uint32_t length = turn.from.second - turn.from.first + 1;
    std::copy(vob.begin() + static_cast<std::ptrdiff_t>(turn.from.first * kSector),
              vob.begin() + static_cast<std::ptrdiff_t>((turn.from.second + 1) * kSector),
              laidOut.begin() + static_cast<std::ptrdiff_t>(at * kSector));
    at += length;
  }
  for (size_t i = 0; i < turns.size(); ++i) {
    const Turn& turn = turns[i];
    // Finds the next turn of the same angle, whose distance tells where that angle continues.
    size_t next = i + 1;
    while (next < turns.size() && turns[next].angle != turn.angle) ++next;
    const size_t pack = turn.at * kSector;
    Put32(laidOut, pack + 0x2d, turn.at);   // the pack's own sector, as the control packet says it
    Put32(laidOut, pack + 0x40b, turn.at);  // and the search information
    Put16(laidOut, pack + 0x427, 0x6000);   // an interleaved unit begins here
    Put32(laidOut, pack + 0x429, turn.from.second - turn.from.first);
    // Distance to the same angle's next unit, or 0x7fffffff for its last: with A1 at 500 (3
    // sectors), B1 at 503 (7 sectors) and A2 at 510, A1 gets 10.
    Put32(laidOut, pack + 0x42d, next < turns.size() ? turns[next].at - turn.at : 0x7fffffff);
  }
  for (int angle = 0; angle < 2; ++angle) {
    const size_t entry = entries[angle];
    const Turn* firstTurn = nullptr;
    const Turn* lastTurn = nullptr;
    for (const Turn& turn : turns) {
      if (turn.angle != angle) continue;
      if (firstTurn == nullptr) firstTurn = &turn;
      lastTurn = &turn;
    }
    // First or last cell of an angle block, interleaved; the seamless
    // flags stay.
    ifo[entry] = static_cast<uint8_t>((angle == 0 ? 0x40 : 0xC0) | 0x10 | 0x04 | (ifo[entry] & 0x0b));
    // Both unit lists were checked to be non-empty, so each angle has a first and a last turn; the
    // cell spans from its first unit's new sector to its last unit's end.
    Put32(ifo, entry + 8, firstTurn->at);
    Put32(ifo, entry + 12, firstTurn->at + (firstTurn->from.second - firstTurn->from.first));
    Put32(ifo, entry + 16, lastTurn->at);
    Put32(ifo, entry + 20, lastTurn->at + (lastTurn->from.second - lastTurn->from.first));
  }
  WriteBytes(folder / "VTS_01_1.VOB", laidOut);
  WriteBytes(folder / "VTS_01_0.IFO", ifo);
  // The backup file gets the same bytes as the IFO.
  WriteBytes(folder / "VTS_01_0.BUP", ifo);

  // The disc's title table: the title has two angles.
  std::vector<uint8_t> manager = ReadBytes(folder / "VIDEO_TS.IFO");
  // The title table's sector is at 0xC4; its first title entry starts 8 bytes in, and byte 1 of
  // that entry takes the angle count.
  const size_t titles = size_t{Get32(manager, 0xC4)} * kSector;
  // This check comes after the title set files are written, so on failure they are already
  // rewritten.
  if (titles + 8 + 12 > manager.size()) return "no title table";
  manager[titles + 8 + 1] = 2;
  WriteBytes(folder / "VIDEO_TS.IFO", manager);
  WriteBytes(folder / "VIDEO_TS.BUP", manager);
  return "";
}

}  // namespace quorvex::test_support
