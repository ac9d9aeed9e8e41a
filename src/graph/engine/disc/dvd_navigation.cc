#include "graph/engine/disc/dvd_navigation.h"

#include <cstdarg>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

namespace quorvex::engine {
namespace {

struct DvdCloser {
  void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
};
struct IfoCloser {
  void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
struct DvdFileCloser {
  void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
};

// libdvdread reports every file it misses; what matters to the user is
// told in our own lines.
void IgnoreLibdvdreadLog(void*, dvd_logger_level_t, const char*, va_list) {}

int Bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0f); }

// A DVD playing time in 90 kHz ticks; its frames count at 25 or 29.97 per
// second, as the two high bits of the frame byte say.
int64_t Ticks(const dvd_time_t& time) {
  const int64_t seconds = (int64_t{Bcd(time.hour)} * 60 + Bcd(time.minute)) * 60 + Bcd(time.second);
  const int64_t frameTicks = (time.frame_u >> 6) == 1 ? 3600 : 3003;
  return seconds * 90000 + Bcd(time.frame_u & 0x3f) * frameTicks;
}

// The stream id libav gives an audio stream of a programme stream: the
// sub-stream number of private stream 1, or the MPEG audio start code.
std::optional<int> AudioStreamId(unsigned format, int physical) {
  switch (format) {
    case 0:
      return 0x80 + physical;  // AC-3
    case 2:
    case 3:
      return 0x1c0 + physical;  // MPEG audio
    case 4:
      return 0xa0 + physical;  // LPCM
    case 6:
      return 0x88 + physical;  // DTS
    default:
      return std::nullopt;
  }
}

// The start of the VOB unit at `sector` of the title set's VOBs, from its
// navigation pack, in 90 kHz ticks.
std::optional<int64_t> VobUnitStart(dvd_file_t* vobs, uint32_t sector) {
  unsigned char block[DVD_VIDEO_LB_LEN];
  if (DVDReadBlocks(vobs, static_cast<int>(sector), 1, block) != 1) return std::nullopt;
  // A pack header, then the PCI packet: private stream 2, sub-stream 0.
  if (block[0] != 0 || block[1] != 0 || block[2] != 1 || block[3] != 0xba || block[0x26] != 0 || block[0x27] != 0 ||
      block[0x28] != 1 || block[0x29] != 0xbf || block[0x2c] != 0) {
    return std::nullopt;
  }
  pci_t pci{};
  navRead_PCI(&pci, &block[0x2d]);
  const uint32_t start = pci.pci_gi.vobu_s_ptm;
  return start;
}

// The size of a VOB file of the title set in sectors, through the media
// file system.
std::optional<uint32_t> VobSectors(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob, int part) {
  std::string name = vob.name;
  name[7] = static_cast<char>('0' + part);
  std::unique_ptr<MediaFile> file;
  const Status opened = files.OpenForReading((vob.folder / name).string(), &file);
  if (!opened.ok()) {
    reporter.Report((vob.folder / name).string() + ": " + opened.reason() + "; no chapters from the disc");
    return std::nullopt;
  }
  const int64_t size = file->Size();
  if (size < 0) return std::nullopt;
  return static_cast<uint32_t>(size / DVD_VIDEO_LB_LEN);
}

void ReadAudioLanguages(const ifo_handle_t& ifo, const pgc_t* pgc, DiscContext& context) {
  const vtsi_mat_t& title = *ifo.vtsi_mat;
  for (int i = 0; i < title.nr_of_vts_audio_streams && i < 8; ++i) {
    const audio_attr_t& audio = title.vts_audio_attr[i];
    if (audio.lang_type != 1) continue;
    const char code[2] = {static_cast<char>(audio.lang_code >> 8), static_cast<char>(audio.lang_code & 0xff)};
    const std::string language = LanguageOfTwoLetterCode(std::string_view(code, 2));
    if (language.empty()) continue;
    // The title's programme chain says which stream in the VOB plays
    // audio stream i.
    int physical = i;
    if (pgc != nullptr && (pgc->audio_control[i] & 0x8000) != 0) physical = (pgc->audio_control[i] >> 8) & 0x07;
    if (const std::optional<int> id = AudioStreamId(audio.audio_format, physical)) {
      context.languages.emplace(*id, language);
    }
  }
}

void ReadChapters(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob, dvd_reader_t* dvd,
                  const pgc_t& pgc, const ttu_t& title, DiscContext& context) {
  if (pgc.cell_playback == nullptr || pgc.program_map == nullptr || title.nr_of_ptts == 0) return;
  std::vector<DvdCell> cells;
  for (int i = 0; i < pgc.nr_of_cells; ++i) {
    const cell_playback_t& cell = pgc.cell_playback[i];
    // The further angles of an angle block play instead of its first.
    const bool furtherAngle = cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL;
    cells.push_back(DvdCell{cell.first_sector, cell.last_sector, furtherAngle ? 0 : Ticks(cell.playback_time)});
  }
  std::vector<size_t> chapterCells;
  for (int i = 0; i < title.nr_of_ptts; ++i) {
    const ptt_info_t& part = title.ptt[i];
    if (part.pgcn != title.ptt[0].pgcn || part.pgn == 0 || part.pgn > pgc.nr_of_programs) continue;
    const int cell = pgc.program_map[part.pgn - 1];
    if (cell >= 1) chapterCells.push_back(static_cast<size_t>(cell - 1));
  }
  // This VOB's sectors among the title set's: those of the parts before it.
  uint32_t first = 0;
  for (int part = 1; part < vob.part; ++part) {
    const std::optional<uint32_t> sectors = VobSectors(files, reporter, vob, part);
    if (!sectors) return;
    first += *sectors;
  }
  const std::optional<uint32_t> sectors = VobSectors(files, reporter, vob, vob.part);
  if (!sectors) return;
  // Where this VOB begins within a cell that started in the VOB before:
  // VOB files end at a size, not at a VOB unit, so its first unit is
  // looked for a few sectors on.
  int64_t startWithinCell = 0;
  for (const DvdCell& cell : cells) {
    if (cell.firstSector < first && first <= cell.lastSector) {
      const std::unique_ptr<dvd_file_t, DvdFileCloser> vobs(DVDOpenFile(dvd, vob.titleSet, DVD_READ_TITLE_VOBS));
      if (vobs == nullptr) break;
      const std::optional<int64_t> cellStart = VobUnitStart(vobs.get(), cell.firstSector);
      std::optional<int64_t> vobStart;
      constexpr uint32_t kSearchedSectors = 1024;
      for (uint32_t sector = first; !vobStart && sector < first + kSearchedSectors && sector <= cell.lastSector;
           ++sector) {
        vobStart = VobUnitStart(vobs.get(), sector);
      }
      if (cellStart && vobStart) {
        startWithinCell = *vobStart - *cellStart;
        context.chapterOrigin = *vobStart;
      }
      break;
    }
  }
  context.chapters = ChaptersWithinVob(cells, chapterCells, first, first + *sectors, startWithinCell);
}

}  // namespace

