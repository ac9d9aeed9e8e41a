#include "graph/engine/disc/stream_languages.h"

#include <string_view>

extern "C" {
#include <libavutil/dict.h>
}

namespace quorvex::engine {
namespace {

const char* LanguageOf(const AVStream& stream) {
  const AVDictionaryEntry* entry = av_dict_get(stream.metadata, "language", nullptr, 0);
  return entry == nullptr ? nullptr : entry->value;
}

// An empty code and "und" say nothing about the language.
bool NamesALanguage(std::string_view code) { return !code.empty() && code != "und"; }
bool NamesALanguage(const char* code) { return code != nullptr && NamesALanguage(std::string_view(code)); }

// Only in a transport stream do two streams share an id on purpose: the
// PID that carries a TrueHD track and its AC-3 core.
bool IsTransportStream(const AVFormatContext& format) {
  return format.iformat != nullptr && std::string_view(format.iformat->name) == "mpegts";
}

// The TrueHD track whose PID `core` shares, when `core` is an AC-3 core.
const AVStream* TrueHdTrackOf(const AVFormatContext& format, const AVStream& core) {
  if (core.codecpar->codec_id != AV_CODEC_ID_AC3) return nullptr;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& other = *format.streams[i];
    if (&other != &core && other.id == core.id && other.codecpar->codec_id == AV_CODEC_ID_TRUEHD) return &other;
  }
  return nullptr;
}

}  // namespace

void ApplyStreamLanguages(const std::map<int, std::string>& discLanguages, AVFormatContext& format) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    AVStream& stream = *format.streams[i];
    const auto disc = discLanguages.find(stream.id);
    if (disc != discLanguages.end() && NamesALanguage(disc->second)) {
      av_dict_set(&stream.metadata, "language", disc->second.c_str(), 0);
    }
  }
  if (!IsTransportStream(format)) return;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    AVStream& stream = *format.streams[i];
    if (NamesALanguage(LanguageOf(stream))) continue;
    const AVStream* track = TrueHdTrackOf(format, stream);
    if (track == nullptr || !NamesALanguage(LanguageOf(*track))) continue;
    av_dict_set(&stream.metadata, "language", LanguageOf(*track), 0);
  }
}

}  // namespace quorvex::engine
