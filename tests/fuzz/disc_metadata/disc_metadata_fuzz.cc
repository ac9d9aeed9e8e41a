// Reads any bytes as a Blu-ray's disc metadata file (bdmt_eng.xml).
// Checks: no fault in the XML reading (the sanitizers), and a file read as
// damaged always says why.
#include <cstddef>
#include <cstdint>
#include <span>

#include "graph/engine/disc/disc_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quorvex::engine::DiscMetadata metadata = quorvex::engine::ReadDiscMetadata(std::span(data, size));
  if (!metadata.readable && metadata.problem.empty()) __builtin_trap();
  return 0;
}
