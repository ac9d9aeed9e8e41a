// mkvmerge's output of any content, cut into pieces of any size, through the
// rewriting of the run's own names. Checks: however the pieces fall, the
// bytes shown are those of the whole rewritten at once, and nothing is lost
// or read outside the pieces (the sanitizers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "timecodes/shown_names.h"

namespace {

quorvex::ShownNames Names() {
  return quorvex::ShownNames({{"/out/.quorvex-abcd1234.part", "/out/film.mkv"},
                              {"/out/.quorvex-abcd1234.part.x", "longer"},
                              {"''", "'"},
                              {"", "never"}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces; the rest is the output.
  const size_t piece = 1 + data[0] % 40;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  quorvex::ShownNames whole = Names();
  std::string expected = whole.Rewrite(text);
  expected += whole.Finish();
  quorvex::ShownNames pieces = Names();
  std::string shown;
  for (size_t at = 0; at < text.size(); at += piece) shown += pieces.Rewrite(text.substr(at, piece));
  shown += pieces.Finish();
  if (shown != expected) std::abort();
  return 0;
}
