#ifndef QUORVEX_GRAPH_ENGINE_DISC_DISC_CONTEXT_H_
#define QUORVEX_GRAPH_ENGINE_DISC_DISC_CONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/engine/disc/joined_file.h"
#include "graph/engine/parse/matroska_chapter_reader.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// A Blu-ray's or DVD's streams carry neither languages nor chapters: the
// disc keeps them in its navigation files beside the streams (clip
// information and playlists, a title set's IFO). A source that lies in a
// disc's folder gets them from there.

// A chapter a disc gives: where it starts, in 90 kHz ticks from the start
// of the source's presentation, and its number in the title ("Chapter 03"
// even when the source holds only the title's later chapters).
struct DiscChapter {
  int64_t start = 0;
  int number = 1;
  bool operator==(const DiscChapter&) const = default;
};

// What a disc's navigation files say about one of its stream files.
struct DiscContext {
  // ISO 639-2 codes by stream id: the PID in a transport stream, the start
  // code (sub-stream number for private stream 1) in a programme stream.
  std::map<int, std::string> languages;
  // The chapters, in order, timed from the start of the source's
  // presentation: a Blu-ray clip's first presentation time, a VOB's start.
  std::vector<DiscChapter> chapters;
  // Where on the source's own clock (90 kHz) the chapters count from, when
  // that is not the source's first packet: a VOB file that begins in the
  // middle of a cell counts from its first VOB unit.
  std::optional<int64_t> chapterOrigin;
  std::string title;  // the disc's name, when it gives one
};

// A disc's title given as the source: the stretches of its stream files
// that play it, in order, and what the disc says of it (languages, chapters
// on the title's own timeline).
struct DiscTitle {
  std::vector<std::string> files;  // the stream files, by full name
  std::vector<FileStretch> stretches;
  DiscContext context;
  // A Blu-ray title: the clips it plays, in order, each from IN to OUT on
  // its own clock. Their bytes cannot be joined (each clip runs on a clock
  // of its own, and plays only part of its file), so the stretches then
  // hold the first clip alone, for the stream descriptions, and the
  // packets come clip by clip.
  struct Clip {
    size_t file = 0;  // which of `files`
    int64_t in = 0;   // 90 kHz
    int64_t out = 0;
  };
  std::vector<Clip> clips;
  std::vector<int64_t> sizes;  // each file's size then, for progress over the title
};

// A stream file of a Blu-ray: BDMV/STREAM/<clip>.m2ts, in any letter case.
// The finders take the source's name from the root.
struct BlurayClipPlace {
  std::filesystem::path root;  // the folder holding BDMV
  std::string clip;            // "00800"
};
std::optional<BlurayClipPlace> FindBlurayClip(const std::filesystem::path& source);

// A title VOB of a DVD: VIDEO_TS/VTS_<titleSet>_<part>.VOB, part 1 to 9, in
// any letter case.
struct DvdVobPlace {
  std::filesystem::path folder;  // the VIDEO_TS folder
  std::string name;              // the VOB's file name as given
  int titleSet;
  int part;
};
std::optional<DvdVobPlace> FindDvdVob(const std::filesystem::path& source);

// The ISO 639-2 (bibliographic) code Matroska wants for a DVD's ISO 639-1
// code; empty for a code that names no language.
std::string LanguageOfTwoLetterCode(std::string_view code);
// The ISO 639-2 (bibliographic) code for a Blu-ray's three-letter code,
// which may be of either form ("deu" gives "ger"); empty for a code that
// is none.
std::string LanguageOfThreeLetterCode(std::string_view code);

// A playlist as far as chapters go: the clips it plays, in order, and its
// entry marks on the clips' own clock.
struct PlaylistSummary {
  uint64_t duration = 0;
  std::vector<std::string> clips;
  int64_t start = 0;                // where its first clip starts playing, 90 kHz
  std::vector<DiscChapter> marks;   // 90 kHz, numbered among the entry marks
  size_t marksOutside = 0;          // entry marks outside their play item, left out
};
// The longest playlist that plays `clip` and nothing else; the first of
// equally long ones.
std::optional<size_t> LongestPlaylistOf(const std::vector<PlaylistSummary>& playlists, std::string_view clip);

// A cell of a DVD programme chain: its sectors within the title set's VOBs
// and its playing time in 90 kHz ticks (0 for the further angles of an
// angle block, which play instead of the first; nothing when the disc gives
// no valid time).
struct DvdCell {
  uint32_t firstSector = 0;
  uint32_t lastSector = 0;
  std::optional<int64_t> duration = 0;
};
// A chapter of a DVD title: the cell it starts with (from 0), its number.
struct DvdChapterCell {
  size_t cell = 0;
  int number = 1;
};
// Where a VOB file begins on the title's timeline: in cell `cell`, `elapsed`
// ticks after that cell's start.
struct DvdVobStart {
  size_t cell = 0;
  int64_t elapsed = 0;
};
struct ChaptersOfVob {
  std::vector<DiscChapter> chapters;
  // Chapters within the VOB left out because a cell before them has no
  // valid playing time.
  size_t untimed = 0;
};
// The chapters that start within the sectors [vobFirst, vobEnd) of one VOB
// file, timed by the title's cells from where the VOB begins.
ChaptersOfVob ChaptersWithinVob(const std::vector<DvdCell>& cells, const std::vector<DvdChapterCell>& chapters,
                                uint32_t vobFirst, uint32_t vobEnd, DvdVobStart vobStart);

// Reads what the disc's files say about the source; nothing when the source
// lies in no disc folder. A missing or damaged disc file is reported in one
// line and leaves out what it would have given.
DiscContext ReadDiscContext(MediaFileSystem& files, Reporter& reporter, const std::filesystem::path& source);

// A title's length, 90 kHz ticks, as the line naming the chosen title
// shows it: "1:52:04".
std::string TitleLength(int64_t ticks);

// The disc title `source` names, when it names one (see FindDvdTitleSource):
// ok and nothing in `*title` for a source that names no title.
Status ReadDiscTitle(MediaFileSystem& files, Reporter& reporter, const std::filesystem::path& source,
                     std::optional<DiscTitle>* title);

// Gives the source's streams their languages (the disc's first, see
// ApplyStreamLanguages), the source its chapters "Chapter 01", "Chapter 02", ... (where it has
// none) and its title (where it has none). Answers the chapters' labels,
// whose language travels as a Matroska source's chapter languages do.
std::vector<ChapterLabel> ApplyDiscContext(const DiscContext& context, AVFormatContext& format);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_DISC_CONTEXT_H_
