// Reads the colour of a sequence parameter set out of any bytes, as a
// configuration record or between start codes, for both codecs. Checks: no
// read outside the bytes and no undefined behaviour (the sanitizers).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/engine/parse/sequence_colour_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorvex::engine::NalSyntax;
  // A copy of exactly the input's length, so a read past it shows.
  const std::vector<uint8_t> bytes(data, data + size);
  for (const NalSyntax syntax : {NalSyntax::kH264, NalSyntax::kHevc}) {
    (void)quorvex::engine::ReadSequenceColour(bytes, syntax);
  }
  return 0;
}
