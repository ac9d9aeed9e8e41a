// Any bytes as an Annex B access unit, converted to length-prefixed units.
// Checks: no read or write outside the bytes and the output (the
// sanitizers); the output fits the bound; and it is what the rules give read
// a byte at a time (the fast scan finds the same start codes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "graph/engine/parse/length_prefixed_nal.h"

namespace {

std::vector<uint8_t> Reference(std::span<const uint8_t> in) {
  const size_t n = in.size();
  const auto startCode = [&](size_t from) {
    size_t at = n;
    for (size_t q = from; q + 4 <= n; ++q) {
      if (in[q] == 0 && in[q + 1] == 0 && in[q + 2] == 1) {
        at = q;
        break;
      }
    }
    if (from < at && at < n && in[at - 1] == 0) --at;
    return at;
  };
  std::vector<uint8_t> out;
  size_t start = startCode(0);
  while (start < n) {
    while (start < n && in[start] == 0) ++start;
    if (start == n) break;
    ++start;
    if (start == n) break;
    const size_t end = startCode(start);
    const size_t length = end - start;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start), in.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  // Exactly the bound, on the heap, so a write past it is caught.
  std::vector<uint8_t> out(quorvex::engine::LengthPrefixedBound(size));
  const std::optional<size_t> written = quorvex::engine::ToLengthPrefixedNal(in, out);
  if (!written || *written > out.size()) std::abort();
  out.resize(*written);
  if (out != Reference(in)) std::abort();
  // Too small an output is refused, never overrun.
  if (*written > 0) {
    std::vector<uint8_t> small(*written - 1);
    if (quorvex::engine::ToLengthPrefixedNal(in, small)) std::abort();
  }
  return 0;
}
