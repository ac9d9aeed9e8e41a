/*
 * Reads a Blu-ray clip's stream languages, its first presentation time, the chapter marks of a
 * playlist that plays it, and the disc's name, all through libbluray. libbluray reaches the disc's
 * files through callback tables built here (OpenFile, OpenDirectory), which read through
 * MediaFileSystem and match each path part in any letter case. ReadBlurayContext mutes libbluray's
 * log, then reads the clip information first, because its start time anchors the chapters the
 * playlist pass turns into clip-relative times.
 */
#include "graph/engine/bluray_navigation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

extern "C" {
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>
#include <libbluray/filesystem.h>
#include <libbluray/log_control.h>
#include <libbluray/meta_data.h>
}

#include "platform/diagnostics.h"
#include "text/fold.h"

namespace quorvex::engine {
namespace {

namespace fs = std::filesystem;

// unique_ptr deleters that hand each libbluray object back to its own free function.
struct BlurayCloser {
  void operator()(BLURAY* disc) const { bd_close(disc); }
};
struct ClipInformationFree {
  void operator()(CLPI_CL* clip) const { bd_free_clpi(clip); }
};
struct TitleInfoFree {
  void operator()(BLURAY_TITLE_INFO* title) const { bd_free_title_info(title); }
};

// libbluray reports every file it misses (a disc without menus has no
// MovieObject.bdmv); what matters to the user is told in our own lines.
void IgnoreLibblurayLog(const char*) {}

// Finds `relative` ("BDMV/PLAYLIST/00001.mpls") under `root`, each of its
// parts in any letter case: discs copied through other systems arrive in
// lower case.
std::optional<fs::path> Resolve(const fs::path& root, std::string_view relative) {
  // Walks `relative` one part at a time. An exact name is tried first; otherwise the first
  // directory entry that matches under case folding is taken. Empty and "." parts are skipped, so
  // "BDMV//PLAYLIST" resolves like "BDMV/PLAYLIST". A missing part, or a folder that cannot be
  // listed, gives nullopt.
  fs::path current = root;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string part(relative.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".") continue;
    std::error_code error;
    if (fs::exists(current / part, error)) {
      current /= part;
      continue;
    }
    std::optional<fs::path> found;
    for (fs::directory_iterator entry(current, error), last; !error && entry != last; entry.increment(error)) {
      if (SameTextFold(entry->path().filename().string(), part)) {
        found = entry->path();
        break;
      }
    }
    if (!found) return std::nullopt;
    current = *found;
  }
  return current;
}

// The disc's files as libbluray asks for them, read through the media file
// system.
struct DiscFolder {
  MediaFileSystem& files;
  fs::path root;
};

struct DiscFile {
  BD_FILE_H handle{};  // first, so libbluray's handle leads to the rest
  std::unique_ptr<MediaFile> file;
  // Kept here so tell and eof can answer without asking the file.
  int64_t position = 0;
  int64_t size = 0;
};

DiscFile& Of(BD_FILE_H* handle) { return *static_cast<DiscFile*>(handle->internal); }

// Taking ownership deletes the DiscFile, with its MediaFile and the handle inside it, so libbluray
// must not touch the handle after close.
void CloseFile(BD_FILE_H* handle) { std::unique_ptr<DiscFile> owned(&Of(handle)); }

int64_t SeekFile(BD_FILE_H* handle, int64_t offset, int32_t origin) {
  DiscFile& file = Of(handle);
  int64_t base = 0;
  if (origin == SEEK_CUR) base = file.position;
  if (origin == SEEK_END) base = file.size;
  // Rejects a target below zero and a sum beyond INT64_MAX. With a size of 1000, SEEK_END with
  // -1001 fails, and so does a negative offset with SEEK_SET (base 0).
  if (offset < -base || offset > INT64_MAX - base) return -1;
  FileError error;
  const int64_t position = file.file->Seek(base + offset, error);
  // The position changes only when the file accepts the seek.
  if (position < 0) return -1;
  file.position = position;
  return position;
}

int64_t TellFile(BD_FILE_H* handle) { return Of(handle).position; }

int EndOfFile(BD_FILE_H* handle) { return Of(handle).position >= Of(handle).size ? 1 : 0; }

// Loops because one Read may return fewer bytes than asked for. A zero count ends the loop at end
// of file, and an error before any byte arrives gives -1.
int64_t ReadFile(BD_FILE_H* handle, uint8_t* buffer, int64_t size) {
  DiscFile& file = Of(handle);
  int64_t done = 0;
  while (done < size) {
    FileError error;
    const int64_t count = file.file->Read(buffer + done, static_cast<size_t>(size - done), error);
    if (count < 0) return done > 0 ? done : -1;
    if (count == 0) break;
    done += count;
  }
  file.position += done;
  return done;
}

// The disc is only read; every write fails.
int64_t RefuseWrite(BD_FILE_H*, const uint8_t*, int64_t) { return -1; }

BD_FILE_H* OpenFile(void* folder, const char* relative) {
  const DiscFolder& disc = *static_cast<DiscFolder*>(folder);
  const std::optional<fs::path> path = Resolve(disc.root, relative);
  if (!path) return nullptr;
  FileError error;
  std::unique_ptr<MediaFile> media = disc.files.OpenForReading(path->string(), error);
  if (media == nullptr) return nullptr;
  auto file = std::make_unique<DiscFile>();
  // The size is read once, at open; EndOfFile and SEEK_END use this copy.
  file->size = media->Size();
  file->file = std::move(media);
  file->handle.internal = file.get();
  file->handle.close = &CloseFile;
  file->handle.seek = &SeekFile;
  file->handle.tell = &TellFile;
  file->handle.eof = &EndOfFile;
  file->handle.read = &ReadFile;
  file->handle.write = &RefuseWrite;
  // Ownership passes to libbluray through the handle until CloseFile frees it.
  return &file.release()->handle;
}

struct DiscDirectory {
  BD_DIR_H handle{};  // first, as for files
  std::vector<std::string> names;
  size_t next = 0;
};

DiscDirectory& Of(BD_DIR_H* handle) { return *static_cast<DiscDirectory*>(handle->internal); }

void CloseDirectory(BD_DIR_H* handle) { std::unique_ptr<DiscDirectory> owned(&Of(handle)); }

int ReadDirectory(BD_DIR_H* handle, BD_DIRENT* entry) {
  DiscDirectory& directory = Of(handle);
  // 1 tells libbluray the listing is over; 0 means `entry` holds a name.
  if (directory.next >= directory.names.size()) return 1;
  const std::string& name = directory.names[directory.next++];
  std::snprintf(entry->d_name, sizeof entry->d_name, "%s", name.c_str());
  return 0;
}

// Lists the folder once, at open, lower-cased through the fold table and sorted, so reads simply
// step through `names`.
BD_DIR_H* OpenDirectory(void* folder, const char* relative) {
  const DiscFolder& disc = *static_cast<DiscFolder*>(folder);
  const std::optional<fs::path> path = Resolve(disc.root, relative);
  if (!path) return nullptr;
  auto directory = std::make_unique<DiscDirectory>();
  std::error_code error;
  for (fs::directory_iterator entry(*path, error), last; !error && entry != last; entry.increment(error)) {
    // The names in the letter case libbluray looks for ("00001.mpls",
    // "bdmt_eng.xml"); opening them finds them in any case.
    std::string name;
    for (const char c : entry->path().filename().string()) {
      name += static_cast<char>(LowerFold1252[static_cast<uint8_t>(c)]);
    }
    // A name that would not fit in d_name with its terminator is left out, not cut, because a cut
    // name would not resolve.
    if (name.size() < sizeof(BD_DIRENT::d_name)) directory->names.push_back(std::move(name));
  }
  // A listing broken partway through is refused as a whole.
  if (error) return nullptr;
  std::sort(directory->names.begin(), directory->names.end());
  directory->handle.internal = directory.get();
  directory->handle.close = &CloseDirectory;
  directory->handle.read = &ReadDirectory;
  return &directory.release()->handle;
}

// The field need not be null-terminated; strnlen stops at its size.
std::string Text(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The languages of the clip's streams by PID, and the clip's first
// presentation time; from the backup copy when the first is unreadable.
void ReadClipInformation(const BlurayClipPlace& place, DiscContext& context, std::optional<int64_t>& start) {
  // Tries the main copy, then the backup. `found` records whether any copy resolved, which decides
  // the message. The first copy libbluray can parse ends the search.
  const std::string name = place.clip + ".clpi";
  bool found = false;
  for (const std::string& relative : {"BDMV/CLIPINF/" + name, "BDMV/BACKUP/CLIPINF/" + name}) {
    const std::optional<fs::path> path = Resolve(place.root, relative);
    if (!path) continue;
    found = true;
    // libbluray reads the file itself.
    const std::unique_ptr<CLPI_CL, ClipInformationFree> clip(bd_read_clpi(path->string().c_str()));
    if (clip == nullptr) continue;
    for (unsigned p = 0; p < clip->program.num_prog; ++p) {
      const CLPI_PROG& program = clip->program.progs[p];
      for (unsigned s = 0; s < program.num_streams; ++s) {
        const CLPI_PROG_STREAM& stream = program.streams[s];
        const std::string language = LanguageOfThreeLetterCode(Text(stream.lang, sizeof stream.lang));
        // emplace keeps the first language seen for a PID.
        if (!language.empty()) context.languages.emplace(stream.pid, language);
      }
    }
    const CLPI_SEQ_INFO& sequence = clip->sequence;
    if (sequence.num_atc_seq > 0 && sequence.atc_seq[0].num_stc_seq > 0) {
      // 45 kHz on the disc.
      start = int64_t{2} * sequence.atc_seq[0].stc_seq[0].presentation_start_time;
    }
    return;
  }
  // The message always names the main copy's path, even when a backup was also tried.
  const std::string first = (place.root / "BDMV" / "CLIPINF" / name).string();
  Diagnose(first + (found ? ": damaged clip information" : ": No such file or directory") +
           "; the tracks get no languages from the disc");
}

// The entry marks of the longest playlist that plays the clip alone, and
// the disc's name.
void ReadPlaylists(MediaFileSystem& files, const BlurayClipPlace& place, std::optional<int64_t> start,
                   DiscContext& context) {
  // `folder` is declared before `disc`, so it outlives the disc, which libbluray reads through its
  // address until bd_close.
  DiscFolder folder{files, place.root};
  const std::unique_ptr<BLURAY, BlurayCloser> disc(bd_init());
  if (disc == nullptr || bd_open_files(disc.get(), &folder, &OpenDirectory, &OpenFile) == 0) {
    Diagnose((place.root / "BDMV").string() + ": the disc's playlists cannot be read; no chapters from the disc");
    return;
  }
  std::vector<PlaylistSummary> playlists;
  const uint32_t count = bd_get_titles(disc.get(), TITLES_ALL, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const std::unique_ptr<BLURAY_TITLE_INFO, TitleInfoFree> title(bd_get_title_info(disc.get(), i, 0));
    // The summary is added before the null check, so a title that cannot be read still holds its
    // place as an empty entry.
    PlaylistSummary& playlist = playlists.emplace_back();
    if (title == nullptr) continue;
    playlist.duration = title->duration;
    for (uint32_t c = 0; c < title->clip_count; ++c) {
      playlist.clips.push_back(Text(title->clips[c].clip_id, sizeof title->clips[c].clip_id));
    }
    for (uint32_t m = 0; m < title->chapter_count; ++m) {
      const BLURAY_TITLE_CHAPTER& chapter = title->chapters[m];
      if (chapter.clip_ref >= title->clip_count) continue;
      // Playlist time back to the clip's own clock.
      const BLURAY_CLIP_INFO& clip = title->clips[chapter.clip_ref];
      // Moves playlist time onto the clip's clock. With the clip starting at 0 in the playlist, an
      // in_time of 900000 and a chapter at 450000, the mark is 1350000.
      playlist.marks.push_back(static_cast<int64_t>(chapter.start - clip.start_time + clip.in_time));
    }
    if (title->clip_count > 0) playlist.start = static_cast<int64_t>(title->clips[0].in_time);
  }
  if (const std::optional<size_t> chosen = LongestPlaylistOf(playlists, place.clip)) {
    std::vector<int64_t> marks = playlists[*chosen].marks;
    std::sort(marks.begin(), marks.end());
    // Sorted and deduplicated, so marks at the same time make one chapter.
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    // Without the clip information, the clip starts where the playlist
    // starts playing it.
    const int64_t origin = start.value_or(playlists[*chosen].start);
    for (const int64_t mark : marks) {
      // Marks before the origin are dropped; the rest become times from the origin. With origin
      // 900000, a mark at 1350000 becomes 450000.
      if (mark >= origin) context.chapters.push_back(mark - origin);
    }
  }
  const META_DL* meta = bd_get_meta(disc.get());
  // The disc name is taken only when the metadata and its name field are both present.
  if (meta != nullptr && meta->di_name != nullptr) context.title = meta->di_name;
}

}  // namespace

DiscContext ReadBlurayContext(MediaFileSystem& files, const BlurayClipPlace& clip) {
  // The handler is process-wide and is set again on each call.
  bd_set_debug_handler(&IgnoreLibblurayLog);
  DiscContext context;
  std::optional<int64_t> start;
  ReadClipInformation(clip, context, start);
  ReadPlaylists(files, clip, start, context);
  return context;
}

}  // namespace quorvex::engine
