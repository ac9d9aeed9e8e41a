/*
 * Maps a source path onto a disc's layout and turns what the disc's navigation files say into what
 * an FFmpeg format context carries. The finders recognise a Blu-ray clip or a DVD title VOB by the
 * shape of the absolute path. ReadDiscContext and ReadDiscTitle hand the place found to the
 * Blu-ray or DVD reader, always trying Blu-ray first. The helpers map language codes, pick the
 * longest playlist that plays one clip, and time DVD chapters within one VOB. ApplyDiscContext
 * then writes languages, the title and chapters into the format context, adding chapters only
 * where it has none.
 */
#include "graph/engine/disc/disc_context.h"

#include <algorithm>
#include <cstdio>
#include <utility>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "graph/engine/disc/bluray_navigation.h"
#include "graph/engine/disc/dvd_navigation.h"
#include "graph/engine/disc/stream_languages.h"
#include "graph/engine/parse/language_codes.h"
#include "text/fold.h"

namespace quorvex::engine {
namespace {

// Chapters are kept in 90 kHz ticks. FFmpeg gives the format's start and duration in AV_TIME_BASE
// units, which are microseconds.
constexpr AVRational kNinetyKilohertz = {1, 90000};
constexpr AVRational kMicroseconds = {1, AV_TIME_BASE};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty text counts as not all digits, so an empty stem or field is rejected.
bool AllDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit); }

// The older ISO 639-1 forms some DVDs carry, before Hebrew, Indonesian and
// Yiddish were given their present codes.
constexpr std::pair<std::string_view, std::string_view> kOlderTwoLetterCodes[] = {
    {"iw", "heb"}, {"in", "ind"}, {"ji", "yid"}};

// Each byte is folded through LowerFold1252, so "IW" matches the older code "iw".
std::string Lower(std::string_view text) {
  std::string lower;
  for (const char c : text) lower += static_cast<char>(LowerFold1252[static_cast<uint8_t>(c)]);
  return lower;
}

// The number gets at least two digits: 3 gives "Chapter 03" and 123 gives "Chapter 123".
std::string ChapterName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "Chapter %02d", number);
  return name;
}

}  // namespace

// Needs an absolute name, because lexically_normal only removes "." and ".." parts and the folders
// are read from the name itself. For example, /d/BDMV/STREAM/00800.m2ts gives root /d and clip
// 00800, while /d/STREAM/00800.m2ts gives nothing.
std::optional<BlurayClipPlace> FindBlurayClip(const std::filesystem::path& source) {
  const std::filesystem::path file = source.lexically_normal();
  const std::string stem = file.stem().string();
  if (stem.size() != 5 || !AllDigits(stem) || !SameTextFold(file.extension().string(), ".m2ts")) return std::nullopt;
  const std::filesystem::path stream = file.parent_path();
  const std::filesystem::path bdmv = stream.parent_path();
  if (!SameTextFold(stream.filename().string(), "STREAM") || !SameTextFold(bdmv.filename().string(), "BDMV")) {
    return std::nullopt;
  }
  return BlurayClipPlace{bdmv.parent_path(), stem};
}

std::optional<DvdVobPlace> FindDvdVob(const std::filesystem::path& source) {
  const std::filesystem::path file = source.lexically_normal();
  const std::string name = file.filename().string();
  // VTS_nn_m.VOB
  if (name.size() != 12 || !SameTextFold(name.substr(0, 4), "VTS_") || name[6] != '_' ||
      !SameTextFold(name.substr(8), ".VOB") || !AllDigits(name.substr(4, 2)) || !IsDigit(name[7])) {
    return std::nullopt;
  }
  // For example, VTS_03_2.VOB gives title set 3, part 2.
  const int titleSet = (name[4] - '0') * 10 + (name[5] - '0');
  const int part = name[7] - '0';
  if (titleSet == 0 || part == 0) return std::nullopt;  // part 0 is the title set's menu
  const std::filesystem::path folder = file.parent_path();
  // The VOB must lie directly in a folder named VIDEO_TS, in any letter case.
  if (!SameTextFold(folder.filename().string(), "VIDEO_TS")) return std::nullopt;
  return DvdVobPlace{folder, name, titleSet, part};
}

