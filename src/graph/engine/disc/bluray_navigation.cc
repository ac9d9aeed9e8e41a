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

#include "graph/engine/disc/disc_files.h"
#include "graph/engine/disc/disc_metadata.h"
#include "graph/engine/parse/bluray_info_reader.h"

namespace quorvex::engine {
namespace {

namespace fs = std::filesystem;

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
    int number = 0;
    for (const PlaylistMark& mark : playlist->marks) {
      if (!mark.entry) continue;
      ++number;
      // A mark must lie where its play item plays its clip.
      const bool within = mark.playItem < playlist->items.size() &&
                          playlist->items[mark.playItem].inTime <= mark.time &&
                          mark.time < playlist->items[mark.playItem].outTime;
      if (within) {
        summary.marks.push_back(DiscChapter{int64_t{2} * mark.time, number});
      } else {
        ++summary.marksOutside;
      }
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
  std::vector<std::string> playlistNames;
  for (const std::string& name : names) {
    const std::string path = (place.root / "BDMV" / "PLAYLIST" / name).string();
    if (std::optional<PlaylistSummary> playlist = ReadPlaylistSummary(files, place.root, name)) {
      playlists.push_back(std::move(*playlist));
      playlistNames.push_back(path);
    } else {
      reporter.Report(path + ": damaged playlist; no chapters from it");
    }
  }
  const std::optional<size_t> chosen = LongestPlaylistOf(playlists, place.clip);
  if (!chosen) return;
  const PlaylistSummary& playlist = playlists[*chosen];
  if (playlist.marksOutside > 0) {
    reporter.Report(playlistNames[*chosen] + ": " + std::to_string(playlist.marksOutside) +
                    (playlist.marksOutside == 1 ? " chapter mark lies" : " chapter marks lie") +
                    " outside the clip's playing time; left out");
  }
  std::vector<DiscChapter> marks = playlist.marks;
  std::stable_sort(marks.begin(), marks.end(), [](const DiscChapter& a, const DiscChapter& b) { return a.start < b.start; });
  // Without the clip information, the clip starts where the playlist
  // starts playing it.
  const int64_t origin = start.value_or(playlist.start);
  for (const DiscChapter& mark : marks) {
    // Two marks at one time are one chapter to a player.
    if (mark.start < origin || (!context.chapters.empty() && context.chapters.back().start == mark.start - origin)) {
      continue;
    }
    context.chapters.push_back(DiscChapter{mark.start - origin, mark.number});
  }
}

// The disc's name from its metadata (BDMV/META/DL/bdmt_<language>.xml), the
// English file first. A damaged file is told in one line and the next
// language's serves.
void ReadDiscName(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& place, DiscContext& context) {
  const std::optional<fs::path> folder = ResolveInDisc(files, place.root, "BDMV/META/DL");
  if (!folder) return;
  std::vector<std::string> names;
  for (std::string& name : ListDiscFolder(files, *folder)) {
    if (name.starts_with("bdmt_") && name.ends_with(".xml")) names.push_back(std::move(name));
  }
  std::stable_partition(names.begin(), names.end(), [](const std::string& name) { return name == "bdmt_eng.xml"; });
  for (const std::string& name : names) {
    const std::optional<fs::path> path = ResolveInDisc(files, *folder, name);
    if (!path) continue;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallDiscFile(files, *path);
    std::string reason = "cannot be read";
    if (bytes) {
      const DiscMetadata metadata = ReadDiscMetadata(*bytes);
      if (metadata.readable) {
        context.title = metadata.name;
        return;
      }
      reason = "damaged disc metadata (" + metadata.problem + ")";
    }
    reporter.Report(path->string() + ": " + reason + "; the disc's name is not taken from it");
  }
}

}  // namespace

DiscContext ReadBlurayContext(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& clip) {
  DiscContext context;
  std::optional<int64_t> start;
  ReadClip(files, reporter, clip, context, start);
  ReadChapters(files, reporter, clip, start, context);
  ReadDiscName(files, reporter, clip, context);
  return context;
}

}  // namespace quorvex::engine
