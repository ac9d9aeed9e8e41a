#include "graph/engine/disc/dvd_navigation.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/engine/disc/disc_files.h"
#include "graph/engine/parse/dvd_ifo_reader.h"
#include "text/fold.h"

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

// A cell of an angle block's second or later angle, which plays instead of
// the first when the viewer picks it: a title is read at angle 1.
bool IsFurtherAngle(const DvdCellPlayback& cell) { return cell.blockType == 1 && cell.blockMode != 1; }

// The title set's VOB files as the one run of sectors the disc's tables
// count in: each file holds whole sectors, and the next goes on from it.
class TitleSetVobs {
 public:
  // `names`: the parts VTS_nn_1.VOB on, opened when first wanted.
  TitleSetVobs(MediaFileSystem& files, std::vector<std::string> names) : files_(files), names_(std::move(names)) {}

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
      uint32_t count = std::min(kChunkSectors, last - sector + 1);
      if (!ReadSectors(sector, chunk.data(), &count).ok()) return std::nullopt;
      for (uint32_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> block(chunk.data() + size_t{i} * kDvdSectorBytes, kDvdSectorBytes);
        if (const std::optional<DvdVobUnit> unit = ReadVobUnit(block)) return std::pair(sector + i, *unit);
      }
      sector += count;
    }
    return std::nullopt;
  }

  // The VOB unit whose navigation pack is sector `sector`, if it is one.
  std::optional<DvdVobUnit> VobUnitAt(uint32_t sector) {
    std::vector<uint8_t> block(kDvdSectorBytes);
    uint32_t count = 1;
    if (!ReadSectors(sector, block.data(), &count).ok()) return std::nullopt;
    return ReadVobUnit(block);
  }

 private:
  // Reads up to `*count` sectors from `sector` on, within one part, into
  // `buffer`; `*count` is then how many were read.
  Status ReadSectors(uint32_t sector, uint8_t* buffer, uint32_t* count) {
    int64_t within = sector;
    for (int part = 1; part <= static_cast<int>(names_.size()); ++part) {
      MediaFile* file = nullptr;
      const Status opened = Part(part, &file);
      if (!opened.ok()) return opened;
      const int64_t sectors = file->Size() / kDvdSectorBytes;
      if (within >= sectors) {
        within -= sectors;
        continue;
      }
      *count = static_cast<uint32_t>(std::min<int64_t>(*count, sectors - within));
      const Status sought = file->Seek(within * kDvdSectorBytes);
      return sought.ok() ? ReadExactly(*file, buffer, size_t{*count} * kDvdSectorBytes) : sought;
    }
    return Status::Error(kErrorInvalid, "shorter than the title set's information says", names_.back());
  }

  // The open part `part` in `*file`, opened when first wanted.
  Status Part(int part, MediaFile** file) {
    if (part < 1 || static_cast<size_t>(part) > names_.size()) {
      return Status::Error(kErrorNoEntry, "No such file or directory", names_.empty() ? "" : names_.back());
    }
    if (parts_.size() < static_cast<size_t>(part)) parts_.resize(static_cast<size_t>(part));
    std::unique_ptr<MediaFile>& open = parts_[static_cast<size_t>(part - 1)];
    if (open == nullptr) {
      const std::string& name = names_[static_cast<size_t>(part - 1)];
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
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<MediaFile>> parts_;
};

// The names of the parts of the title set a VOB file belongs to.
std::vector<std::string> VobPartNames(const DvdVobPlace& vob) {
  std::vector<std::string> names;
  for (int part = 1; part <= kMaxVobParts; ++part) names.push_back(VobPartName(vob, part));
  return names;
}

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
    const std::optional<int64_t> duration = IsFurtherAngle(cell) ? 0 : DvdPlayingTimeTicks(cell.playingTime);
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
  TitleSetVobs vobs(files, VobPartNames(vob));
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
  if (!information.titleChain) return true;
  for (const DvdCellPlayback& cell : information.titleChain->cells) {
    if (!DvdPlayingTimeTicks(cell.playingTime)) return false;
  }
  return true;
}

