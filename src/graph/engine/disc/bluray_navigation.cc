/*
 * Reads Blu-ray navigation with its own readers for clip information, playlists, the index and
 * movie objects, reaching files through the disc_files helpers, which match names in any letter
 * case. FindBlurayTitleSource decides from a path whether it names a playlist, a BDMV folder or a
 * disc root. ReadBlurayTitle then reads the named playlist, or picks the main title; it opens each
 * clip file once, takes languages from the clips and lets the playlist's table override them, lays
 * the entry marks on the title's timeline and reads the disc name. ReadBlurayContext serves a
 * single clip instead. Every navigation file is tried under BDMV and then BDMV/BACKUP, and damage
 * is reported, not made fatal.
 */
#include "graph/engine/disc/bluray_navigation.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "graph/engine/disc/disc_files.h"
#include "graph/engine/disc/disc_metadata.h"
#include "graph/engine/parse/bluray_index_reader.h"
#include "graph/engine/parse/bluray_info_reader.h"
#include "text/fold.h"

namespace quorvex::engine {
namespace {

namespace fs = std::filesystem;

// The languages of the clip's streams by PID, and the clip's first
// presentation time; from the backup copy when the first is unreadable.
void ReadClip(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& place, DiscContext& context,
              std::optional<int64_t>& start) {
  const std::string name = place.clip + ".clpi";
  bool found = false;
  // The first copy that resolves, reads and parses wins; `found` only chooses between the two
  // messages.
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
    // Multiplying by 2 turns 45 kHz into 90 kHz, the unit every later time in this file uses.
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
    // Needs more than five characters, so a bare ".mpls" is skipped.
    if (name.size() > 5 && name.ends_with(".mpls")) names.push_back(std::move(name));
  }
}

// A playlist as far as chapters go, from the backup copy when the first is
// unreadable.
std::optional<PlaylistSummary> ReadPlaylistSummary(MediaFileSystem& files, const fs::path& root,
                                                   const std::string& name) {
  // A copy that cannot be resolved, read or parsed passes on to the backup; if both fail the
  // answer is nullopt.
  for (const std::string& relative : {"BDMV/PLAYLIST/" + name, "BDMV/BACKUP/PLAYLIST/" + name}) {
    const std::optional<fs::path> path = ResolveInDisc(files, root, relative);
    const std::optional<std::vector<uint8_t>> bytes = path ? ReadSmallDiscFile(files, *path) : std::nullopt;
    const std::optional<Playlist> playlist = bytes ? ReadPlaylist(*bytes) : std::nullopt;
    if (!playlist) continue;
    PlaylistSummary summary;
    for (const PlayItem& item : playlist->items) {
      summary.clips.push_back(item.clip);
      // Items with out at or before in add nothing. In 1000, out 46000 adds 2 × 45000 = 90000.
      if (item.outTime > item.inTime) summary.duration += uint64_t{2} * (item.outTime - item.inTime);
    }
    if (!playlist->items.empty()) summary.start = int64_t{2} * playlist->items.front().inTime;
    int number = 0;
    for (const PlaylistMark& mark : playlist->marks) {
      // Marks that are not entry marks are skipped without a number. Every entry mark counts, even
      // one left out below, so chapters keep the disc's numbering: if the third entry mark lies
      // outside, the next one is still number 4.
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
  // Both folders are listed and duplicates removed, so a playlist that has a backup copy is read
  // once.
  ListPlaylists(files, place.root, "BDMV/BACKUP/PLAYLIST", names);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<PlaylistSummary> playlists;
  std::vector<std::string> playlistNames;
  for (const std::string& name : names) {
    // The reported path is the main folder's, even when the backup copy was the one read.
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
  // Marks left out were counted while reading; they are reported only for the chosen playlist.
  if (playlist.marksOutside > 0) {
    reporter.Report(playlistNames[*chosen] + ": " + std::to_string(playlist.marksOutside) +
                    (playlist.marksOutside == 1 ? " chapter mark lies" : " chapter marks lie") +
                    " outside the clip's playing time; left out");
  }
  std::vector<DiscChapter> marks = playlist.marks;
  // Stable, so marks at equal times keep the disc's order and the first one's number survives.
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
  // Moves bdmt_eng.xml to the front; the other files keep their listing order.
  std::stable_partition(names.begin(), names.end(), [](const std::string& name) { return name == "bdmt_eng.xml"; });
  for (const std::string& name : names) {
    const std::optional<fs::path> path = ResolveInDisc(files, *folder, name);
    if (!path) continue;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallDiscFile(files, *path);
    // The first file that reads and parses gives the name; each failure before it is reported with
    // its reason.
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

// A playlist read whole, from its backup copy when the first is damaged or
// unreadable. `found` tells whether either copy exists.
std::optional<Playlist> ReadPlaylistOrBackup(MediaFileSystem& files, const fs::path& root, const fs::path& given,
                                             bool* found) {
  // The given path first, then the same file name in the backup folder.
  std::vector<fs::path> copies = {given};
  if (const std::optional<fs::path> backup =
          ResolveInDisc(files, root, "BDMV/BACKUP/PLAYLIST/" + given.filename().string())) {
    copies.push_back(*backup);
  }
  *found = false;
  for (const fs::path& path : copies) {
    // Only a regular file counts as found; a folder or a missing path is skipped.
    if (files.KindOf(path.string()) != PathKind::kRegularFile) continue;
    *found = true;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallDiscFile(files, path);
    if (std::optional<Playlist> playlist = bytes ? ReadPlaylist(*bytes) : std::nullopt) return playlist;
  }
  return std::nullopt;
}

// A playlist the disc offers as a title.
struct TitleCandidate {
  fs::path path;
  Playlist playlist;
  int64_t length = 0;  // 90 kHz, each clip counted once
  size_t clips = 0;
  size_t backSteps = 0;  // items that play a clip numbered below the one before
};

TitleCandidate Candidate(fs::path path, Playlist playlist) {
  TitleCandidate candidate{std::move(path), std::move(playlist)};
  std::vector<std::string> seen;
  for (size_t i = 0; i < candidate.playlist.items.size(); ++i) {
    const PlayItem& item = candidate.playlist.items[i];
    // Compares names as strings, which orders equal-width numbered names as numbers: clips 00001,
    // 00003, 00002 give one back step.
    if (i > 0 && item.clip < candidate.playlist.items[i - 1].clip) ++candidate.backSteps;
    // A clip played again adds nothing to the length; only its first item's in/out counts.
    if (std::find(seen.begin(), seen.end(), item.clip) != seen.end()) continue;
    seen.push_back(item.clip);
    candidate.length += int64_t{2} * (item.outTime - item.inTime);
  }
  candidate.clips = seen.size();
  return candidate;
}

// A small navigation file of the disc read by `read`, from its backup
// copy when the first gives nothing.
template <class Read>
auto ReadWithBackup(MediaFileSystem& files, const fs::path& root, const std::string& name, Read read)
    -> decltype(read(std::span<const uint8_t>())) {
  for (const std::string& relative : {"BDMV/" + name, "BDMV/BACKUP/" + name}) {
    const std::optional<fs::path> path = ResolveInDisc(files, root, relative);
    const std::optional<std::vector<uint8_t>> bytes = path ? ReadSmallDiscFile(files, *path) : std::nullopt;
    if (!bytes) continue;
    if (auto value = read(std::span<const uint8_t>(*bytes))) return value;
  }
  return std::nullopt;
}

// The playlist the disc's first title plays through its movie object,
// where the disc's index and movie objects tell it.
std::optional<uint32_t> FirstTitlePlaylist(MediaFileSystem& files, const fs::path& root) {
  // The index gives the first title's movie object, and that object's commands give the playlist
  // number; a failure at either step gives nullopt.
  const std::optional<uint16_t> object = ReadWithBackup(
      files, root, "index.bdmv", [](std::span<const uint8_t> bytes) { return ReadFirstTitleObject(bytes); });
  if (!object) return std::nullopt;
  return ReadWithBackup(files, root, "MovieObject.bdmv",
                        [&](std::span<const uint8_t> bytes) { return ReadPlayedPlaylist(bytes, *object); });
}

std::string PlaylistName(uint32_t number) {
  char name[16];
  // Five digits, zero-padded: 1 becomes "00001.mpls". 16 bytes hold the largest uint32 (10
  // digits), the suffix and the terminator.
  std::snprintf(name, sizeof name, "%05u.mpls", number);
  return name;
}

// The main title of a disc: the playlist its first title plays, where that
// can be read; else the longest playlist, each clip counted once (a loop
// or a repeated logo is no longer for it). Of equally long ones, the one
// that plays its clips most nearly in the order of their numbers, as the
// film's clips are authored; decoys shuffle them.
std::optional<TitleCandidate> ChooseMainTitle(MediaFileSystem& files, Reporter& reporter, const fs::path& root) {
  std::vector<std::string> names;
  ListPlaylists(files, root, "BDMV/PLAYLIST", names);
  ListPlaylists(files, root, "BDMV/BACKUP/PLAYLIST", names);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<TitleCandidate> candidates;
  for (const std::string& name : names) {
    // The main folder's copy is preferred; a playlist found only in the backup is named by its
    // backup path.
    std::optional<fs::path> path = ResolveInDisc(files, root, "BDMV/PLAYLIST/" + name);
    if (!path) path = ResolveInDisc(files, root, "BDMV/BACKUP/PLAYLIST/" + name);
    if (!path) continue;
    bool found = false;
    std::optional<Playlist> playlist = ReadPlaylistOrBackup(files, root, *path, &found);
    if (!playlist) {
      reporter.Report(path->string() + ": damaged playlist, and its backup; not a title to choose");
      continue;
    }
    TitleCandidate candidate = Candidate(*path, std::move(*playlist));
    // A playlist whose length is zero or less plays nothing and cannot be chosen.
    if (candidate.length > 0) candidates.push_back(std::move(candidate));
  }
  if (candidates.empty()) return std::nullopt;
  // The longer one wins; at equal length, fewer back steps wins. At 5400000 ticks each, a playlist
  // with 0 back steps beats one with 3.
  const auto better = [](const TitleCandidate& a, const TitleCandidate& b) {
    if (a.length != b.length) return a.length > b.length;
    return a.backSteps < b.backSteps;
  };
  const TitleCandidate* chosen = nullptr;
  std::string why = "the longest playlist";
  if (const std::optional<uint32_t> played = FirstTitlePlaylist(files, root)) {
    for (const TitleCandidate& candidate : candidates) {
      // Playlist names are compared case-insensitively against the zero-padded number.
      if (SameTextFold(candidate.path.filename().string(), PlaylistName(*played))) {
        chosen = &candidate;
        why = "the playlist the disc's first title plays";
      }
    }
  }
  if (chosen == nullptr) {
    // Only a strictly better candidate replaces the current one, so on a full tie the earliest
    // name in sorted order stays.
    chosen = &candidates.front();
    for (const TitleCandidate& candidate : candidates) {
      if (better(candidate, *chosen)) chosen = &candidate;
    }
  }
  // The path runs …/BDMV/PLAYLIST/<name>; two steps up names BDMV in the report.
  const fs::path bdmv = chosen->path.parent_path().parent_path();
  std::string line = bdmv.string() + ": playlist " + chosen->path.filename().string() + ", " + why + ", " +
                     TitleLength(chosen->length) + " in " + std::to_string(chosen->clips) +
                     (chosen->clips == 1 ? " clip" : " clips");
  std::string others;
  for (const TitleCandidate& candidate : candidates) {
    // Lists the others within a tenth of the chosen length. With the chosen at 1000, 905 is listed
    // (95 × 10 = 950 ≤ 1000) and 890 is not (1100 > 1000).
    if (&candidate == chosen || std::abs(candidate.length - chosen->length) * 10 > chosen->length) continue;
    others += (others.empty() ? "" : ", ") + std::string("playlist ") + candidate.path.filename().string() + " (" +
              TitleLength(candidate.length) + ")";
  }
  if (!others.empty()) line += "; as long within 10 %: " + others;
  reporter.Report(line);
  return *chosen;
}

bool IsPlaylistName(std::string_view name) {
  // The ".mpls" suffix in any case, with at least one character before it.
  return name.size() > 5 && SameTextFold(name.substr(name.size() - 5), ".mpls");
}

}  // namespace

std::optional<BlurayTitleSource> FindBlurayTitleSource(MediaFileSystem& files, const fs::path& source) {
  // Normalising first means a trailing slash leaves an empty file name, and the folder itself is
  // taken instead.
  const fs::path file = source.lexically_normal();
  fs::path named = file;
  if (named.filename().empty()) named = named.parent_path();  // "disc/"
  const std::string name = named.filename().string();
  if (IsPlaylistName(name)) {
    // BDMV/PLAYLIST/<name> or BDMV/BACKUP/PLAYLIST/<name>.
    fs::path bdmv = named.parent_path().parent_path();
    if (SameTextFold(bdmv.filename().string(), "BACKUP")) bdmv = bdmv.parent_path();
    return BlurayTitleSource{bdmv.parent_path(), named};
  }
  if (files.KindOf(named.string()) != PathKind::kDirectory) return std::nullopt;
  const auto holdsPlaylists = [&files](const fs::path& bdmv) {
    const std::optional<fs::path> playlists = ResolveInDisc(files, bdmv, "PLAYLIST");
    return playlists && files.KindOf(playlists->string()) == PathKind::kDirectory;
  };
  // A folder named BDMV with a PLAYLIST folder inside stands for its parent. Otherwise, a folder
  // holding a BDMV folder is the root itself.
  if (SameTextFold(name, "BDMV") && holdsPlaylists(named)) return BlurayTitleSource{named.parent_path(), std::nullopt};
  if (const std::optional<fs::path> bdmv = ResolveInDisc(files, named, "BDMV")) {
    if (files.KindOf(bdmv->string()) == PathKind::kDirectory) return BlurayTitleSource{named, std::nullopt};
  }
  return std::nullopt;
}

Status ReadBlurayTitle(MediaFileSystem& files, Reporter& reporter, const BlurayTitleSource& source, DiscTitle* title) {
  Playlist playlist;
  fs::path playlistPath;
  if (source.playlist) {
    playlistPath = *source.playlist;
    bool found = false;
    std::optional<Playlist> read = ReadPlaylistOrBackup(files, source.root, playlistPath, &found);
    // No copy existing gives a no-entry error; an existing copy that will not parse gives an
    // invalid-data error.
    if (!found) return Status::Error(kErrorNoEntry, "No such file or directory", playlistPath.string());
    if (!read) return Status::Error(kErrorInvalid, "damaged playlist, and no readable backup", playlistPath.string());
    playlist = std::move(*read);
  } else {
    std::optional<TitleCandidate> chosen = ChooseMainTitle(files, reporter, source.root);
    if (!chosen) {
      return Status::Error(kErrorInvalid, "no Blu-ray title: no readable playlist that plays a clip",
                           (source.root / "BDMV" / "PLAYLIST").string());
    }
    playlistPath = chosen->path;
    playlist = std::move(chosen->playlist);
  }
  if (playlist.items.empty()) return Status::Error(kErrorInvalid, "the playlist plays no clip", playlistPath.string());

  DiscTitle read;
  std::map<int, std::string> playlistLanguages;
  // Runs parallel to `read.files`, so a clip's index here is its file index.
  std::vector<std::string> clipNames;  // by file
  for (const PlayItem& item : playlist.items) {
    // Each clip file is opened once; a later item that plays the same clip reuses its file index.
    const auto known = std::find(clipNames.begin(), clipNames.end(), item.clip);
    size_t file = static_cast<size_t>(known - clipNames.begin());
    if (known == clipNames.end()) {
      const std::string relative = "BDMV/STREAM/" + item.clip + ".m2ts";
      const std::optional<fs::path> path = ResolveInDisc(files, source.root, relative);
      const std::string expected = (source.root / relative).string();
      if (!path) return Status::Error(kErrorNoEntry, "No such file or directory", expected);
      std::unique_ptr<MediaFile> opened;
      const Status readable = files.OpenForReading(path->string(), &opened);
      if (!readable.ok()) return readable.About(path->string());
      // The first stretch covers the whole of the first file. Sizes below zero are clamped to 0.
      if (read.files.empty()) read.stretches.push_back(FileStretch{0, 0, std::max<int64_t>(0, opened->Size())});
      file = read.files.size();
      read.files.push_back(path->string());
      read.sizes.push_back(std::max<int64_t>(0, opened->Size()));
      clipNames.push_back(item.clip);
      // The clips' own information names their streams' languages.
      std::optional<int64_t> start;
      // Clip information is read once per distinct clip. emplace keeps the first clip's language
      // for each PID, and the start time is not used.
      ReadClip(files, reporter, BlurayClipPlace{source.root, item.clip}, read.context, start);
    }
    // The 45 kHz in/out times become 90 kHz.
    read.clips.push_back(DiscTitle::Clip{file, int64_t{2} * item.inTime, int64_t{2} * item.outTime});
    // The playlist's stream table names the languages first.
    for (const auto& [pid, code] : item.languages) {
      const std::string language = LanguageOfThreeLetterCode(code);
      if (!language.empty()) playlistLanguages.emplace(pid, language);
    }
  }

  // Assignment, not emplace: the playlist's languages replace those from the clip information for
  // the same PID.
  for (const auto& [pid, language] : playlistLanguages) read.context.languages[pid] = language;

  // The entry marks on the title's timeline, which begins where its first
  // clip begins playing, on that clip's clock.
  std::vector<int64_t> itemStarts;
  int64_t elapsed = 0;
  for (const DiscTitle::Clip& clip : read.clips) {
    // Each item's start on the title's timeline is the sum of the lengths before it. Items
    // 0–900000 and 1800000–2700000 start at 0 and 900000.
    itemStarts.push_back(elapsed);
    elapsed += clip.out - clip.in;
  }
  read.context.chapterOrigin = read.clips.front().in;
  int number = 0;
  size_t outside = 0;
  std::vector<DiscChapter> chapters;
  for (const PlaylistMark& mark : playlist.marks) {
    if (!mark.entry) continue;
    ++number;
    // Marks live on their play item's clip clock, in 45 kHz; doubling puts them in 90 kHz before
    // they are compared with in/out.
    const int64_t time = int64_t{2} * mark.time;
    if (mark.playItem >= read.clips.size() || time < read.clips[mark.playItem].in ||
        time >= read.clips[mark.playItem].out) {
      ++outside;
      continue;
    }
    // A mark at 2250000 in the second item above lands at 900000 + (2250000 − 1800000) = 1350000.
    chapters.push_back(DiscChapter{itemStarts[mark.playItem] + time - read.clips[mark.playItem].in, number});
  }
  if (outside > 0) {
    reporter.Report(playlistPath.string() + ": " + std::to_string(outside) +
                    (outside == 1 ? " chapter mark lies" : " chapter marks lie") +
                    " outside its clip's playing time; left out");
  }
  // Stable, so at equal times the earlier mark keeps its number.
  std::stable_sort(chapters.begin(), chapters.end(),
                   [](const DiscChapter& a, const DiscChapter& b) { return a.start < b.start; });
  for (const DiscChapter& chapter : chapters) {
    // Two marks at one time are one chapter to a player.
    if (!read.context.chapters.empty() && read.context.chapters.back().start == chapter.start) continue;
    read.context.chapters.push_back(chapter);
  }
  // Only the root of the place is used, so the clip name is left empty.
  ReadDiscName(files, reporter, BlurayClipPlace{source.root, ""}, read.context);
  *title = std::move(read);
  return Status();
}

DiscContext ReadBlurayContext(MediaFileSystem& files, Reporter& reporter, const BlurayClipPlace& clip) {
  DiscContext context;
  std::optional<int64_t> start;
  // The clip is read first, because its start time is the origin ReadChapters measures chapters
  // from; the disc name comes last.
  ReadClip(files, reporter, clip, context, start);
  ReadChapters(files, reporter, clip, start, context);
  ReadDiscName(files, reporter, clip, context);
  return context;
}

}  // namespace quorvex::engine