// The older codes are checked first, case folded, so "IW" gives "heb". Any other two letters go to
// BibliographicLanguageCode.
std::string LanguageOfTwoLetterCode(std::string_view code) {
  if (code.size() != 2) return {};
  const std::string lower = Lower(code);
  for (const auto& [older, language] : kOlderTwoLetterCodes) {
    if (older == lower) return std::string(language);
  }
  return BibliographicLanguageCode(code);
}

std::string LanguageOfThreeLetterCode(std::string_view code) {
  if (code.size() != 3) return {};
  return BibliographicLanguageCode(code);
}

// Skips a playlist with no clips, or with any clip other than `clip`. The strict > keeps the first
// of equal durations. For example, [00001] of 2 s and [00001, 00001] of 4 s give the second, while
// [00001, 00002] never counts.
std::optional<size_t> LongestPlaylistOf(const std::vector<PlaylistSummary>& playlists, std::string_view clip) {
  std::optional<size_t> longest;
  for (size_t i = 0; i < playlists.size(); ++i) {
    const PlaylistSummary& playlist = playlists[i];
    if (playlist.clips.empty()) continue;
    if (!std::all_of(playlist.clips.begin(), playlist.clips.end(), [&](const std::string& c) { return c == clip; })) {
      continue;
    }
    if (!longest || playlist.duration > playlists[*longest].duration) longest = i;
  }
  return longest;
}

ChaptersOfVob ChaptersWithinVob(const std::vector<DvdCell>& cells, const std::vector<DvdChapterCell>& chapters,
                                uint32_t vobFirst, uint32_t vobEnd, DvdVobStart vobStart) {
  // Each cell's start as a time from the title's start, as long as every
  // cell before it has a valid playing time.
  std::vector<std::optional<int64_t>> cellStarts;
  // Once one cell lacks a time, every later start is unknown. For example, durations 100, 200,
  // none, 50 give starts 0, 100, 300, none.
  std::optional<int64_t> time = 0;
  for (const DvdCell& cell : cells) {
    cellStarts.push_back(time);
    time = time && cell.duration ? std::optional(*time + *cell.duration) : std::nullopt;
  }
  ChaptersOfVob result;
  // A start cell outside the chain gives no chapters at all.
  if (vobStart.cell >= cells.size()) return result;
  const std::optional<int64_t> origin = cellStarts[vobStart.cell];
  for (const DvdChapterCell& chapter : chapters) {
    if (chapter.cell >= cells.size()) continue;
    const uint32_t sector = cells[chapter.cell].firstSector;
    // Only chapters whose first cell begins within this VOB's sectors are kept.
    if (sector < vobFirst || sector >= vobEnd) continue;
    if (!origin || !cellStarts[chapter.cell]) {
      ++result.untimed;
      continue;
    }
    // Chapters are timed from where the VOB begins and clamped at 0. With the VOB in cell 1 (start
    // 100), 30 ticks in, a chapter at cell 2 (start 300) gives 170.
    const int64_t start = std::max<int64_t>(0, *cellStarts[chapter.cell] - (*origin + vobStart.elapsed));
    // Two chapters at one time are one to a player.
    if (!result.chapters.empty() && result.chapters.back().start >= start) continue;
    result.chapters.push_back(DiscChapter{start, chapter.number});
  }
  return result;
}

DiscContext ReadDiscContext(MediaFileSystem& files, Reporter& reporter, const std::filesystem::path& source) {
  // From the root, so that the folders can be named even when the source
  // was given as "00800.m2ts" or "../STREAM/00800.m2ts".
  const std::filesystem::path absolute = files.AbsoluteName(source.string());
  // A source matching neither a Blu-ray clip nor a DVD VOB gets an empty context.
  if (const std::optional<BlurayClipPlace> clip = FindBlurayClip(absolute)) {
    return ReadBlurayContext(files, reporter, *clip);
  }
  if (const std::optional<DvdVobPlace> vob = FindDvdVob(absolute)) return ReadDvdContext(files, reporter, *vob);
  return {};
}

