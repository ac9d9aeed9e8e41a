// Reads HDR SEI messages out of any bytes, in every NAL framing. Checks: no
// read outside the bytes and no undefined behaviour (the sanitizers).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/engine/parse/hdr_sei_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorvex::engine::NalSyntax;
  // A copy of exactly the input's length, so a read past it shows.
  const std::vector<uint8_t> bytes(data, data + size);
  for (const NalSyntax syntax : {NalSyntax::kH264, NalSyntax::kHevc}) {
    (void)quorvex::engine::NalLengthSize(syntax, bytes);
    for (int lengthSize = 0; lengthSize <= 4; ++lengthSize) {
      quorvex::engine::HdrSei found;
      quorvex::engine::ReadHdrSei(bytes, syntax, lengthSize, found);
    }
  }
  return 0;
}