DiscContext ReadDvdContext(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob) {
  DiscContext context;
  std::string ifoName = vob.name.substr(0, 7) + "0" + vob.name.substr(8);
  if (ifoName.size() >= 3) ifoName.replace(ifoName.size() - 3, 3, vob.name.back() == 'b' ? "ifo" : "IFO");
  const std::string ifoPath = (vob.folder / ifoName).string();
  dvd_logger_cb logger{};
  logger.pf_log = &IgnoreLibdvdreadLog;
  // libdvdread opens the disc's files itself, finding them in any letter case.
  const std::unique_ptr<dvd_reader_t, DvdCloser> dvd(DVDOpen2(nullptr, &logger, vob.folder.parent_path().c_str()));
  const std::unique_ptr<ifo_handle_t, IfoCloser> ifo(dvd == nullptr ? nullptr : ifoOpen(dvd.get(), vob.titleSet));
  if (ifo == nullptr || ifo->vtsi_mat == nullptr) {
    reporter.Report(ifoPath +
                    ": the title set's information cannot be read, nor its backup; no languages or chapters "
                    "from the disc");
    return context;
  }
  const ttu_t* title = nullptr;
  const pgc_t* pgc = nullptr;
  if (ifo->vts_ptt_srpt != nullptr && ifo->vts_ptt_srpt->nr_of_srpts > 0 && ifo->vts_ptt_srpt->title != nullptr &&
      ifo->vts_ptt_srpt->title[0].nr_of_ptts > 0) {
    title = &ifo->vts_ptt_srpt->title[0];
    const int pgcn = title->ptt[0].pgcn;
    if (ifo->vts_pgcit != nullptr && pgcn >= 1 && pgcn <= ifo->vts_pgcit->nr_of_pgci_srp) {
      pgc = ifo->vts_pgcit->pgci_srp[pgcn - 1].pgc;
    }
  }
  ReadAudioLanguages(*ifo, pgc, context);
  if (title != nullptr && pgc != nullptr) ReadChapters(files, reporter, vob, dvd.get(), *pgc, *title, context);
  return context;
}

}  // namespace quorvex::engine
