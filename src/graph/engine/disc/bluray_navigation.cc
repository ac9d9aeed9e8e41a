#include "graph/engine/disc/bluray_navigation.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

extern "C" {
#include <libbluray/bluray.h>
#include <libbluray/filesystem.h>
#include <libbluray/log_control.h>
#include <libbluray/meta_data.h>
}

#include "graph/engine/disc/disc_files.h"
#include "graph/engine/parse/bluray_info_reader.h"

namespace quorvex::engine {
namespace {

namespace fs = std::filesystem;

struct BlurayCloser {
  void operator()(BLURAY* disc) const { bd_close(disc); }
};

// libbluray reports every file it misses (a disc without menus has no
// MovieObject.bdmv); what matters to the user is told in our own lines.
void IgnoreLibblurayLog(const char*) {}

// The disc's files as libbluray asks for them, read through the media file
// system.
struct DiscFolder {
  MediaFileSystem& files;
  fs::path root;
};

struct DiscFile {
  BD_FILE_H handle{};  // first, so libbluray's handle leads to the rest
  std::unique_ptr<MediaFile> file;
  int64_t position = 0;
  int64_t size = 0;
};

DiscFile& Of(BD_FILE_H* handle) { return *static_cast<DiscFile*>(handle->internal); }

void CloseFile(BD_FILE_H* handle) { std::unique_ptr<DiscFile> owned(&Of(handle)); }

int64_t SeekFile(BD_FILE_H* handle, int64_t offset, int32_t origin) {
  DiscFile& file = Of(handle);
  int64_t base = 0;
  if (origin == SEEK_CUR) base = file.position;
  if (origin == SEEK_END) base = file.size;
  if (offset < -base || offset > INT64_MAX - base) return -1;
  const int64_t position = base + offset;
  if (!file.file->Seek(position).ok()) return -1;
  file.position = position;
  return position;
}

int64_t TellFile(BD_FILE_H* handle) { return Of(handle).position; }

int EndOfFile(BD_FILE_H* handle) { return Of(handle).position >= Of(handle).size ? 1 : 0; }

int64_t ReadFile(BD_FILE_H* handle, uint8_t* buffer, int64_t size) {
  DiscFile& file = Of(handle);
  int64_t done = 0;
  while (done < size) {
    size_t count = 0;
    if (!file.file->Read(buffer + done, static_cast<size_t>(size - done), &count).ok()) return done > 0 ? done : -1;
    if (count == 0) break;
    done += static_cast<int64_t>(count);
  }
  file.position += done;
  return done;
}

int64_t RefuseWrite(BD_FILE_H*, const uint8_t*, int64_t) { return -1; }

BD_FILE_H* OpenFile(void* folder, const char* relative) {
  const DiscFolder& disc = *static_cast<DiscFolder*>(folder);
  const std::optional<fs::path> path = ResolveInDisc(disc.files, disc.root, relative);
  if (!path) return nullptr;
  std::unique_ptr<MediaFile> media;
  if (!disc.files.OpenForReading(path->string(), &media).ok()) return nullptr;
  auto file = std::make_unique<DiscFile>();
  file->size = media->Size();
  file->file = std::move(media);
  file->handle.internal = file.get();
  file->handle.close = &CloseFile;
  file->handle.seek = &SeekFile;
  file->handle.tell = &TellFile;
  file->handle.eof = &EndOfFile;
  file->handle.read = &ReadFile;
  file->handle.write = &RefuseWrite;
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
  if (directory.next >= directory.names.size()) return 1;
  const std::string& name = directory.names[directory.next++];
  std::snprintf(entry->d_name, sizeof entry->d_name, "%s", name.c_str());
  return 0;
}

BD_DIR_H* OpenDirectory(void* folder, const char* relative) {
  const DiscFolder& disc = *static_cast<DiscFolder*>(folder);
  const std::optional<fs::path> path = ResolveInDisc(disc.files, disc.root, relative);
  if (!path) return nullptr;
  auto directory = std::make_unique<DiscDirectory>();
  // The names in the letter case libbluray looks for ("00001.mpls",
  // "bdmt_eng.xml"); opening them finds them in any case.
  for (std::string& name : ListDiscFolder(disc.files, *path)) {
    if (name.size() < sizeof(BD_DIRENT::d_name)) directory->names.push_back(std::move(name));
  }
  directory->handle.internal = directory.get();
  directory->handle.close = &CloseDirectory;
  directory->handle.read = &ReadDirectory;
  return &directory.release()->handle;
}

// The languages of the clip's streams by PID, and the clip's first
// presentation time; from the backup copy when the first is unreadable.
void ReadClip(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& place, DiscContext& context,
              std::optional<int64_t>& start) {
  const std::string name = place.clip + ".clpi";
  bool found = false;
  for (const std::string& relative : {"BDMV/CLIPINF/" + name, "BDMV/BACKUP/CLIPINF/" + name}) {
    const std::optional<fs::path> path = ResolveInDisc(files, place.root, relative);
    if (!path) continue;
    found = true;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallDiscFile(files, *path);
    const std::optional<ClipInformation> clip = bytes ? ReadClipInformation(*bytes) : std::nullopt;
    if (!clip) continue;
    for (const auto& [pid, code] : clip->languages) {
      const std::string language = LanguageOfThreeLetterCode(code);
      if (!language.empty()) context.languages.emplace(pid, language);
    }
    if (clip->presentationStart) start = int64_t{2} * *clip->presentationStart;  // 45 kHz on the disc
    return;
  }
  const std::string first = (place.root / "BDMV" / "CLIPINF" / name).string();
  reporter.Report(first + (found ? ": damaged clip information" : ": No such file or directory") +
                  "; the tracks get no languages from the disc");
}

// The names of the playlists in a folder of the disc, in lower case.
void ListPlaylists(MediaFileSystem& files, const fs::path& root, std::string_view relative,
                   std::vector<std::string>& names) {
  const std::optional<fs::path> folder = ResolveInDisc(files, root, relative);
  if (!folder) return;
  for (std::string& name : ListDiscFolder(files, *folder)) {
    if (name.size() > 5 && name.ends_with(".mpls")) names.push_back(std::move(name));
  }
}

// A playlist as far as chapters go, from the backup copy when the first is
// unreadable.
std::optional<PlaylistSummary> ReadPlaylistSummary(MediaFileSystem& files, const fs::path& root,
                                                   const std::string& name) {
  for (const std::string& relative : {"BDMV/PLAYLIST/" + name, "BDMV/BACKUP/PLAYLIST/" + name}) {
    const std::optional<fs::path> path = ResolveInDisc(files, root, relative);
    const std::optional<std::vector<uint8_t>> bytes = path ? ReadSmallDiscFile(files, *path) : std::nullopt;
    const std::optional<Playlist> playlist = bytes ? ReadPlaylist(*bytes) : std::nullopt;
    if (!playlist) continue;
    PlaylistSummary summary;
    for (const PlayItem& item : playlist->items) {
      summary.clips.push_back(item.clip);
      if (item.outTime > item.inTime) summary.duration += uint64_t{2} * (item.outTime - item.inTime);
    }
    if (!playlist->items.empty()) summary.start = int64_t{2} * playlist->items.front().inTime;
    for (const PlaylistMark& mark : playlist->marks) {
      if (mark.entry && mark.playItem < playlist->items.size()) summary.marks.push_back(int64_t{2} * mark.time);
    }
    return summary;
  }
  return std::nullopt;
}

// The entry marks of the longest playlist that plays the clip alone.
void ReadChapters(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& place,
                  std::optional<int64_t> start, DiscContext& context) {
  std::vector<std::string> names;
  ListPlaylists(files, place.root, "BDMV/PLAYLIST", names);
  ListPlaylists(files, place.root, "BDMV/BACKUP/PLAYLIST", names);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<PlaylistSummary> playlists;
  for (const std::string& name : names) {
    if (std::optional<PlaylistSummary> playlist = ReadPlaylistSummary(files, place.root, name)) {
      playlists.push_back(std::move(*playlist));
    } else {
      reporter.Report((place.root / "BDMV" / "PLAYLIST" / name).string() + ": damaged playlist; no chapters from it");
    }
  }
  const std::optional<size_t> chosen = LongestPlaylistOf(playlists, place.clip);
  if (!chosen) return;
  std::vector<int64_t> marks = playlists[*chosen].marks;
  std::sort(marks.begin(), marks.end());
  marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
  // Without the clip information, the clip starts where the playlist
  // starts playing it.
  const int64_t origin = start.value_or(playlists[*chosen].start);
  for (const int64_t mark : marks) {
    if (mark >= origin) context.chapters.push_back(mark - origin);
  }
}

// The disc's name from its metadata (BDMV/META/DL), which libbluray reads.
void ReadDiscName(MediaFileSystem& files, const BlurayClipPlace& place, DiscContext& context) {
  if (!ResolveInDisc(files, place.root, "BDMV/META/DL")) return;
  bd_set_debug_handler(&IgnoreLibblurayLog);
  DiscFolder folder{files, place.root};
  const std::unique_ptr<BLURAY, BlurayCloser> disc(bd_init());
  if (disc == nullptr || bd_open_files(disc.get(), &folder, &OpenDirectory, &OpenFile) == 0) return;
  const META_DL* meta = bd_get_meta(disc.get());
  if (meta != nullptr && meta->di_name != nullptr) context.title = meta->di_name;
}

}  // namespace

DiscContext ReadBlurayContext(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& clip) {
  DiscContext context;
  std::optional<int64_t> start;
  ReadClip(files, reporter, clip, context, start);
  ReadChapters(files, reporter, clip, start, context);
  ReadDiscName(files, clip, context);
  return context;
}

}  // namespace quorvex::engine