std::string TitleLength(int64_t ticks) {
  // Truncates to whole seconds: 605160000 ticks are 6724 s, shown as "1:52:04". Hours are not
  // limited to two digits.
  const int64_t seconds = ticks / 90000;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

Status ReadDiscTitle(MediaFileSystem& files, Reporter& reporter, const std::filesystem::path& source,
                     std::optional<DiscTitle>* title) {
  const std::filesystem::path absolute = files.AbsoluteName(source.string());
  // *title is set only on success. A failed read, or a source naming no title, leaves it as it
  // was.
  if (const std::optional<BlurayTitleSource> bluray = FindBlurayTitleSource(files, absolute)) {
    DiscTitle read;
    const Status status = ReadBlurayTitle(files, reporter, *bluray, &read);
    if (!status.ok()) return status;
    *title = std::move(read);
    return Status();
  }
  if (const std::optional<DvdTitleSource> dvd = FindDvdTitleSource(files, absolute)) {
    DiscTitle read;
    const Status status = ReadDvdTitle(files, reporter, *dvd, &read);
    if (!status.ok()) return status;
    *title = std::move(read);
  }
  return Status();
}

std::vector<ChapterLabel> ApplyDiscContext(const DiscContext& context, AVFormatContext& format) {
  ApplyStreamLanguages(context.languages, format);
  // The disc's name is set only when the source has no title of its own.
  if (!context.title.empty() && av_dict_get(format.metadata, "title", nullptr, 0) == nullptr) {
    av_dict_set(&format.metadata, "title", context.title.c_str(), 0);
  }
  std::vector<ChapterLabel> labels;
  // Chapters are added only when the disc gives some and the source has none.
  if (context.chapters.empty() || format.nb_chapters > 0) return labels;
  const bool startKnown = format.start_time != AV_NOPTS_VALUE;
  // The source's start in 90 kHz ticks, or 0 when unknown. For example, a start_time of 1000000 µs
  // gives 90000.
  const int64_t sourceStart = startKnown ? av_rescale_q(format.start_time, kMicroseconds, kNinetyKilohertz) : 0;
  // A chapterOrigin, as a VOB that begins mid-cell has, replaces the first packet's time as the
  // chapters' zero.
  const int64_t origin = context.chapterOrigin.value_or(sourceStart);
  // With no known start or no positive duration the end is 0, so the max below makes the last
  // chapter end at its start, when that start is not negative.
  const int64_t sourceEnd = format.duration > 0 && startKnown
                                ? sourceStart + av_rescale_q(format.duration, kMicroseconds, kNinetyKilohertz)
                                : 0;
  // If this allocation fails, the source keeps no chapters and no labels are returned.
  format.chapters = static_cast<AVChapter**>(av_calloc(context.chapters.size(), sizeof(AVChapter*)));
  if (format.chapters == nullptr) return labels;
  for (size_t i = 0; i < context.chapters.size(); ++i) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    // A failed allocation stops the loop here. The chapters already made are kept, each with its
    // label.
    if (chapter == nullptr) break;
    format.chapters[format.nb_chapters++] = chapter;  // the context frees it from here on
    chapter->id = static_cast<int64_t>(i + 1);
    chapter->time_base = kNinetyKilohertz;
    chapter->start = origin + context.chapters[i].start;
    // Each chapter ends where the next starts, and the last ends at the source's end. For example,
    // origin 90000 with chapters at 0 and 45000 gives 90000 to 135000, then 135000 to sourceEnd.
    const int64_t next = i + 1 < context.chapters.size() ? origin + context.chapters[i + 1].start : sourceEnd;
    chapter->end = std::max(chapter->start, next);
    const std::string name = ChapterName(context.chapters[i].number);
    av_dict_set(&chapter->metadata, "title", name.c_str(), 0);
    // The names are English words, as mkvmerge labels a disc's chapters.
    labels.push_back(ChapterLabel{name, "eng", 0});
  }
  return labels;
}

}  // namespace quorvex::engine
