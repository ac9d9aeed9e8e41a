// Reads any bytes as a Blu-ray's index (first byte even) or movie objects
// (odd; the byte's other bits choose the object). Checks: no read outside
// the file (the sanitizers).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/engine/parse/bluray_index_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A copy of exactly the file's length, so a read past it shows.
  const std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    (void)quorvex::engine::ReadFirstTitleObject(file);
  } else {
    (void)quorvex::engine::ReadPlayedPlaylist(file, static_cast<uint16_t>(data[0] >> 1));
  }
  return 0;
}
