// Reads any bytes as a Blu-ray's clip information (first byte even) or
// playlist (odd). Checks: no read outside the file (the sanitizers), every
// language read is three letters for a PID that fits 16 bits, every playlist
// item names a five-digit clip and at least one angle.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/engine/parse/bluray_info_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A copy of exactly the file's length, so a read past it shows.
  const std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    const auto clip = quorvex::engine::ReadClipInformation(file);
    if (clip) {
      for (const auto& [pid, language] : clip->languages) {
        if (pid < 0 || pid > 0xffff || language.size() != 3) __builtin_trap();
      }
    }
  } else {
    const auto playlist = quorvex::engine::ReadPlaylist(file);
    if (playlist) {
      for (const auto& item : playlist->items) {
        if (item.clip.size() != 5 || item.angles == 0) __builtin_trap();
      }
    }
  }
  return 0;
}
