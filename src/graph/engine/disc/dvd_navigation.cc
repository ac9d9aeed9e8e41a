#include "graph/engine/disc/dvd_navigation.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/disc/disc_files.h"
#include "graph/engine/parse/dvd_ifo_reader.h"

namespace quorvex::engine {
namespace {

// A title set's VOBs are VTS_xx_1.VOB to VTS_xx_9.VOB.
constexpr int kMaxVobParts = 9;

int Bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0f); }

// A DVD playing time in 90 kHz ticks; its frames count at 25 or 29.97 per
// second, as the two high bits of the frame byte say.
int64_t Ticks(const DvdPlayingTime& time) {
  const int64_t seconds = (int64_t{Bcd(time.hour)} * 60 + Bcd(time.minute)) * 60 + Bcd(time.second);
  const int64_t frameTicks = (time.frame >> 6) == 1 ? 3600 : 3003;
  return seconds * 90000 + Bcd(time.frame & 0x3f) * frameTicks;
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

// The name of part `part` of the title set's VOBs, spelt as the given one.
std::string VobPartName(const DvdVobPlace& vob, int part) {
  std::string name = vob.name;
  name[7] = static_cast<char>('0' + part);
  return (vob.folder / name).string();
}

// The title set's VOB files as the one run of sectors the disc's tables
// count in: each file holds whole sectors, and the next goes on from it.
class TitleSetVobs {
 public:
  TitleSetVobs(MediaFileSystem& files, const DvdVobPlace& vob) : files_(files), vob_(vob) {}

  // The size of part `part` in sectors.
  Status Sectors(int part, uint32_t* sectors) {
    MediaFile* file = nullptr;
    const Status opened = Part(part, &file);
    if (opened.ok()) *sectors = static_cast<uint32_t>(file->Size() / kDvdSectorBytes);
    return opened;
  }

  // The start time of the VOB unit whose navigation pack is `sector`.
  std::optional<int64_t> VobUnitStart(uint32_t sector) {
    int64_t within = sector;
    for (int part = 1; part <= kMaxVobParts; ++part) {
      MediaFile* file = nullptr;
      if (!Part(part, &file).ok()) return std::nullopt;
      const int64_t sectors = file->Size() / kDvdSectorBytes;
      if (within >= sectors) {
        within -= sectors;
        continue;
      }
      uint8_t block[kDvdSectorBytes];
      if (!file->Seek(within * kDvdSectorBytes).ok() || !ReadExactly(*file, block, sizeof block).ok()) {
        return std::nullopt;
      }
      const std::optional<uint32_t> start = ReadVobUnitStart(block);
      if (!start) return std::nullopt;
      return int64_t{*start};
    }
    return std::nullopt;
  }

 private:
  // The open part `part` in `*file`, opened when first wanted.
  Status Part(int part, MediaFile** file) {
    if (parts_.size() < static_cast<size_t>(part)) parts_.resize(static_cast<size_t>(part));
    std::unique_ptr<MediaFile>& open = parts_[static_cast<size_t>(part - 1)];
    if (open == nullptr) {
      const std::string name = VobPartName(vob_, part);
      const Status opened = files_.OpenForReading(name, &open);
      if (!opened.ok()) return opened.About(name);
      if (open->Size() < 0) {
        open.reset();
        return Status::Error(kErrorInvalid, "not a file", name);
      }
    }
    *file = open.get();
    return Status();
  }

  MediaFileSystem& files_;
  const DvdVobPlace& vob_;
  std::vector<std::unique_ptr<MediaFile>> parts_;
};

void ReadAudioLanguages(const DvdTitleSetInformation& information, const DvdProgramChain* chain, DiscContext& context) {
  for (size_t i = 0; i < information.audio.size(); ++i) {
    const DvdAudioAttributes& audio = information.audio[i];
    if (audio.languageType != 1) continue;
    const std::string language = LanguageOfTwoLetterCode(std::string_view(audio.language.data(), 2));
    if (language.empty()) continue;
    // The title's programme chain says which stream in the VOB plays
    // audio stream i.
    int physical = static_cast<int>(i);
    if (chain != nullptr && (chain->audioControl[i] & 0x8000) != 0) physical = (chain->audioControl[i] >> 8) & 0x07;
    if (const std::optional<int> id = AudioStreamId(audio.format, physical)) context.languages.emplace(*id, language);
  }
}

void ReadChapters(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob, const DvdProgramChain& chain,
                  const std::vector<DvdPartOfTitle>& parts, DiscContext& context) {
  if (chain.cells.empty() || chain.programEntryCells.empty() || parts.empty()) return;
  std::vector<DvdCell> cells;
  for (const DvdCellPlayback& cell : chain.cells) {
    // The further angles of an angle block play instead of its first.
    const bool furtherAngle = cell.blockType == 1 && cell.blockMode != 1;
    cells.push_back(DvdCell{cell.firstSector, cell.lastSector, furtherAngle ? 0 : Ticks(cell.playingTime)});
  }
  std::vector<size_t> chapterCells;
  for (const DvdPartOfTitle& part : parts) {
    if (part.programChain != parts.front().programChain || part.program == 0 ||
        part.program > chain.programEntryCells.size()) {
      continue;
    }
    const int cell = chain.programEntryCells[part.program - 1];
    if (cell >= 1) chapterCells.push_back(static_cast<size_t>(cell - 1));
  }
  // This VOB's sectors among the title set's: those of the parts before it.
  TitleSetVobs vobs(files, vob);
  uint32_t first = 0;
  uint32_t sectors = 0;
  for (int part = 1; part <= vob.part; ++part) {
    const Status sized = vobs.Sectors(part, &sectors);
    if (!sized.ok()) {
      reporter.Report(sized.ToString() + "; no chapters from the disc");
      return;
    }
    if (part < vob.part) first += sectors;
  }
  // Where this VOB begins within a cell that started in the VOB before:
  // VOB files end at a size, not at a VOB unit, so its first unit is
  // looked for a few sectors on.
  int64_t startWithinCell = 0;
  for (const DvdCell& cell : cells) {
    if (cell.firstSector < first && first <= cell.lastSector) {
      const std::optional<int64_t> cellStart = vobs.VobUnitStart(cell.firstSector);
      std::optional<int64_t> vobStart;
      constexpr uint32_t kSearchedSectors = 1024;
      for (uint32_t sector = first; !vobStart && sector < first + kSearchedSectors && sector <= cell.lastSector;
           ++sector) {
        vobStart = vobs.VobUnitStart(sector);
      }
      if (cellStart && vobStart) {
        startWithinCell = *vobStart - *cellStart;
        context.chapterOrigin = *vobStart;
      }
      break;
    }
  }
  context.chapters = ChaptersWithinVob(cells, chapterCells, first, first + sectors, startWithinCell);
}

// The title set's information, from its backup when the first copy is
// missing or damaged.
std::optional<DvdTitleSetInformation> ReadTitleSet(MediaFileSystem& files, const DvdVobPlace& vob) {
  const std::string stem = vob.name.substr(0, 7) + "0";
  for (const char* extension : {".IFO", ".BUP"}) {
    const std::optional<std::filesystem::path> path = ResolveInDisc(files, vob.folder, stem + extension);
    const std::optional<std::vector<uint8_t>> bytes = path ? ReadSmallDiscFile(files, *path) : std::nullopt;
    std::optional<DvdTitleSetInformation> information = bytes ? ReadDvdTitleSetInformation(*bytes) : std::nullopt;
    if (information) return information;
  }
  return std::nullopt;
}

}  // namespace

DiscContext ReadDvdContext(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob) {
  DiscContext context;
  std::string ifoName = vob.name.substr(0, 7) + "0" + vob.name.substr(8);
  if (ifoName.size() >= 3) ifoName.replace(ifoName.size() - 3, 3, vob.name.back() == 'b' ? "ifo" : "IFO");
  const std::optional<DvdTitleSetInformation> information = ReadTitleSet(files, vob);
  if (!information) {
    reporter.Report((vob.folder / ifoName).string() +
                    ": the title set's information cannot be read, nor its backup; no languages or chapters "
                    "from the disc");
    return context;
  }
  const DvdProgramChain* chain = information->firstTitleChain ? &*information->firstTitleChain : nullptr;
  ReadAudioLanguages(*information, chain, context);
  if (chain != nullptr) ReadChapters(files, reporter, vob, *chain, information->firstTitleParts, context);
  return context;
}

}  // namespace quorvex::engine