// The title set's information, from its backup when the first copy is
// missing or damaged, or when only the backup times every cell.
std::optional<DvdTitleSetInformation> ReadTitleSet(MediaFileSystem& files, const std::filesystem::path& folder,
                                                   const std::string& stem, uint32_t title = 1) {
  std::optional<DvdTitleSetInformation> read;
  for (const char* extension : {".IFO", ".BUP"}) {
    const std::optional<std::filesystem::path> path = ResolveInDisc(files, folder, stem + extension);
    const std::optional<std::vector<uint8_t>> bytes = path ? ReadSmallDiscFile(files, *path) : std::nullopt;
    std::optional<DvdTitleSetInformation> information =
        bytes ? ReadDvdTitleSetInformation(*bytes, title) : std::nullopt;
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
  const std::optional<DvdTitleSetInformation> information = ReadTitleSet(files, vob.folder, vob.name.substr(0, 7) + "0");
  if (!information) {
    reporter.Report(ifoPath +
                    ": the title set's information cannot be read, nor its backup; no languages or chapters "
                    "from the disc");
    return context;
  }
  const DvdProgramChain* chain = information->titleChain ? &*information->titleChain : nullptr;
  ReadAudioLanguages(*information, chain, context);
  if (chain != nullptr) ReadChapters(files, reporter, vob, ifoPath, *chain, information->titleParts, context);
  return context;
}

namespace {

std::string TwoDigits(int number) {
  std::string text = std::to_string(number);
  return text.size() < 2 ? "0" + text : text;
}

// The cells a title plays: angle 1 of an angle block.
std::vector<DvdCellPlayback> PlayedCells(const DvdProgramChain& chain) {
  std::vector<DvdCellPlayback> played;
  for (const DvdCellPlayback& cell : chain.cells) {
    if (IsFurtherAngle(cell)) continue;
    played.push_back(cell);
  }
  return played;
}

// How long a title plays, counting a cell it plays more than once (a loop,
// a repeated logo) once, and how many cells that is.
std::pair<int64_t, size_t> DistinctLength(const DvdProgramChain& chain) {
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  int64_t length = 0;
  for (const DvdCellPlayback& cell : PlayedCells(chain)) {
    const std::pair<uint32_t, uint32_t> sectors{cell.firstSector, cell.lastSector};
    if (std::find(seen.begin(), seen.end(), sectors) != seen.end()) continue;
    seen.push_back(sectors);
    length += DvdPlayingTimeTicks(cell.playingTime).value_or(0);
  }
  return {length, seen.size()};
}

// One title the disc offers, read from its title set.
struct TitleCandidate {
  int number = 0;  // in the disc's title table
  int titleSet = 0;
  int titleInSet = 0;
  int64_t length = 0;
  size_t cells = 0;
};

std::string TitleSetStem(int titleSet) { return "VTS_" + TwoDigits(titleSet) + "_0"; }

// The main title of a disc: the one its first-play chain starts at once,
// else the longest, each cell counted once.
std::optional<TitleCandidate> ChooseMainTitle(MediaFileSystem& files, Reporter& reporter,
                                              const std::filesystem::path& folder, const DvdVideoManager& manager) {
  std::vector<TitleCandidate> candidates;
  for (size_t i = 0; i < manager.titles.size(); ++i) {
    const DvdTitleEntry& entry = manager.titles[i];
    const std::optional<DvdTitleSetInformation> information =
        ReadTitleSet(files, folder, TitleSetStem(entry.titleSet), entry.titleInSet);
    if (!information || !information->titleChain) continue;
    const auto [length, cells] = DistinctLength(*information->titleChain);
    if (cells == 0) continue;
    candidates.push_back(TitleCandidate{static_cast<int>(i + 1), entry.titleSet, entry.titleInSet, length, cells});
  }
  if (candidates.empty()) return std::nullopt;
  const TitleCandidate* chosen = nullptr;
  std::string why;
  for (const TitleCandidate& candidate : candidates) {
    if (manager.firstPlayTitle && candidate.number == *manager.firstPlayTitle) {
      chosen = &candidate;
      why = "the title the disc plays first";
    }
  }
  if (chosen == nullptr) {
    chosen = &*std::max_element(candidates.begin(), candidates.end(),
                                [](const TitleCandidate& a, const TitleCandidate& b) { return a.length < b.length; });
    why = "the longest title";
  }
  std::string line = folder.string() + ": title " + std::to_string(chosen->number) + " (" +
                     TitleSetStem(chosen->titleSet) + ".IFO), " + why + ", " + TitleLength(chosen->length) + " in " +
                     std::to_string(chosen->cells) + (chosen->cells == 1 ? " cell" : " cells");
  std::string others;
  for (const TitleCandidate& candidate : candidates) {
    if (&candidate == chosen || std::abs(candidate.length - chosen->length) * 10 > chosen->length) continue;
    others += (others.empty() ? "" : ", ") + std::string("title ") + std::to_string(candidate.number) + " (" +
              TitleSetStem(candidate.titleSet) + ".IFO, " + TitleLength(candidate.length) + ")";
  }
  if (!others.empty()) line += "; as long within 10 %: " + others;
  reporter.Report(line);
  return *chosen;
}

// The title set's VOB files, VTS_nn_1.VOB on, with their sizes in sectors.
Status ListTitleVobs(MediaFileSystem& files, const std::filesystem::path& folder, int titleSet,
                     std::vector<std::string>* names, std::vector<int64_t>* sectors) {
  for (int part = 1; part <= kMaxVobParts; ++part) {
    const std::string name = "VTS_" + TwoDigits(titleSet) + "_" + std::to_string(part) + ".VOB";
    const std::optional<std::filesystem::path> path = ResolveInDisc(files, folder, name);
    if (!path) break;
    std::unique_ptr<MediaFile> file;
    const Status opened = files.OpenForReading(path->string(), &file);
    if (!opened.ok()) return opened.About(path->string());
    names->push_back(path->string());
    sectors->push_back(std::max<int64_t>(0, file->Size()) / kDvdSectorBytes);
  }
  if (names->empty()) {
    return Status::Error(kErrorNoEntry, "No such file or directory",
                         (folder / ("VTS_" + TwoDigits(titleSet) + "_1.VOB")).string());
  }
  return Status();
}

// A run of a title set's sectors, first and last.
using SectorRun = std::pair<uint32_t, uint32_t>;

// The sectors of a cell that play. A cell of an interleaved angle block
// shares its sectors with the block's other angles, in turns: its own turns
// are followed from one to the next through the navigation pack that begins
// each. Where that chain breaks (a damaged pack), the rest of the cell is
// taken whole, with one line, as the other angles' pictures are better than
// a title cut short.
std::vector<SectorRun> PlayedSectors(TitleSetVobs& vobs, Reporter& reporter, const std::string& ifoName,
                                     size_t cellNumber, const DvdCellPlayback& cell) {
  if (!cell.interleaved) return {{cell.firstSector, cell.lastSector}};
  std::vector<SectorRun> runs;
  uint32_t at = cell.firstSector;
  while (at <= cell.lastSector) {
    const std::optional<DvdVobUnit> unit = vobs.VobUnitAt(at);
    if (!unit || !unit->beginsInterleavedUnit) {
      reporter.Report(ifoName + ": cell " + std::to_string(cellNumber) + " of the title is an angle block whose " +
                      "sector " + std::to_string(at) + " begins none of its angle's interleaved units; the rest " +
                      "of the cell is taken whole, other angles included");
      runs.emplace_back(at, cell.lastSector);
      break;
    }
    const uint32_t end =
        static_cast<uint32_t>(std::min<int64_t>(int64_t{at} + unit->interleavedUnitEnd, cell.lastSector));
    runs.emplace_back(at, end);
    if (!unit->nextInterleavedUnit || int64_t{at} + *unit->nextInterleavedUnit <= end) break;
    at = static_cast<uint32_t>(
        std::min<int64_t>(int64_t{at} + *unit->nextInterleavedUnit, int64_t{cell.lastSector} + 1));
  }
  return runs;
}

// The title's sectors as stretches of its VOB files, in the order it plays
// them; a run that goes on from where the one before ended joins it.
Status SectorStretches(const std::vector<SectorRun>& runs, const std::vector<int64_t>& vobSectors,
                       const std::string& lastVob, std::vector<FileStretch>* stretches) {
  for (const auto& [first, last] : runs) {
    int64_t sector = first;
    int64_t remaining = int64_t{last} - first + 1;
    size_t file = 0;
    int64_t fileStart = 0;
    while (remaining > 0) {
      while (file < vobSectors.size() && sector >= fileStart + vobSectors[file]) fileStart += vobSectors[file++];
      if (file >= vobSectors.size()) {
        return Status::Error(kErrorInvalid, "shorter than the title set's information says", lastVob);
      }
      const int64_t within = sector - fileStart;
      const int64_t count = std::min(remaining, vobSectors[file] - within);
      FileStretch stretch{file, within * kDvdSectorBytes, count * kDvdSectorBytes};
      if (!stretches->empty() && stretches->back().file == file &&
          stretches->back().offset + stretches->back().length == stretch.offset) {
        stretches->back().length += stretch.length;
      } else {
        stretches->push_back(stretch);
      }
      sector += count;
      remaining -= count;
    }
  }
  return Status();
}

}  // namespace

std::optional<DvdTitleSource> FindDvdTitleSource(MediaFileSystem& files, const std::filesystem::path& source) {
  const std::filesystem::path file = source.lexically_normal();
  std::filesystem::path named = file;
  if (named.filename().empty()) named = named.parent_path();  // "disc/"
  const std::string name = named.filename().string();
  // VTS_nn_0.IFO or .BUP: that title set's first title.
  if (name.size() == 12 && SameTextFold(name.substr(0, 4), "VTS_") && name[6] == '_' && name[7] == '0' &&
      (SameTextFold(name.substr(8), ".IFO") || SameTextFold(name.substr(8), ".BUP")) &&
      std::isdigit(static_cast<unsigned char>(name[4])) && std::isdigit(static_cast<unsigned char>(name[5]))) {
    const int titleSet = (name[4] - '0') * 10 + (name[5] - '0');
    if (titleSet == 0) return std::nullopt;
    return DvdTitleSource{named.parent_path(), titleSet};
  }
  if (SameTextFold(name, "VIDEO_TS.IFO") || SameTextFold(name, "VIDEO_TS.BUP")) {
    return DvdTitleSource{named.parent_path(), std::nullopt};
  }
  if (files.KindOf(named.string()) != PathKind::kDirectory) return std::nullopt;
  if (SameTextFold(name, "VIDEO_TS")) return DvdTitleSource{named, std::nullopt};
  if (const std::optional<std::filesystem::path> videoTs = ResolveInDisc(files, named, "VIDEO_TS")) {
    if (files.KindOf(videoTs->string()) == PathKind::kDirectory) return DvdTitleSource{*videoTs, std::nullopt};
  }
  return std::nullopt;
}

Status ReadDvdTitle(MediaFileSystem& files, Reporter& reporter, const DvdTitleSource& source, DiscTitle* title) {
  int titleSet = 0;
  int titleInSet = 1;
  if (source.titleSet) {
    titleSet = *source.titleSet;
  } else {
    std::optional<DvdVideoManager> manager;
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
      const std::optional<std::filesystem::path> path = ResolveInDisc(files, source.folder, name);
      const std::optional<std::vector<uint8_t>> bytes = path ? ReadSmallDiscFile(files, *path) : std::nullopt;
      if (bytes && (manager = ReadDvdVideoManager(*bytes))) break;
    }
    const std::string managerName = (source.folder / "VIDEO_TS.IFO").string();
    if (!manager) return Status::Error(kErrorInvalid, "no readable title table, nor its backup", managerName);
    const std::optional<TitleCandidate> chosen = ChooseMainTitle(files, reporter, source.folder, *manager);
    if (!chosen) return Status::Error(kErrorInvalid, "none of the disc's titles can be read", managerName);
    titleSet = chosen->titleSet;
    titleInSet = chosen->titleInSet;
  }
  const std::string stem = TitleSetStem(titleSet);
  const std::string ifoName = (source.folder / (stem + ".IFO")).string();
  const std::optional<DvdTitleSetInformation> information =
      ReadTitleSet(files, source.folder, stem, static_cast<uint32_t>(titleInSet));
  if (!information) return Status::Error(kErrorInvalid, "damaged title set information, and its backup", ifoName);
  if (!information->titleChain || PlayedCells(*information->titleChain).empty()) {
    return Status::Error(kErrorInvalid, "the title set has no title to play", ifoName);
  }
  const DvdProgramChain& chain = *information->titleChain;

  DiscTitle read;
  std::vector<int64_t> vobSectors;
  const Status listed = ListTitleVobs(files, source.folder, titleSet, &read.files, &vobSectors);
  if (!listed.ok()) return listed;
  TitleSetVobs vobs(files, read.files);
  std::vector<SectorRun> runs;
  size_t cellNumber = 0;
  for (const DvdCellPlayback& cell : chain.cells) {
    ++cellNumber;
    if (IsFurtherAngle(cell)) continue;
    for (const SectorRun& run : PlayedSectors(vobs, reporter, ifoName, cellNumber, cell)) runs.push_back(run);
  }
  const Status mapped = SectorStretches(runs, vobSectors, read.files.back(), &read.stretches);
  if (!mapped.ok()) return mapped;

  ReadAudioLanguages(*information, &chain, read.context);
  // The chapters on the title's own timeline: the played cells back to back.
  std::vector<DvdCell> cells;
  std::vector<size_t> playedIndex(chain.cells.size(), SIZE_MAX);
  size_t untimedCell = 0;
  for (size_t i = 0; i < chain.cells.size(); ++i) {
    const DvdCellPlayback& cell = chain.cells[i];
    if (IsFurtherAngle(cell)) continue;
    playedIndex[i] = cells.size();
    const std::optional<int64_t> duration = DvdPlayingTimeTicks(cell.playingTime);
    if (duration && untimedCell == cells.size()) ++untimedCell;
    // In title order, as the stretches: sectors stand for the order here.
    cells.push_back(DvdCell{static_cast<uint32_t>(cells.size()), static_cast<uint32_t>(cells.size()), duration});
  }
  std::vector<DvdChapterCell> chapterCells;
  for (size_t i = 0; i < information->titleParts.size(); ++i) {
    const DvdPartOfTitle& part = information->titleParts[i];
    if (part.programChain != information->titleParts.front().programChain || part.program == 0 ||
        part.program > chain.programEntryCells.size()) {
      continue;
    }
    size_t cell = chain.programEntryCells[part.program - 1] - size_t{1};
    // A chapter that starts on a further angle starts with the block.
    while (cell > 0 && playedIndex[cell] == SIZE_MAX) --cell;
    if (playedIndex[cell] != SIZE_MAX) chapterCells.push_back(DvdChapterCell{playedIndex[cell], static_cast<int>(i + 1)});
  }
  ChaptersOfVob chapters =
      ChaptersWithinVob(cells, chapterCells, 0, static_cast<uint32_t>(cells.size()), DvdVobStart{0, 0});
  if (chapters.untimed > 0) {
    reporter.Report(ifoName + ": cell " + std::to_string(untimedCell + 1) +
                    " of the title has no valid playing time; the chapters after it are left out");
  }
  read.context.chapters = std::move(chapters.chapters);
  *title = std::move(read);
  return Status();
}

}  // namespace quorvex::engine
