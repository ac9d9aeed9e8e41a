#include "graph/engine/disc/dvd_navigation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/engine/disc/disc_files.h"
#include "graph/engine/parse/dvd_ifo_reader.h"

namespace quorvex::engine {
namespace {

// A title set's VOBs are VTS_xx_1.VOB to VTS_xx_9.VOB.
constexpr int kMaxVobParts = 9;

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

  // The first VOB unit whose navigation pack lies in sectors [from, to]
  // of the title set, with its sector; nothing when none is found within
  // as many sectors as a VOB unit can span.
  std::optional<std::pair<uint32_t, DvdVobUnit>> FirstVobUnit(uint32_t from, uint32_t to) {
    // A VOB unit holds at most about a second of video at its highest rate.
    constexpr uint32_t kMaxVobUnitSectors = 2048;
    constexpr uint32_t kChunkSectors = 64;
    std::vector<uint8_t> chunk(kChunkSectors * kDvdSectorBytes);
    const uint32_t last = std::min(to, from + kMaxVobUnitSectors);
    for (uint32_t sector = from; sector <= last;) {
      int64_t within = sector;
      MediaFile* file = nullptr;
      for (int part = 1; part <= kMaxVobParts && file == nullptr; ++part) {
        MediaFile* candidate = nullptr;
        if (!Part(part, &candidate).ok()) return std::nullopt;
        const int64_t sectors = candidate->Size() / kDvdSectorBytes;
        if (within < sectors) {
          file = candidate;
        } else {
          within -= sectors;
        }
      }
      if (file == nullptr) return std::nullopt;
      const int64_t count = std::min<int64_t>({kChunkSectors, last - sector + 1, file->Size() / kDvdSectorBytes - within});
      const size_t bytes = static_cast<size_t>(count * kDvdSectorBytes);
      if (!file->Seek(within * kDvdSectorBytes).ok() || !ReadExactly(*file, chunk.data(), bytes).ok()) {
        return std::nullopt;
      }
      for (int64_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> block(chunk.data() + i * kDvdSectorBytes, kDvdSectorBytes);
        if (const std::optional<DvdVobUnit> unit = ReadVobUnit(block)) {
          return std::pair(sector + static_cast<uint32_t>(i), *unit);
        }
      }
      sector += static_cast<uint32_t>(count);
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

// The chapters of the title's programme chain that start within this VOB.
void ReadChapters(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob, const std::string& ifoName,
                  const DvdProgramChain& chain, const std::vector<DvdPartOfTitle>& parts, DiscContext& context) {
  if (chain.cells.empty() || chain.programEntryCells.empty() || parts.empty()) return;
  std::vector<DvdCell> cells;
  size_t untimedCell = 0;
  for (const DvdCellPlayback& cell : chain.cells) {
    // The further angles of an angle block play instead of its first.
    const bool furtherAngle = cell.blockType == 1 && cell.blockMode != 1;
    const std::optional<int64_t> duration = furtherAngle ? 0 : DvdPlayingTimeTicks(cell.playingTime);
    if (duration && untimedCell == cells.size()) ++untimedCell;
    cells.push_back(DvdCell{cell.firstSector, cell.lastSector, duration});
  }
  std::vector<DvdChapterCell> chapterCells;
  size_t outside = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const DvdPartOfTitle& part = parts[i];
    if (part.programChain != parts.front().programChain) continue;  // a title of several chains
    if (part.program == 0 || part.program > chain.programEntryCells.size()) {
      ++outside;
      continue;
    }
    const size_t cell = chain.programEntryCells[part.program - 1] - size_t{1};
    chapterCells.push_back(DvdChapterCell{cell, static_cast<int>(i + 1)});
  }
  if (outside > 0) {
    reporter.Report(ifoName + ": " + std::to_string(outside) + " of the title's chapters name no programme of it; " +
                    (outside == 1 ? "it is" : "they are") + " left out");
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
  // Where the VOB begins on the title's timeline. VOB files end at a size,
  // not at a cell, so a VOB may begin inside a cell: its first VOB unit's
  // navigation pack says how long that cell has played by then, in the
  // title's own time (the VOBs' clock may jump within a title), and its
  // presentation time is where on the source's clock the chapters count
  // from.
  DvdVobStart vobStart;
  bool found = false;
  for (size_t i = 0; i < cells.size() && !found; ++i) {
    const DvdCell& cell = cells[i];
    if (cell.firstSector >= first) {
      vobStart = DvdVobStart{i, 0};  // the VOB begins with this cell
      found = true;
    } else if (first <= cell.lastSector) {
      const std::optional<std::pair<uint32_t, DvdVobUnit>> unit = vobs.FirstVobUnit(first, first + sectors - 1);
      const std::optional<int64_t> elapsed = unit ? DvdPlayingTimeTicks(unit->second.cellElapsed) : std::nullopt;
      if (!elapsed) {
        reporter.Report(VobPartName(vob, vob.part) + ": no navigation pack tells where it begins in the title; " +
                        "no chapters from the disc");
        return;
      }
      // The unit may already belong to a later cell.
      size_t unitCell = i;
      while (unitCell + 1 < cells.size() && cells[unitCell + 1].firstSector <= unit->first) ++unitCell;
      vobStart = DvdVobStart{unitCell, *elapsed};
      context.chapterOrigin = unit->second.start;
      found = true;
    }
  }
  if (!found) return;
  ChaptersOfVob within = ChaptersWithinVob(cells, chapterCells, first, first + sectors, vobStart);
  if (within.untimed > 0) {
    reporter.Report(ifoName + ": cell " + std::to_string(untimedCell + 1) +
                    " of the title has no valid playing time; the chapters after it are left out");
  }
  context.chapters = std::move(within.chapters);
}

// Whether every cell of the title's chain has a valid playing time.
bool CellTimesValid(const DvdTitleSetInformation& information) {
  if (!information.firstTitleChain) return true;
  for (const DvdCellPlayback& cell : information.firstTitleChain->cells) {
    if (!DvdPlayingTimeTicks(cell.playingTime)) return false;
  }
  return true;
}

// The title set's information, from its backup when the first copy is
// missing or damaged, or when only the backup times every cell.
std::optional<DvdTitleSetInformation> ReadTitleSet(MediaFileSystem& files, const DvdVobPlace& vob) {
  const std::string stem = vob.name.substr(0, 7) + "0";
  std::optional<DvdTitleSetInformation> read;
  for (const char* extension : {".IFO", ".BUP"}) {
    const std::optional<std::filesystem::path> path = ResolveInDisc(files, vob.folder, stem + extension);
    const std::optional<std::vector<uint8_t>> bytes = path ? ReadSmallDiscFile(files, *path) : std::nullopt;
    std::optional<DvdTitleSetInformation> information = bytes ? ReadDvdTitleSetInformation(*bytes) : std::nullopt;
    if (!information) continue;
    if (CellTimesValid(*information)) return information;
    if (!read) read = std::move(information);
  }
  return read;
}

}  // namespace

DiscContext ReadDvdContext(MediaFileSystem& files, Reporter& reporter, const DvdVobPlace& vob) {
  DiscContext context;
  std::string ifoName = vob.name.substr(0, 7) + "0" + vob.name.substr(8);
  if (ifoName.size() >= 3) ifoName.replace(ifoName.size() - 3, 3, vob.name.back() == 'b' ? "ifo" : "IFO");
  const std::string ifoPath = (vob.folder / ifoName).string();
  const std::optional<DvdTitleSetInformation> information = ReadTitleSet(files, vob);
  if (!information) {
    reporter.Report(ifoPath +
                    ": the title set's information cannot be read, nor its backup; no languages or chapters "
                    "from the disc");
    return context;
  }
  const DvdProgramChain* chain = information->firstTitleChain ? &*information->firstTitleChain : nullptr;
  ReadAudioLanguages(*information, chain, context);
  if (chain != nullptr) ReadChapters(files, reporter, vob, ifoPath, *chain, information->firstTitleParts, context);
  return context;
}

}  // namespace quorvex::engine
