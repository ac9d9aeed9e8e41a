#ifndef QUORVEX_TESTS_SUPPORT_BLURAY_FIXTURE_H_
#define QUORVEX_TESTS_SUPPORT_BLURAY_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::test_support {

// The navigation files of a small Blu-ray folder around one clip, written
// as a disc's authoring software writes them, so that mkvmerge and
// libbluray read the clip's languages and chapters from them. Times are in
// 45 kHz ticks of the clip's own clock, as the disc keeps them.
struct BlurayStream {
  uint16_t pid;
  uint8_t codingType;    // 0x1b H.264, 0x81 AC-3, ...
  std::string language;  // three letters; empty for video
};

struct BlurayPlaylist {
  std::string number;               // "00001"
  std::vector<std::string> clips;   // clip numbers, one play item each
  uint32_t inTime;
  uint32_t outTime;
  std::vector<uint32_t> entryMarks;  // on the first play item
};

struct BlurayDisc {
  std::string clip;  // "00800"
  std::vector<BlurayStream> streams;
  uint32_t presentationStart;
  uint32_t presentationEnd;
  std::vector<BlurayPlaylist> playlists;
  std::string name;  // the disc's name in its metadata; none when empty
};

// A disc whose titles play several clips, each play item from its IN to
// its OUT time on the clip's own clock (45 kHz ticks), as films with
// seamless branching are authored.
struct BlurayPlayItem {
  std::string clip;
  uint32_t inTime;
  uint32_t outTime;
  std::vector<std::string> angles;  // the further angles' clips; none for one angle
};
struct BlurayMark {
  uint16_t playItem;
  uint32_t time;  // on the play item's clip's clock
};
struct BlurayTitlePlaylist {
  std::string number;
  std::vector<BlurayPlayItem> items;
  std::vector<BlurayMark> entryMarks;
};
struct BlurayClipTimes {
  std::string clip;
  uint32_t presentationStart;
  uint32_t presentationEnd;
};
struct BlurayTitleDisc {
  std::vector<BlurayStream> streams;  // every clip's
  std::vector<BlurayClipTimes> clips;
  std::vector<BlurayTitlePlaylist> playlists;
  std::string name;
  // The playlist the disc's first title plays through its movie object; a
  // disc without one has movie objects that play nothing.
  int firstTitlePlaylist = -1;
};
// Writes the navigation files of such a disc under `root`, as
// WriteBlurayNavigation does.
void WriteBlurayTitles(const std::string& root, const BlurayTitleDisc& disc);
std::vector<uint8_t> TitlePlaylistFile(const BlurayTitleDisc& disc, const BlurayTitlePlaylist& playlist);
std::vector<uint8_t> MovieObjectFile(int playlist);
std::vector<uint8_t> IndexFile();

// Writes BDMV/index.bdmv, BDMV/MovieObject.bdmv, BDMV/CLIPINF/<clip>.clpi
// and one BDMV/PLAYLIST/<number>.mpls per playlist under `root`, creating
// the folders; BDMV/STREAM/<clip>.m2ts is the caller's.
void WriteBlurayNavigation(const std::string& root, const BlurayDisc& disc);

// The bytes of the clip information file, and of a playlist file.
std::vector<uint8_t> ClipInformation(const BlurayDisc& disc);
std::vector<uint8_t> PlaylistFile(const BlurayDisc& disc, const BlurayPlaylist& playlist);

}  // namespace quorvex::test_support

#endif  // QUORVEX_TESTS_SUPPORT_BLURAY_FIXTURE_H_
