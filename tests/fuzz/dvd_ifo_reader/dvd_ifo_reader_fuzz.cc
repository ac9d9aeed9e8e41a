// Reads any bytes as a DVD title set's information file, and their first
// 2048 as a VOB's navigation pack. Checks: no read outside the bytes (the
// sanitizers), at most 8 audio streams and at most 999 parts, and a chain
// only where the first title has parts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/engine/parse/dvd_ifo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the file's length, so a read past it shows.
  const std::vector<uint8_t> file(data, data + size);
  const auto information = quorvex::engine::ReadDvdTitleSetInformation(file);
  if (information) {
    if (information->audio.size() > 8 || information->firstTitleParts.size() > 999) __builtin_trap();
    if (information->firstTitleChain && information->firstTitleParts.empty()) __builtin_trap();
  }
  const std::vector<uint8_t> sector(file.begin(),
                                    file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(size, 2048)));
  (void)quorvex::engine::ReadVobUnitStart(sector);
  return 0;
}
