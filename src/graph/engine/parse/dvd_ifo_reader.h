#ifndef QUORVEX_GRAPH_ENGINE_PARSE_DVD_IFO_READER_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_DVD_IFO_READER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvex::engine {

// A DVD counts its files and tables in sectors of this many bytes.
inline constexpr int64_t kDvdSectorBytes = 2048;

// A reader of a DVD title set's information file (VTS_xx_0.IFO, or its
// backup .BUP) for the little a remux takes from it: the audio streams'
// languages, and the cells and chapters of one of the title set's titles;
// and of the video manager's (VIDEO_TS.IFO) list of titles.
// libdvdread parses these files too, but crashes on some damaged ones and
// opens the disc's files itself; here every offset and count is checked
// against the file, and a file that fails a check gives nothing.

// A playing time as the disc writes it: BCD hours, minutes, seconds, and a
// frame byte whose two high bits give the frame rate.
struct DvdPlayingTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t frame = 0;
};

struct DvdAudioAttributes {
  // 0 AC-3, 2 and 3 MPEG audio, 4 LPCM, 6 DTS.
  uint8_t format = 0;
  // 1 when `language` holds a language code.
  uint8_t languageType = 0;
  std::array<char, 2> language{};
};

struct DvdCellPlayback {
  uint8_t blockMode = 0;  // 1 the first cell of a block
  uint8_t blockType = 0;  // 1 an angle block
  // The angles of its block lie on the disc in turns, interleaved units
  // of each; a cell's sectors then hold the other angles' units too.
  bool interleaved = false;
  DvdPlayingTime playingTime;
  uint32_t firstSector = 0;
  uint32_t lastSector = 0;
};

// A programme chain: what plays, in cells, and where its programmes start.
struct DvdProgramChain {
  // For each of the title set's audio streams, the control word that maps
  // it to a stream in the VOBs: bit 15 set when it is there, bits 8-10 its
  // number.
  std::array<uint16_t, 8> audioControl{};
  // The first cell (numbered from 1) of each programme.
  std::vector<uint8_t> programEntryCells;
  std::vector<DvdCellPlayback> cells;
};

// A part of a title, which a player offers as a chapter.
struct DvdPartOfTitle {
  uint16_t programChain = 0;  // numbered from 1
  uint16_t program = 0;       // numbered from 1
};

struct DvdTitleSetInformation {
  std::vector<DvdAudioAttributes> audio;  // at most 8
  // The parts of the title read; empty when it has none.
  std::vector<DvdPartOfTitle> titleParts;
  // The programme chain the first part plays, when the file has it.
  std::optional<DvdProgramChain> titleChain;
};

// The title set's information with the parts and chain of its title
// `title` (numbered from 1 within the set).
std::optional<DvdTitleSetInformation> ReadDvdTitleSetInformation(std::span<const uint8_t> file, uint32_t title = 1);

// One title of the disc, as the video manager (VIDEO_TS.IFO) lists it.
struct DvdTitleEntry {
  uint8_t angles = 1;
  uint16_t chapters = 0;
  uint8_t titleSet = 0;    // VTS_nn
  uint8_t titleInSet = 0;  // its number within the title set
};
struct DvdVideoManager {
  std::vector<DvdTitleEntry> titles;
  // The title the disc's first-play programme chain jumps to at once, when
  // it does (numbered from 1); a disc that starts with a menu has none.
  std::optional<uint16_t> firstPlayTitle;
};
std::optional<DvdVideoManager> ReadDvdVideoManager(std::span<const uint8_t> file);

// A playing time in 90 kHz ticks; nothing when it is no valid BCD time
// (a damaged or careless disc writes FF FF FF FF).
std::optional<int64_t> DvdPlayingTimeTicks(const DvdPlayingTime& time);

// What a VOB unit's navigation pack says of it.
struct DvdVobUnit {
  uint32_t start = 0;  // its first presentation time, 90 kHz, on the VOB's clock
  // How long its cell has played when the unit begins: the title's own
  // time, whatever the VOB's clock does.
  DvdPlayingTime cellElapsed;
  // When the unit begins an interleaved unit (one angle's turn in an angle
  // block): where that ends and where the same angle's next one begins, in
  // sectors from this navigation pack; `nextInterleavedUnit` is none at the
  // angle's last.
  bool beginsInterleavedUnit = false;
  uint32_t interleavedUnitEnd = 0;
  std::optional<uint32_t> nextInterleavedUnit;
};
// The VOB unit whose navigation pack is the kDvdSectorBytes-long `sector`;
// nothing when the sector is no navigation pack.
std::optional<DvdVobUnit> ReadVobUnit(std::span<const uint8_t> sector);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_DVD_IFO_READER_H_
