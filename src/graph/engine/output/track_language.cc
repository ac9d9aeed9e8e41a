#include "graph/engine/output/track_language.h"

#include <cstdio>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/dict.h>
}

#include "graph/engine/parse/language_codes.h"
#include "graph/engine/source/stream_names.h"
#include "text/conversions.h"

namespace quorvex::engine {
namespace {

// The code a language tag stands for. libav's transport stream reader joins
// the codes of a descriptor that lists several ("eng,ger"): the first is
// the stream's. Broadcasts pad short codes with spaces.
std::string_view CodeOfTag(std::string_view tag) {
  tag = tag.substr(0, tag.find(','));
  while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
  while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
  return tag;
}

// The tag as the line shows it: bytes that are no printable ASCII (a
// descriptor's zero bytes, a stray control code) as \xNN, so the line stays
// one line.
std::string Shown(std::string_view tag) {
  std::string shown;
  for (const char c : tag) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace

void WriteTrackLanguage(const AVStream& source, AVStream& target, Reporter& reporter) {
  const AVDictionaryEntry* tag = av_dict_get(source.metadata, "language", nullptr, 0);
  if (tag == nullptr) return;
  std::string code = BibliographicLanguageCode(CodeOfTag(tag->value));
  if (code.empty()) {
    code = "und";
    reporter.Report(NarrowText(OutputPinName(source, source.index + 1)) + ": language code \"" + Shown(tag->value) +
                    "\" is not an ISO 639 code; it is written as und.");
  }
  av_dict_set(&target.metadata, "language", code.c_str(), 0);
}

}  // namespace quorvex::engine
