// Reads any bytes as a DVD title set's information file, and their first
// 2048 as a VOB's navigation pack. Checks: no read outside the bytes (the
// sanitizers), at most 8 audio streams and at most 999 parts, a chain only
// where the first title has parts, programmes starting at ascending cells
// of their chain, and every valid playing time under 100 hours.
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
    if (information->audio.size() > 8 || information->titleParts.size() > 999) __builtin_trap();
    if (information->titleChain && information->titleParts.empty()) __builtin_trap();
    if (const auto& chain = information->titleChain) {
      size_t previous = 0;
      for (const uint8_t cell : chain->programEntryCells) {
        if (cell <= previous || cell > chain->cells.size()) __builtin_trap();
        previous = cell;
      }
      for (const auto& cell : chain->cells) {
        const auto ticks = quorvex::engine::DvdPlayingTimeTicks(cell.playingTime);
        if (ticks && (*ticks < 0 || *ticks >= int64_t{100} * 3600 * 90000)) __builtin_trap();
      }
    }
  }
  const std::vector<uint8_t> sector(file.begin(),
                                    file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(size, 2048)));
  if (const auto unit = quorvex::engine::ReadVobUnit(sector)) {
    (void)quorvex::engine::DvdPlayingTimeTicks(unit->cellElapsed);
  }
  return 0;
}
