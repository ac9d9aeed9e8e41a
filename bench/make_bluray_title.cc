// Writes the navigation files of the benchmark's joined Blu-ray title: a
// folder whose film, playlist 00800 (the one the disc's first title plays),
// plays the given clips one after another, each from its IN to its OUT time,
// with a chapter at each clip's start. The clips are the caller's, cut from
// one of the benchmark's Blu-ray sources, so the streams are those sources'.
//
//   make_bluray_title ROOT CLIP:IN:OUT [CLIP:IN:OUT ...]
//
// CLIP is the clip's number ("00001"); IN and OUT are 45 kHz ticks on its
// own clock.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bluray_fixture.h"

namespace {

bool ParseItem(const std::string& text, quorvex::test_support::BlurayPlayItem* item) {
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  char* end = nullptr;
  const unsigned long in = std::strtoul(text.c_str() + first + 1, &end, 10);
  if (*end != ':') return false;
  const unsigned long out = std::strtoul(text.c_str() + second + 1, &end, 10);
  if (*end != '\0' || out <= in || out > UINT32_MAX) return false;
  *item = {text.substr(0, first), static_cast<uint32_t>(in), static_cast<uint32_t>(out), {}};
  return item->clip.size() == 5;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fixture = quorvex::test_support;
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_bluray_title ROOT CLIP:IN:OUT [CLIP:IN:OUT ...]\n");
    return 2;
  }
  fixture::BlurayTitleDisc disc{{{0x1011, 0x1b, ""}, {0x1100, 0x81, "eng"}, {0x1101, 0x81, "deu"}},
                                {},
                                {},
                                "Benchmark Film",
                                800};
  fixture::BlurayTitlePlaylist film{"00800", {}, {}};
  for (int i = 2; i < argc; ++i) {
    fixture::BlurayPlayItem item;
    if (!ParseItem(argv[i], &item)) {
      std::fprintf(stderr, "make_bluray_title: not CLIP:IN:OUT: %s\n", argv[i]);
      return 2;
    }
    film.entryMarks.push_back({static_cast<uint16_t>(film.items.size()), item.inTime});
    film.items.push_back(item);
    disc.clips.push_back({item.clip, item.inTime, item.outTime});
  }
  disc.playlists.push_back(film);
  fixture::WriteBlurayTitles(argv[1], disc);
  return 0;
}
